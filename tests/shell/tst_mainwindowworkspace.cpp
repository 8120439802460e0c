/*
 * Tests drive a StoreMainWindowWorkspace, built on a temporary settings file and bundle folder,
 * through its export result actions, export sheet actions, analysis inventory batches and deferred
 * opening of an analysis. Each test checks what the window would see through the changed signal.
 * File URLs are sent to a recorder instead of the desktop. The frame scheduler becomes a list of
 * pending tasks that the test runs by hand, and the refresh clock steps 10 ms on every read, so
 * frame timing is checked without waiting. Each test builds its own workspace and settings
 * override, so no row inherits another's state.
 */
#include "export/PhotoExportStore.h"
#include "platform/SettingsStore.h"
#include "shell/StoreMainWindowWorkspace.h"
#include "support/TestFiles.h"
#include "workspace/ReviewWorkspaceStore.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

// Records the URLs the window asks the desktop to open instead of opening them.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    // URLs in the order open received them; the destination test expects either none or exactly
    // one folder URL.
    QList<QUrl> opened;
public Q_SLOTS:
    // Called by name through the "open" string given to setUrlHandler, so renaming it stops the
    // redirection without any compile error.
    void open(const QUrl &url) { opened.append(url); }
};

// The window's real workspace against its own export store.
class MainWindowWorkspaceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void exportDestinationActions_data();
    void exportDestinationActions();
    void exportSheetActionsChangeTheExportStore_data();
    void exportSheetActionsChangeTheExportStore();
    void inventoryBatchesReachTheWindowOncePerFrame_data();
    void inventoryBatchesReachTheWindowOncePerFrame();
    void openedAnalysisReachesTheWindowAsOneChange_data();
    void openedAnalysisReachesTheWindowAsOneChange();
};

void MainWindowWorkspaceTest::exportDestinationActions_data()
{
    QTest::addColumn<QString>("destination"); // "folder", "file" or "none"
    QTest::addColumn<bool>("opens");
    QTest::addColumn<bool>("copiesPath");

    QTest::newRow("result in a folder") << "folder" << true << true;
    // Only folders are ever opened; a path is still a path to copy.
    QTest::newRow("result path is a file") << "file" << false << true;
    QTest::newRow("no result") << "none" << false << false;
}

// Sets an export completion that points at a folder, at a file or at nothing, then runs both the
// reveal and the copy action in every row and checks which of them took effect.
void MainWindowWorkspaceTest::exportDestinationActions()
{
    QFETCH(QString, destination);
    QFETCH(bool, opens);
    QFETCH(bool, copiesPath);

    QTemporaryDir dir;
    // Settings go through an override on a file in the temporary folder, held until the test ends.
    SettingsStore::ScopedOverride settings(dir.filePath(QStringLiteral("settings.ini")));
    UrlRecorder recorder;
    // Must be registered before the reveal action runs, and is removed at the end of the test.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
    StoreMainWindowWorkspace workspace(dir.filePath(QStringLiteral("bundle")));
    // The spy starts after construction, so only the change from setCompletion is counted, and
    // exactly one is expected.
    QSignalSpy changed(&workspace, &MainWindowWorkspace::changed);

    QString path = dir.filePath(QStringLiteral("Wedding_bv_selected"));
    if (destination == QStringLiteral("folder")) {
        QVERIFY(QDir().mkpath(path));
    } else if (destination == QStringLiteral("file")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    if (destination != QStringLiteral("none")) {
        // The completion is set on the store directly; the workspace's exports view must then
        // report the same path.
        workspace.exportStore().setCompletion(PhotoCopyExportResult{path, 2, 1, 0});
        QCOMPARE(workspace.exports().exportCompletion()->destinationURL, path);
        QCOMPARE(changed.count(), 1); // the window shows the banner
    }
    // A marker in the clipboard shows a copy that did nothing as an unchanged "before".
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));

    // In the "none" row both actions run with no completion and must neither open nor copy
    // anything.
    workspace.exports().revealExportDestination();
    workspace.exports().copyExportDestinationPath();

    // A folder is opened as the local-file URL of the path; a file or no result opens nothing.
    QCOMPARE(recorder.opened, opens ? QList<QUrl>{QUrl::fromLocalFile(path)} : QList<QUrl>());
    QCOMPARE(QGuiApplication::clipboard()->text(), copiesPath ? path : QStringLiteral("before"));

    // In the "none" row nothing was set, so dismissing must also leave the completion empty.
    workspace.exports().dismissExportCompletion();
    QVERIFY(!workspace.exports().exportCompletion());
    // The recorder goes out of scope here, so it must not stay registered for file URLs.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

// Each row runs one sheet action against a store that starts with picks selected, the sheet
// presented and both errors set; the columns say what is left afterwards.
void MainWindowWorkspaceTest::exportSheetActionsChangeTheExportStore_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<PhotoExportRule>("rule");
    QTest::addColumn<bool>("keepsCopyError");
    QTest::addColumn<bool>("keepsSendError");
    QTest::addColumn<bool>("presented");

    // Setting a rule changes only the rule; both errors and the presentation remain.
    QTest::newRow("rule") << "setRule" << PhotoExportRule::ratingFourPlus << true << true << true;
    // Clearing one error leaves the other error, the rule and the sheet untouched.
    QTest::newRow("copy error") << "clearCopyError" << PhotoExportRule::picks << false << true
                                << true;
    QTest::newRow("send error") << "clearAirDropError" << PhotoExportRule::picks << true << false
                                << true;
    // Cancelling closes the sheet with what it showed.
    QTest::newRow("cancel") << "cancel" << PhotoExportRule::picks << false << false << false;
}

void MainWindowWorkspaceTest::exportSheetActionsChangeTheExportStore()
{
    QFETCH(QString, action);
    QFETCH(PhotoExportRule, rule);
    QFETCH(bool, keepsCopyError);
    QFETCH(bool, keepsSendError);
    QFETCH(bool, presented);

    QTemporaryDir dir;
    SettingsStore::ScopedOverride settings(dir.filePath(QStringLiteral("settings.ini")));
    StoreMainWindowWorkspace workspace(dir.filePath(QStringLiteral("bundle")));
    // Checks read the store itself, and the presentation is read again through the workspace's
    // view, so the two must agree.
    PhotoExportStore &exports = workspace.exportStore();
    exports.setSelectedRule(PhotoExportRule::picks);
    exports.setPresented(true);
    exports.setCopyErrorMessage(QStringLiteral("No space left on device"));
    exports.setAirDropErrorMessage(QStringLiteral("No device reachable"));

    // The actions are held as a value before any is called, so they must still reach the store the
    // workspace owns.
    const PhotoExportSheet::Actions actions = workspace.exports().exportSheetActions();
    if (action == QStringLiteral("setRule"))
        actions.setRule(PhotoExportRule::ratingFourPlus);
    else if (action == QStringLiteral("clearCopyError"))
        actions.clearCopyError();
    else if (action == QStringLiteral("clearAirDropError"))
        actions.clearAirDropError();
    else
        actions.cancel();

    QCOMPARE(exports.selectedRule(), rule);
    QCOMPARE(exports.copyErrorMessage().has_value(), keepsCopyError);
    QCOMPARE(exports.airDropErrorMessage().has_value(), keepsSendError);
    QCOMPARE(exports.isPresented(), presented);
    QCOMPARE(workspace.exports().isExportPresented(), presented);
}

void MainWindowWorkspaceTest::inventoryBatchesReachTheWindowOncePerFrame_data()
{
    QTest::addColumn<bool>("selectsAfterBatches");
    QTest::addColumn<int>("changesBeforeFrame");
    QTest::addColumn<int>("changesAtFrame");
    QTest::addColumn<int>("nextDelay"); // ms before the refresh after one more batch

    // The refresh and the batch after it took 10 ms each on the test's clock: the next
    // refresh waits four times as long.
    QTest::newRow("batches only") << false << 0 << 1 << 80;
    // A change of the user's own is shown at once, with what the batches brought: the frame
    // has nothing left to show, and the next batch waits a frame.
    QTest::newRow("a selection after the batches") << true << 1 << 0 << 16;
}

// Three batches of two photos each are applied out of a declared total of 8. The test checks that
// the window hears of them through a single scheduled frame and that the next frame's delay
// follows the refresh clock.
void MainWindowWorkspaceTest::inventoryBatchesReachTheWindowOncePerFrame()
{
    QFETCH(bool, selectsAfterBatches);
    QFETCH(int, changesBeforeFrame);
    QFETCH(int, changesAtFrame);
    QFETCH(int, nextDelay);

    QTemporaryDir dir;
    SettingsStore::ScopedOverride settings(dir.filePath(QStringLiteral("settings.ini")));
    StoreMainWindowWorkspace workspace(dir.filePath(QStringLiteral("bundle")));
    // Scheduled tasks are only stored here; the test runs each one by taking it off the list, so
    // nothing happens without it.
    QList<std::pair<std::chrono::milliseconds, std::function<void()>>> frames;
    workspace.setFrameScheduler(
        [&frames](std::chrono::milliseconds delay, std::function<void()> task) {
            frames.append({delay, task});
        });
    // Every reading of the clock is 10 ms after the one before.
    workspace.setRefreshClock([time = std::chrono::steady_clock::time_point()]() mutable {
        // The first read returns 10 ms past the clock's epoch, the next 20 ms, and so on.
        return time += std::chrono::milliseconds(10);
    });
    const QString folder = dir.filePath(QStringLiteral("Shoot"));
    QVERIFY(QDir().mkpath(folder));
    // The session starts before the spy exists, so its own changes are not counted.
    workspace.store().beginAnalysisSession(folder);
    QSignalSpy changed(&workspace, &MainWindowWorkspace::changed);

    // Batch b adds IMG_2b and IMG_2b+1, so b = 3 gives IMG_6 and IMG_7, and the fourth batch
    // completes the 8 declared photos.
    const auto applyBatch = [&](int b) {
        AnalysisHelperInventoryBatch batch;
        batch.sourceRoot = folder;
        batch.total = 8;
        for (int p = 0; p < 2; ++p) {
            AnalysisPhoto photo;
            photo.filename = QStringLiteral("IMG_%1.JPG").arg(b * 2 + p);
            photo.path = folder + u'/' + photo.filename;
            batch.photos << photo;
        }
        workspace.store().applyAnalysisInventory(batch);
    };
    for (int b = 0; b < 3; ++b)
        applyBatch(b);
    if (selectsAfterBatches)
        workspace.review().selectGroup(QStringLiteral("all_photos"));
    QCOMPARE(changed.count(), changesBeforeFrame);
    // Three batches leave exactly one refresh pending at 16 ms, whether or not the selection has
    // already shown them.
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames.first().first, std::chrono::milliseconds(16));
    frames.takeFirst().second();
    QCOMPARE(changed.count(), changesBeforeFrame + changesAtFrame);
    // The sidebar counts the declared total of 8, while the current group holds only the 6 photos
    // received so far.
    QCOMPARE(workspace.review().sidebarContent().summary.totalPhotos, 8);
    QCOMPARE(workspace.review().reviewArea().currentGroup->photos.size(), 6);

    applyBatch(3);
    QCOMPARE(frames.size(), 1);
    // In the batches-only row, the refresh and the following batch took 20 ms together on the
    // stepping clock, and four times that gives 80 ms; after a selection the delay is one 16 ms
    // frame.
    QCOMPARE(frames.first().first, std::chrono::milliseconds(nextDelay));
    frames.takeFirst().second();
    // The fourth batch reaches the window as one more change and fills the group to 8 photos.
    QCOMPARE(changed.count(), changesBeforeFrame + changesAtFrame + 1);
    QCOMPARE(workspace.review().reviewArea().currentGroup->photos.size(), 8);
}

void MainWindowWorkspaceTest::openedAnalysisReachesTheWindowAsOneChange_data()
{
    QTest::addColumn<bool>("damaged");
    QTest::addColumn<QString>("shown"); // what the window finds when it refreshes at the end
    QTest::newRow("an analysis") << false << "ready, 3 groups";
    // A damaged analysis ends in a failed state with no groups.
    QTest::newRow("a damaged analysis") << true << "failed, 0 groups";
}

// Opens a kept analysis, named through the workspace's environment, by the deferred initial load.
// It records what the window would read on each changed signal and expects one "opening" refresh
// followed by one final refresh.
void MainWindowWorkspaceTest::openedAnalysisReachesTheWindowAsOneChange()
{
    QFETCH(bool, damaged);
    QFETCH(QString, shown);

    QTemporaryDir dir;
    SettingsStore::ScopedOverride settings(dir.filePath(QStringLiteral("settings.ini")));
    // The test treats an empty path as the analysis not having been written.
    const QString analysis = writeKeptAnalysis(dir.filePath(QStringLiteral("Shoot")), 2, damaged);
    QVERIFY(!analysis.isEmpty());

    ReviewWorkspaceEnvironment environment;
    // The path reaches the workspace through the environment object it is built with, not through
    // the process's real environment.
    environment.processEnvironment.insert(QStringLiteral("TESSARO_ANALYSIS_JSON"), analysis);
    StoreMainWindowWorkspace workspace(dir.filePath(QStringLiteral("bundle")),
                                       std::move(environment));
    QSignalSpy stateChanged(&workspace, &MainWindowWorkspace::stateChanged);
    // What the window reads each time it refreshes.
    QStringList refreshes;
    connect(&workspace, &MainWindowWorkspace::changed, this, [&] {
        // The state reads "ready" when ready, "failed" when not ready but a failure is set, and
        // "empty" otherwise.
        const QString state = workspace.analysis().state().kind() == WorkspaceState::Kind::ready
                                  ? "ready"
                              : workspace.analysis().state().failure() ? "failed"
                                                                       : "empty";
        // For example, "empty, 0 groups, opening" is read while storage is still preparing the
        // session.
        refreshes << QStringLiteral("%1, %2 groups%3")
                         .arg(state)
                         .arg(workspace.review().sidebarContent().groups.size())
                         .arg(workspace.storage().isPreparing() ? ", opening" : "");
    });
    // Loading starts only with this call; QTRY_VERIFY then runs the event loop until loading is
    // over and the state has left empty.
    workspace.loadDeferredInitialAnalysis();
    QTRY_VERIFY(!workspace.store().isLoadingAnalysis() &&
                workspace.analysis().state().kind() != WorkspaceState::Kind::empty);

    // The window shows the session is being opened, then finds the whole analysis in place
    // (or its failure) in one refresh, not one for each field the store sets on the way.
    QCOMPARE(refreshes, (QStringList{"empty, 0 groups, opening", shown}));
    // The whole load, success or failure, emits stateChanged once.
    QCOMPARE(stateChanged.count(), 1);
    // Waits for any work left in the global thread pool before the workspace and temporary folder
    // are destroyed at scope end.
    QThreadPool::globalInstance()->waitForDone();
}

QTEST_MAIN(MainWindowWorkspaceTest)
#include "tst_mainwindowworkspace.moc"
