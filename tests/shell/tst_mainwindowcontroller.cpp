/*
 * Tests MainWindowController against FakeMainWindowWorkspace, a fake that records each workspace
 * call it receives as a string in `calls`, so every test checks exactly which calls a controller
 * action produced. The controller asks the fake for its state, photo, raw-preview and export-sheet
 * flags to decide whether a review command is handled, and it drops loupe and immersive
 * presentation when a state change leaves nothing to review. Injected callbacks replace the
 * full-screen timer and the folder dialog, so the tests run scheduled work and dialog answers by
 * hand. The layout tests round-trip the inspector width and visibility through an INI QSettings
 * file in a temporary directory.
 */
#include "FakeMainWindowWorkspace.h"
#include "shell/MainWindowController.h"
#include "support/ReviewBuilders.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// These declarations let QTest columns and QFETCH carry ReviewCommand and WorkspaceState values.
Q_DECLARE_METATYPE(ReviewCommand)
Q_DECLARE_METATYPE(WorkspaceState)

namespace {

// Shared failure used to build the interrupted and failed states; no test here reads its fields.
AnalysisFailure failure()
{
    return {QStringLiteral("Analysis Failed"), QStringLiteral("boom"), QStringLiteral("d"), true};
}

} // namespace

class MainWindowControllerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void reviewCommandGuards_data();
    void reviewCommandGuards();
    void stateReaction_data();
    void stateReaction();
    void immersiveEnterWaitsThenRequestsFullScreen();
    void exitImmersiveWhileHiddenIsNotHandled();
    void folderChoiceAndStorageSheet();
    void completionAlertFollowsExportSheet();
    void inspectorWidthClamp_data();
    void inspectorWidthClamp();
    void inspectorLayoutIsStoredPerWindow();
    void menuActionsFollowWorkspace();
};

// Each row gives the workspace setup, the command, the expected return of performReviewCommand and
// the one workspace call it should cause, where "" means no call at all.
void MainWindowControllerTest::reviewCommandGuards_data()
{
    // The Kind travels as an int and is turned back into a full state by the switch in the test,
    // since analyzing, interrupted and failed each need an argument.
    QTest::addColumn<int>("state"); // WorkspaceState::Kind
    QTest::addColumn<bool>("hasPhoto");
    QTest::addColumn<bool>("rawPreview");
    QTest::addColumn<bool>("exportSheet");
    QTest::addColumn<ReviewCommand>("command");
    QTest::addColumn<bool>("handled");
    QTest::addColumn<QString>("call");

    using K = WorkspaceState::Kind;
    using C = ReviewCommand::Kind;
    const int ready = int(K::ready);
    QTest::newRow("next photo") << ready << true << false << false << ReviewCommand(C::nextPhoto)
                                << true << "selectNextPhoto";
    QTest::newRow("previous group while analysing")
        << int(K::analyzing) << true << false << false << ReviewCommand(C::previousGroup) << true
        << "selectPreviousGroup";
    QTest::newRow("rating 3") << ready << true << false << false << ReviewCommand::setRating(3)
                              << true << "setRating:3";
    // Ratings are not range-checked by the controller: 9 reaches the workspace unchanged as
    // "setRating:9".
    QTest::newRow("rating out of range passed on")
        << ready << true << false << false << ReviewCommand::setRating(9) << true << "setRating:9";
    // Clearing a rating arrives at the workspace as a rating call with "none".
    QTest::newRow("clear rating while interrupted")
        << int(K::interrupted) << true << false << false << ReviewCommand(C::clearRating) << true
        << "setRating:none";
    QTest::newRow("pick") << ready << true << false << false << ReviewCommand(C::togglePick) << true
                          << "togglePick";
    // No photo, the failed state or an open export sheet refuse even plain navigation, returning
    // false with no call.
    QTest::newRow("no photo refuses navigation")
        << ready << false << false << false << ReviewCommand(C::nextPhoto) << false << "";
    QTest::newRow("failed refuses navigation")
        << int(K::failed) << true << false << false << ReviewCommand(C::nextPhoto) << false << "";
    QTest::newRow("export sheet refuses navigation")
        << ready << true << false << true << ReviewCommand(C::nextPhoto) << false << "";
    QTest::newRow("export sheet refuses loupe")
        << ready << true << false << true << ReviewCommand(C::toggleLoupe) << false << "";
    // Raw preview blocks each decision change (pick, rating, clearing) but, in the rows below,
    // still allows navigation and the loupe.
    QTest::newRow("raw preview refuses pick")
        << ready << true << true << false << ReviewCommand(C::togglePick) << false << "";
    QTest::newRow("raw preview refuses rating")
        << ready << true << true << false << ReviewCommand::setRating(2) << false << "";
    QTest::newRow("raw preview refuses clearing")
        << ready << true << true << false << ReviewCommand(C::clearRating) << false << "";
    QTest::newRow("raw preview navigates")
        << ready << true << true << false << ReviewCommand(C::nextGroup) << true
        << "selectNextGroup";
    // Loupe is handled without any workspace call; the test checks it through isLoupeEnabled
    // instead.
    QTest::newRow("raw preview loupe")
        << ready << true << true << false << ReviewCommand(C::toggleLoupe) << true << "";
}

void MainWindowControllerTest::reviewCommandGuards()
{
    QFETCH(int, state);
    QFETCH(bool, hasPhoto);
    QFETCH(bool, rawPreview);
    QFETCH(bool, exportSheet);
    QFETCH(ReviewCommand, command);
    QFETCH(bool, handled);
    QFETCH(QString, call);

    FakeMainWindowWorkspace workspace;
    // Ready and any unlisted kind both fall to the default and become ready.
    switch (WorkspaceState::Kind(state)) {
    case WorkspaceState::Kind::analyzing:
        workspace.workspaceState = WorkspaceState::analyzing({});
        break;
    case WorkspaceState::Kind::interrupted:
        workspace.workspaceState = WorkspaceState::interrupted(failure());
        break;
    case WorkspaceState::Kind::failed:
        workspace.workspaceState = WorkspaceState::failed(failure());
        break;
    default:
        workspace.workspaceState = WorkspaceState::ready();
    }
    if (hasPhoto)
        workspace.photo = photo(QStringLiteral("/shoot/a.jpg"));
    workspace.rawPreview = rawPreview;
    workspace.exportPresented = exportSheet;
    // The controller is built only after the fake is set up.
    MainWindowController controller(&workspace);

    QCOMPARE(controller.performReviewCommand(command), handled);
    // The whole call list is compared, so an extra or repeated call fails the row.
    QCOMPARE(workspace.calls, call.isEmpty() ? QStringList() : QStringList{call});
    // The loupe starts off, so after one toggle it is on exactly when the command was handled.
    if (command.kind() == ReviewCommand::Kind::toggleLoupe)
        QCOMPARE(controller.isLoupeEnabled(), handled);
}

// Review survives any state that still has a photo except failed; without a photo, or when failed,
// loupe and immersive content are dropped.
void MainWindowControllerTest::stateReaction_data()
{
    QTest::addColumn<WorkspaceState>("state");
    QTest::addColumn<bool>("hasPhoto");
    QTest::addColumn<bool>("keepsReview");

    QTest::newRow("ready with photo") << WorkspaceState::ready() << true << true;
    QTest::newRow("interrupted with photo")
        << WorkspaceState::interrupted(failure()) << true << true;
    QTest::newRow("analysing with photo") << WorkspaceState::analyzing({}) << true << true;
    QTest::newRow("ready without photo") << WorkspaceState::ready() << false << false;
    QTest::newRow("empty") << WorkspaceState::empty() << false << false;
    QTest::newRow("failed with photo") << WorkspaceState::failed(failure()) << true << false;
}

void MainWindowControllerTest::stateReaction()
{
    QFETCH(WorkspaceState, state);
    QFETCH(bool, hasPhoto);
    QFETCH(bool, keepsReview);

    FakeMainWindowWorkspace workspace;
    workspace.workspaceState = WorkspaceState::ready();
    workspace.photo = photo(QStringLiteral("/shoot/a.jpg"));
    MainWindowController controller(&workspace);
    // Loupe and immersive are turned on first, so the check below shows whether the state change
    // turned them off.
    QVERIFY(controller.performReviewCommand(ReviewCommand::Kind::toggleLoupe));
    QVERIFY(controller.performReviewCommand(ReviewCommand::Kind::toggleImmersive));

    // The photo is removed before setState, so the controller sees both changes when it reacts.
    if (!hasPhoto)
        workspace.photo.reset();
    workspace.setState(state);

    // The checks run right after setState with no event loop, so the reaction must be synchronous.
    QCOMPARE(controller.isLoupeEnabled(), keepsReview);
    QCOMPARE(controller.immersivePresentation().showsContent, keepsReview);
}

void MainWindowControllerTest::immersiveEnterWaitsThenRequestsFullScreen()
{
    FakeMainWindowWorkspace workspace;
    workspace.workspaceState = WorkspaceState::ready();
    workspace.photo = photo(QStringLiteral("/shoot/a.jpg"));
    MainWindowController controller(&workspace);
    // The scheduler only records each delay and task, which lets the test fire the task itself
    // instead of waiting on a timer.
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> requests;
    controller.setFullScreenRequestScheduler(
        [&](std::chrono::milliseconds delay, std::function<void()> task) {
            requests.emplace_back(delay, std::move(task));
        });

    QVERIFY(controller.performReviewCommand(ReviewCommand::Kind::toggleImmersive));
    // The overlay shows at once; full screen is asked for only after the delay.
    QCOMPARE(controller.immersivePresentation(), (ImmersivePresentationState{true, std::nullopt}));
    // Exactly one request, delayed by 50 ms.
    QCOMPARE(requests.size(), size_t(1));
    QCOMPARE(requests.front().first, std::chrono::milliseconds(50));
    // Running the recorded task is what turns full screen on.
    requests.front().second();
    QCOMPARE(controller.immersivePresentation(), (ImmersivePresentationState{true, true}));
}

void MainWindowControllerTest::exitImmersiveWhileHiddenIsNotHandled()
{
    FakeMainWindowWorkspace workspace;
    workspace.workspaceState = WorkspaceState::ready();
    workspace.photo = photo(QStringLiteral("/shoot/a.jpg"));
    MainWindowController controller(&workspace);
    // Exiting immersive when it was never entered returns false.
    QVERIFY(!controller.performReviewCommand(ReviewCommand::Kind::exitImmersive));
}

void MainWindowControllerTest::folderChoiceAndStorageSheet()
{
    FakeMainWindowWorkspace workspace;
    MainWindowController controller(&workspace);
    // An empty answer stands for a cancelled chooser.
    std::optional<QString> answer;
    int asked = 0;
    controller.setFolderChooser([&] {
        ++asked;
        return answer;
    });

    controller.chooseFolder(); // cancelled: the store is not called
    QCOMPARE(asked, 1);
    QVERIFY(workspace.calls.isEmpty());

    answer = QStringLiteral("/shoot");
    // The menu's open action also goes through the chooser, which is why asked reaches 2 only
    // after this call.
    controller.workspaceCommandActions().openPhotoFolder();
    controller.dropDirectory(QStringLiteral("/dropped"));
    QCOMPARE(asked, 2); // a drop goes straight to the store, without the chooser
    // Mode and flag show up in the recorded call as "openPendingAnalysis:portable:true".
    controller.openExisting(AnalysisStorageMode::portable, true);
    controller.analyze(AnalysisStorageMode::managed, false);
    controller.cancelStorageChoice();
    // The calls keep the order of the controller calls; the cancelled choice added nothing.
    QCOMPARE(workspace.calls,
             (QStringList{"prepareAnalysis:/shoot", "prepareAnalysis:/dropped",
                          "openPendingAnalysis:portable:true", "startPendingAnalysis:managed:false",
                          "clearPendingAnalysis"}));
}

void MainWindowControllerTest::completionAlertFollowsExportSheet()
{
    FakeMainWindowWorkspace workspace;
    MainWindowController controller(&workspace);
    // With no prompt there is no alert.
    QVERIFY(!controller.showsCompletionAlert());
    workspace.prompt = AnalysisReviewStartPrompt{"/a.jpg", "g1", "Group 1"};
    workspace.exportPresented = true;
    // An open export sheet hides the alert even though a prompt exists.
    QVERIFY(!controller.showsCompletionAlert());
    workspace.exportPresented = false;
    QVERIFY(controller.showsCompletionAlert());

    // A button runs first, then hiding the alert continues (a no-op once cleared).
    controller.startFromFirstGroup();
    controller.alertHidden();
    // alertHidden still forwards a continue call after the button, so both calls are recorded in
    // this order.
    QCOMPARE(workspace.calls,
             (QStringList{"startReviewFromFirstGroup", "continueReviewFromCurrentGroup"}));
    // No alert afterwards, so these calls leave no prompt behind.
    QVERIFY(!controller.showsCompletionAlert());
}

// Shown widths stay within 260..380: 100 rises to 260, 500 falls to 380, 300 stays, and a
// non-numeric value takes the lower bound 260.
void MainWindowControllerTest::inspectorWidthClamp_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<double>("shown");
    QTest::newRow("narrow") << QVariant(100.0) << 260.0;
    QTest::newRow("wide") << QVariant(500.0) << 380.0;
    QTest::newRow("inside") << QVariant(300.0) << 300.0;
    QTest::newRow("not a number") << QVariant(QStringLiteral("wide")) << 260.0;
}

void MainWindowControllerTest::inspectorWidthClamp()
{
    QFETCH(QVariant, stored);
    QFETCH(double, shown);
    QCOMPARE(MainWindowController::clampedInspectorWidth(stored), shown);

    // The same through the window's stored layout, which keeps the value as it was.
    QTemporaryDir dir;
    // The settings file lives in a temporary directory, so the user's real settings are never
    // touched.
    QSettings settings(dir.filePath(QStringLiteral("window.ini")), QSettings::IniFormat);
    // The raw, unclamped value is written, including the string case.
    settings.setValue(QStringLiteral("TessaroInspectorWidth"), stored);
    FakeMainWindowWorkspace workspace;
    MainWindowController controller(&workspace);
    controller.restoreLayout(settings);
    // inspectorWidth returns the stored QVariant unclamped, so the clamp is applied again here.
    QCOMPARE(MainWindowController::clampedInspectorWidth(controller.inspectorWidth()), shown);
    controller.saveLayout(settings);
    // Comparing as strings lets the numeric and string rows both round-trip unchanged.
    QCOMPARE(settings.value(QStringLiteral("TessaroInspectorWidth")).toString(), stored.toString());
}

void MainWindowControllerTest::inspectorLayoutIsStoredPerWindow()
{
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("window.ini")), QSettings::IniFormat);
    FakeMainWindowWorkspace workspace;
    MainWindowController first(&workspace);
    first.restoreLayout(settings);
    // Empty settings give these defaults.
    QVERIFY(first.isInspectorVisible()); // defaults: shown, 292 wide
    QCOMPARE(first.inspectorWidth().toDouble(), 292.0);

    settings.setValue(QStringLiteral("TessaroInspectorWidth"), 500.0);
    // Restoring again picks up the 500 written just before.
    first.restoreLayout(settings);
    first.setInspectorVisible(false);
    first.saveLayout(settings);
    // The clamp changes only what is drawn, never the stored width.
    QCOMPARE(settings.value(QStringLiteral("TessaroInspectorWidth")).toDouble(), 500.0);

    // A new controller over the same settings reads the hidden state back.
    MainWindowController second(&workspace);
    second.restoreLayout(settings);
    QVERIFY(!second.isInspectorVisible());
}

// canExport needs photos present and no export already running.
void MainWindowControllerTest::menuActionsFollowWorkspace()
{
    FakeMainWindowWorkspace workspace;
    workspace.workspaceState = WorkspaceState::ready();
    workspace.photo = photo(QStringLiteral("/shoot/a.jpg"));
    MainWindowController controller(&workspace);

    QVERIFY(!controller.workspaceCommandActions().canExport); // no photos
    workspace.photos = true;
    QVERIFY(controller.workspaceCommandActions().canExport);
    workspace.exporting = true;
    QVERIFY(!controller.workspaceCommandActions().canExport);

    // The actions are fetched again after exportPresented changes, so their flags reflect the
    // sheet.
    ReviewCommandActions actions = controller.reviewCommandActions();
    QVERIFY(actions.canNavigate && actions.canModify);
    // perform goes through the workspace like performReviewCommand, and undo becomes
    // "undoLastDecision".
    QVERIFY(actions.perform(ReviewCommand::setRating(4)));
    actions.undo();
    QCOMPARE(workspace.calls, (QStringList{"setRating:4", "undoLastDecision"}));
    workspace.exportPresented = true;
    actions = controller.reviewCommandActions();
    QVERIFY(!actions.canNavigate && !actions.canModify);
    // Under the export sheet, perform refuses navigation just as the guard table does.
    QVERIFY(!actions.perform(ReviewCommand::Kind::nextPhoto));
}

// GUI-less main: the controller tests need no widgets.
QTEST_GUILESS_MAIN(MainWindowControllerTest)
#include "tst_mainwindowcontroller.moc"
