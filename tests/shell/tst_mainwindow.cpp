/*
 * Exercises MainWindow against a workspace object whose fields the test sets directly and whose
 * changed() signal it emits by hand. This lets each case drive the window's reaction to one state
 * without running any analysis or touching photos on disk. init() points settings at a throwaway
 * ini file and fixes the language to English. makeWindow() builds and shows a window over a new
 * workspace and keeps raw pointers to both; cleanup() deletes the window before dropping the
 * settings override and its directory. Widgets are found by object name, and the workspace's calls
 * list records what the window asked of it, in order.
 */
#include "FakeMainWindowWorkspace.h"
#include "SidebarFixtures.h"
#include "common/TessaroTheme.h"
#include "platform/SettingsStore.h"
#include "shell/MainWindow.h"
#include "shell/MainWindowController.h"
#include "shell/SettingsWindow.h"
#include "storage/AnalysisStorageChoiceSheet.h"
#include "support/ReviewBuilders.h"
#include "support/SymbolChecks.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>

// Lets WorkspaceState be used as a QTest data column; addColumn and QFETCH need a registered
// metatype for it.
Q_DECLARE_METATYPE(WorkspaceState)

namespace {

// A single failure value reused by every failed and interrupted row, so those rows differ only in
// state kind and in whether a photo is present.
AnalysisFailure failure()
{
    return {QStringLiteral("Analysis Failed"), QStringLiteral("boom"), QStringLiteral("d"), true};
}

// 42 completed of 100 gives the 42% label that toolbarProgressOnlyWithSidebarHidden expects, and
// with determinate false the same counts must show no percentage. The message becomes the toolbar
// item's tooltip.
AnalysisProgress progress(bool determinate)
{
    AnalysisProgress result;
    result.completed = 42;
    result.total = 100;
    result.isDeterminate = determinate;
    result.message = QStringLiteral("Scanning photos");
    return result;
}

} // namespace

// Each slot is one QtTest case. QtTest runs init before and cleanup after each case and each data
// row, so every case gets its own window, workspace and settings file.
class MainWindowTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void detailFollowsState_data();
    void detailFollowsState();
    void toolbarProgressOnlyWithSidebarHidden();
    void languageChangeRebuildsTextsAndSheet();
    void storageSheetFollowsPendingFolder();
    void completionAlertWaitsForExportSheet();
    void languageChangeKeepsCompletionAlertQuestion();
    void inspectorRailReplacesInspector();
    void appearanceChangeRecoloursPanels();
    void settingsItemOpensTheOneSettingsWindow();
    void folderDialogLeavesTheSidebarInSight();
    void exportCompletionBannerAboveReview_data();
    void exportCompletionBannerAboveReview();
    void singleKeysNeverReachTypeToFind();
    void liveAppearanceMatchesAFreshWindow();

private:
    // Only one window per case: a second call would overwrite m_window and m_workspace, and
    // cleanup deletes only the last window.
    MainWindow *makeWindow();

    // Holds settings.ini; it is reset after the override so the override ends before its file's
    // directory goes.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SettingsStore::ScopedOverride> m_settings;
    // Owned by m_window once moved into it, so it is valid only while that window lives.
    FakeMainWindowWorkspace *m_workspace = nullptr;
    // Owned by the test rather than by Qt: makeWindow turns WA_DeleteOnClose off, so closing it
    // leaves the deletion to cleanup.
    MainWindow *m_window = nullptr;
};

void MainWindowTest::init()
{
    // Each case starts from an empty settings file, so values set in one case (language, storage
    // mode) never reach the next.
    m_dir = std::make_unique<QTemporaryDir>();
    m_settings = std::make_unique<SettingsStore::ScopedOverride>(
        m_dir->filePath(QStringLiteral("settings.ini")));
    // English is stored so the window's texts match the English strings compared in the cases;
    // makeWindow also builds the window with english.
    SettingsStore::open()->setValue(QStringLiteral("appLanguage"), QStringLiteral("english"));
}

void MainWindowTest::cleanup()
{
    // The window is deleted before the override and directory are reset, so it never outlives the
    // settings file it was created under.
    delete m_window;
    m_window = nullptr;
    m_settings.reset();
    m_dir.reset();
}

MainWindow *MainWindowTest::makeWindow()
{
    auto workspace = std::make_unique<FakeMainWindowWorkspace>();
    m_workspace = workspace.get();
    m_window = new MainWindow(std::move(workspace), QStringLiteral("english"));
    // Off so that a close() inside a case, as in settingsItemOpensTheOneSettingsWindow, does not
    // free the window m_window still points to.
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    m_window->resize(1200, 760);
    m_window->show();
    return m_window;
}

// Each row pairs a state, and whether the workspace has a current photo, with the name of the
// detail view that must be visible. With a photo, both analysing and ready show the review
// workspace. An interruption with a photo shows the interruption bar; without one it falls back to
// the failure view, like a plain failure.
void MainWindowTest::detailFollowsState_data()
{
    QTest::addColumn<WorkspaceState>("state");
    QTest::addColumn<bool>("hasPhoto");
    QTest::addColumn<QString>("shown");

    QTest::newRow("empty") << WorkspaceState::empty() << false << "brinvale.empty-workspace";
    QTest::newRow("analysing, nothing found yet")
        << WorkspaceState::analyzing(progress(true)) << false << "brinvale.analysis-preparing";
    QTest::newRow("analysing with photos")
        << WorkspaceState::analyzing(progress(true)) << true << "brinvale.review-workspace";
    QTest::newRow("failed") << WorkspaceState::failed(failure()) << false
                            << "brinvale.analysis-failure";
    QTest::newRow("interrupted without photo")
        << WorkspaceState::interrupted(failure()) << false << "brinvale.analysis-failure";
    QTest::newRow("interrupted with photo")
        << WorkspaceState::interrupted(failure()) << true << "brinvale.analysis-interruption-bar";
    QTest::newRow("ready") << WorkspaceState::ready() << true << "brinvale.review-workspace";
}

void MainWindowTest::detailFollowsState()
{
    QFETCH(WorkspaceState, state);
    QFETCH(bool, hasPhoto);
    QFETCH(QString, shown);

    makeWindow();
    // Set before setState, because the check follows setState directly and must find the view
    // built for this photo.
    if (hasPhoto)
        m_workspace->photo = photo(QStringLiteral("/shoot/a.jpg"));
    m_workspace->setState(state);
    QWidget *detail = m_window->findChild<QWidget *>(QStringLiteral("brinvale.detail"));
    QVERIFY(detail);
    auto *view = detail->findChild<QWidget *>(shown);
    QVERIFY2(view, qPrintable(shown));
    QVERIFY(view->isVisible());
    // The views that must not be visible alongside the one expected.
    const QStringList all{"brinvale.empty-workspace", "brinvale.analysis-preparing",
                          "brinvale.analysis-failure", "brinvale.review-workspace"};
    for (const QString &other : all) {
        // The interruption bar lives inside the review workspace, so for that row the review
        // workspace may be visible too.
        if (other == shown || (shown.contains("interruption") && other.contains("review")))
            continue;
        auto *hidden = detail->findChild<QWidget *>(other);
        // A view passes if it does not exist, is hidden, or has no parent.
        QVERIFY2(!hidden || !hidden->isVisible() || hidden->parent() == nullptr, qPrintable(other));
    }
}

void MainWindowTest::toolbarProgressOnlyWithSidebarHidden()
{
    makeWindow();
    m_workspace->setState(WorkspaceState::analyzing(progress(true)));
    auto *item =
        m_window->findChild<QWidget *>(QStringLiteral("brinvale.toolbar-analysis-progress"));
    QVERIFY(item);
    QVERIFY(!item->isVisible()); // the sidebar shows its own progress

    // The toolbar's sidebar button hides the sidebar and its progress block with it.
    auto *toggle =
        m_window->findChild<QAction *>(QStringLiteral("brinvale.toolbar-toggle-sidebar"));
    QVERIFY(toggle);
    QCOMPARE(toggle->text(), QStringLiteral("Hide Sidebar"));
    // The toggle acts during trigger(): the sidebar and the action's text change at once, while
    // the toolbar item appears only after events run, hence the QTRY.
    toggle->trigger();
    QVERIFY(m_window->findChild<QWidget *>(QStringLiteral("brinvale.sidebar"))->isHidden());
    QCOMPARE(toggle->text(), QStringLiteral("Show Sidebar"));
    QTRY_VERIFY(item->isVisible());
    QCOMPARE(item->toolTip(), QStringLiteral("Scanning photos"));
    // 42 completed of 100 total, shown as 42%.
    QVERIFY(item->findChild<QLabel *>()->text() == QStringLiteral("42%"));

    m_workspace->setState(WorkspaceState::analyzing(progress(false)));
    QVERIFY(!item->findChild<QLabel *>()->isVisible()); // no percentage when indeterminate

    // Showing the sidebar again hides the toolbar's copy of the progress.
    toggle->trigger();
    QTRY_VERIFY(!item->isVisible());
}

void MainWindowTest::languageChangeRebuildsTextsAndSheet()
{
    makeWindow();
    // A pending folder plus a changed() signal is what makes the window open the storage choice
    // sheet.
    m_workspace->pendingFolder = QStringLiteral("/photos/Wedding");
    Q_EMIT m_workspace->changed();
    QPointer<AnalysisStorageChoiceSheet> sheet = m_window->storageChoiceSheet();
    QVERIFY(sheet);
    // The sheet is moved off its defaults so that a rebuilt sheet can be told apart: afterwards it
    // must read managed and not remembered.
    sheet->setSelectedMode(AnalysisStorageMode::portable);
    sheet->setRememberAsDefault(true);
    // The export sheet is opened too, so the language change meets two open sheets at once.
    m_workspace->exportPresented = true;
    Q_EMIT m_workspace->changed();
    QPointer<QDialog> exportSheet =
        m_window->findChild<QDialog *>(QStringLiteral("brinvale.export-sheet"));
    QVERIFY(exportSheet);

    SettingsStore::open()->setValue(QStringLiteral("appLanguage"),
                                    QStringLiteral("simplifiedChinese"));
    // Both steps are needed: the setting carries the new language, and setLocalizationRevision
    // makes the window rebuild its texts and ask the workspace for refreshLocalizedState.
    m_window->setLocalizationRevision(QStringLiteral("simplifiedChinese"));

    QVERIFY(m_workspace->calls.contains(QStringLiteral("refreshLocalizedState")));
    auto *choose = m_window->findChild<QAction *>(QStringLiteral("brinvale.toolbar-choose-folder"));
    QCOMPARE(choose->text(), QStringLiteral("选择文件夹"));
    // A fresh sheet: the unsaved choice is gone.
    QTRY_VERIFY(!sheet);
    QVERIFY(m_window->storageChoiceSheet());
    QCOMPARE(m_window->storageChoiceSheet()->selectedMode(), AnalysisStorageMode::managed);
    QVERIFY(!m_window->storageChoiceSheet()->rememberAsDefault());
    // The open export sheet is built anew in the new language and stays open.
    QTRY_VERIFY(!exportSheet);
    auto *freshExportSheet =
        m_window->findChild<QDialog *>(QStringLiteral("brinvale.export-sheet"));
    QVERIFY(freshExportSheet && freshExportSheet->isVisible());
    QCOMPARE(freshExportSheet->findChild<QPushButton *>(QStringLiteral("brinvale.export-cancel"))
                 ->text(),
             QStringLiteral("取消"));
    // Replacing the export sheet must not be reported to the workspace as the user dismissing it.
    QVERIFY(!m_workspace->calls.contains(QStringLiteral("dismissExport")));
}

void MainWindowTest::storageSheetFollowsPendingFolder()
{
    makeWindow();
    // The stored default mode is portable, so a sheet that starts on portable proves it read the
    // setting.
    SettingsStore::open()->setValue(QStringLiteral("analysisStorageMode"),
                                    QStringLiteral("portable"));
    m_workspace->pendingFolder = QStringLiteral("/photos/Wedding");
    // Only portable has an existing, current analysis; with it present, the sheet offers two
    // choices.
    m_workspace->pendingStatuses = {
        {AnalysisStorageMode::portable, ExistingAnalysisStatus::current()}};
    Q_EMIT m_workspace->changed();
    AnalysisStorageChoiceSheet *sheet = m_window->storageChoiceSheet();
    QVERIFY(sheet);
    // The stored default mode is where the sheet starts.
    QCOMPARE(sheet->selectedMode(), AnalysisStorageMode::portable);
    QCOMPARE(sheet->choiceButtons().size(), 2);
    sheet->choiceButtons().at(1)->click(); // "Open Existing"
    // Escape after the click; the expected calls show the open request first, then the clearing of
    // the pending folder.
    QTest::keyClick(sheet, Qt::Key_Escape);
    QCOMPARE(m_workspace->calls,
             (QStringList{"openPendingAnalysis:portable:false", "clearPendingAnalysis"}));

    // With no pending folder, the next changed() removes the sheet.
    m_workspace->pendingFolder.reset();
    Q_EMIT m_workspace->changed();
    QVERIFY(!m_window->storageChoiceSheet());
}

void MainWindowTest::completionAlertWaitsForExportSheet()
{
    makeWindow();
    // A review-start prompt arriving while the export sheet is up must wait. No alert appears
    // until exportPresented turns false and the window is told again.
    m_workspace->prompt = AnalysisReviewStartPrompt{"/a.jpg", "group_1", "Group 1"};
    m_workspace->exportPresented = true;
    Q_EMIT m_workspace->changed();
    QVERIFY(!m_window->completionAlert());

    m_workspace->exportPresented = false;
    Q_EMIT m_workspace->changed();
    QMessageBox *alert = m_window->completionAlert();
    QVERIFY(alert);
    // Our own symbol, not the desktop's stock information icon.
    QVERIFY(SymbolChecks::isSymbol(alert->iconPixmap(), QStringLiteral("info.circle"),
                                   TessaroTheme::selectionAccent()));
    QCOMPARE(
        alert->informativeText(),
        QStringLiteral(
            "The photo you were viewing is now in Group 1. Choose where to continue reviewing."));
    // Clicking this button must produce both calls, in the order listed below.
    alert->findChild<QPushButton *>(QStringLiteral("brinvale.alert-start-from-first-group"))
        ->click();
    QTRY_VERIFY(!m_window->completionAlert());
    QCOMPARE(m_workspace->calls,
             (QStringList{"startReviewFromFirstGroup", "continueReviewFromCurrentGroup"}));
}

void MainWindowTest::languageChangeKeepsCompletionAlertQuestion()
{
    makeWindow();
    m_workspace->prompt = AnalysisReviewStartPrompt{"/a.jpg", "group_1", "Group 1"};
    Q_EMIT m_workspace->changed();
    QPointer<QMessageBox> alert = m_window->completionAlert();
    QVERIFY(alert);

    SettingsStore::open()->setValue(QStringLiteral("appLanguage"),
                                    QStringLiteral("simplifiedChinese"));
    m_window->setLocalizationRevision(QStringLiteral("simplifiedChinese"));
    // Runs pending events so that any deferred rebuild happens before the alert is checked.
    QCoreApplication::processEvents();

    // The question is still open, asked in the new language; nothing was answered for the user.
    QVERIFY(alert && alert->isVisible());
    // The very same QMessageBox, re-texted in place rather than replaced.
    QCOMPARE(m_window->completionAlert(), alert.data());
    QCOMPARE(alert->text(), QStringLiteral("分析完成"));
    QCOMPARE(alert->findChild<QPushButton *>(QStringLiteral("brinvale.alert-stay-in-current-group"))
                 ->text(),
             QStringLiteral("留在当前组"));
    QVERIFY(!m_workspace->calls.contains(QStringLiteral("continueReviewFromCurrentGroup")));
    // The prompt is still pending in the workspace, so the user's answer is still awaited.
    QVERIFY(m_workspace->prompt.has_value());
}

void MainWindowTest::inspectorRailReplacesInspector()
{
    makeWindow();
    auto *inspector = m_window->findChild<QWidget *>(QStringLiteral("brinvale.inspector"));
    auto *rail = m_window->findChild<QWidget *>(QStringLiteral("brinvale.inspector-rail"));
    QVERIFY(inspector && rail);
    QVERIFY(inspector->isVisible() && !rail->isVisible());
    // 292 is the expanded inspector's width, and it must come back to the same width after a round
    // trip through the rail.
    QCOMPARE(inspector->width(), 292);

    // The inspector slides out while the rail fades in; both settle once the slide ends.
    m_window->controller()->setInspectorVisible(false);
    // Straight after the call both are visible: the slide has started but not ended.
    QVERIFY(inspector->isVisible() && rail->isVisible());
    QTRY_VERIFY(!inspector->isVisible() && rail->isVisible());
    // 44 is the collapsed rail's width.
    QCOMPARE(rail->width(), 44);
    // The expand button is clicked through the meta-object by method name, since the test finds it
    // only as a QWidget.
    m_window->findChild<QWidget *>(QStringLiteral("brinvale.inspector-expand"))
        ->metaObject()
        ->invokeMethod(m_window->findChild<QWidget *>(QStringLiteral("brinvale.inspector-expand")),
                       "click");
    QTRY_VERIFY(inspector->isVisible() && !rail->isVisible());
    QCOMPARE(inspector->width(), 292);

    // Without a transition the change is at once.
    m_window->setInspectorTransitionDuration(0);
    // With a zero duration the hide is applied during the call, so it is checked without QTRY.
    m_window->controller()->setInspectorVisible(false);
    QVERIFY(!inspector->isVisible() && rail->isVisible());
}

void MainWindowTest::appearanceChangeRecoloursPanels()
{
    // The application palette is global; the original is kept and restored at the end so later
    // cases start from it.
    const QPalette original = QApplication::palette();
    makeWindow();
    auto *detail = m_window->findChild<QWidget *>(QStringLiteral("brinvale.detail"));
    auto *inspector = m_window->findChild<QWidget *>(QStringLiteral("brinvale.inspector"));
    auto *rail = m_window->findChild<QWidget *>(QStringLiteral("brinvale.inspector-rail"));
    QVERIFY(detail && inspector && rail);

    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        // Setting the application palette is the appearance change. The detail panel follows once
        // events run (QTRY), and the inspector and rail are then checked at once.
        QApplication::setPalette(TessaroTheme::palette(scheme));
        QTRY_COMPARE(detail->palette().color(QPalette::Window),
                     TessaroTheme::chromeBackground(scheme));
        QCOMPARE(inspector->palette().color(QPalette::Window),
                 TessaroTheme::panelBackground(scheme));
        QCOMPARE(rail->palette().color(QPalette::Window), TessaroTheme::panelBackground(scheme));
    }
    QApplication::setPalette(original);
}

// At its least width the window is narrower than the folder dialog and the
// sidebar together: the dialog opens over the review area, not over the sidebar.
void MainWindowTest::folderDialogLeavesTheSidebarInSight()
{
    makeWindow();
    m_window->resize(m_window->minimumSize());
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QRect dialogFrame;
    // The folder dialog runs modally inside trigger(). A timer queued beforehand is what records
    // the dialog's frame and rejects it, so trigger() returns.
    QTimer::singleShot(100, m_window, [&dialogFrame] {
        if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
            dialogFrame = dialog->frameGeometry();
            dialog->reject();
        }
    });
    m_window->findChild<QAction *>(QStringLiteral("brinvale.toolbar-choose-folder"))->trigger();
    // An invalid rect means no QFileDialog was the active modal widget when the timer fired.
    QVERIFY(dialogFrame.isValid());
    auto *sidebar = m_window->findChild<QWidget *>(QStringLiteral("brinvale.sidebar"));
    // The sidebar's rectangle in screen coordinates, comparable with the dialog's global frame.
    const QRect sidebarArea(sidebar->mapToGlobal(QPoint()), sidebar->size());
    QVERIFY2(!dialogFrame.intersects(sidebarArea),
             qPrintable(QStringLiteral("dialog at x %1, sidebar to x %2")
                            .arg(dialogFrame.left())
                            .arg(sidebarArea.right())));
}

void MainWindowTest::settingsItemOpensTheOneSettingsWindow()
{
    makeWindow();
    auto *item = m_window->findChild<QAction *>(QStringLiteral("brinvale.menu-settings"));
    QVERIFY(item && item->isEnabled());
    QCOMPARE(item->text(), QStringLiteral("Settings…"));
    QCOMPARE(item->shortcut(), QKeySequence(QStringLiteral("Ctrl+,")));
    // No settings window exists before the first request.
    QVERIFY(!SettingsWindow::shared());

    item->trigger();
    QPointer<SettingsWindow> settings = SettingsWindow::shared();
    QVERIFY(settings && settings->isVisible());
    QCOMPARE(settings->windowTitle(), QStringLiteral("Settings"));
    // A second request brings the same window forward.
    item->trigger();
    QCOMPARE(SettingsWindow::shared(), settings.data());

    SettingsStore::open()->setValue(QStringLiteral("appLanguage"),
                                    QStringLiteral("simplifiedChinese"));
    m_window->setLocalizationRevision(QStringLiteral("simplifiedChinese"));
    // The menu item's text follows the language change.
    QCOMPARE(item->text(), QStringLiteral("设置…"));

    // Closing the main window ends the application, though settings are still open.
    QTimer giveUp;
    // QApplication::exec() runs a real event loop that closing the main window should end. If
    // three seconds pass first, the timer clears ended and quits, so the check fails instead of
    // hanging.
    giveUp.setSingleShot(true);
    bool ended = true;
    connect(&giveUp, &QTimer::timeout, this, [&ended] {
        ended = false;
        QCoreApplication::quit();
    });
    giveUp.start(3000);
    // The close is queued so that it runs inside exec(), after the loop has started.
    QTimer::singleShot(0, m_window, [this] { m_window->close(); });
    QApplication::exec();
    QVERIFY(ended);
    // Ending closes every window, settings too.
    QTRY_VERIFY(!settings);
}

void MainWindowTest::exportCompletionBannerAboveReview_data()
{
    // The banner belongs to the review pane, so it appears only in rows that show the review
    // workspace: with a photo, in ready, interrupted and analysing, but not in empty or failed.
    QTest::addColumn<WorkspaceState>("state");
    QTest::addColumn<bool>("hasPhoto");
    QTest::addColumn<bool>("shown");

    QTest::newRow("ready") << WorkspaceState::ready() << true << true;
    QTest::newRow("interrupted, above the bar")
        << WorkspaceState::interrupted(failure()) << true << true;
    QTest::newRow("analysing with photos")
        << WorkspaceState::analyzing(progress(true)) << true << true;
    QTest::newRow("empty workspace") << WorkspaceState::empty() << false << false;
    QTest::newRow("failed") << WorkspaceState::failed(failure()) << false << false;
}

void MainWindowTest::exportCompletionBannerAboveReview()
{
    QFETCH(WorkspaceState, state);
    QFETCH(bool, hasPhoto);
    QFETCH(bool, shown);

    makeWindow();
    if (hasPhoto)
        m_workspace->photo = photo(QStringLiteral("/shoot/a.jpg"));
    m_workspace->setState(state);
    QWidget *detail = m_window->findChild<QWidget *>(QStringLiteral("brinvale.detail"));
    // No banner exists before there is a completion result.
    QVERIFY(!detail->findChild<QWidget *>(QStringLiteral("brinvale.export-completion-banner")));

    // A destination folder and three counts; this case checks only that a result is present.
    m_workspace->completion =
        PhotoCopyExportResult{QStringLiteral("/photos/Wedding_bv_selected"), 3, 1, 0};
    Q_EMIT m_workspace->changed();
    auto *banner =
        detail->findChild<QWidget *>(QStringLiteral("brinvale.export-completion-banner"));
    QCOMPARE(banner != nullptr, shown);
    if (!shown)
        return;
    QVERIFY(banner->isVisible());
    // The review pane stacks it first, above the interruption bar.
    auto *layout = banner->parentWidget()->layout();
    // Index 0 of the pane's layout means first, above everything else the pane holds.
    QCOMPARE(layout->indexOf(banner), 0);
    // The bar shown now (the one of before the result was rebuilt is on its way out).
    for (QWidget *bar :
         detail->findChildren<QWidget *>(QStringLiteral("brinvale.analysis-interruption-bar"))) {
        // Only visible bars are compared, since an older hidden bar may still be in the widget
        // tree.
        if (bar->isVisible())
            QVERIFY(layout->indexOf(bar) > layout->indexOf(banner));
    }

    // Its buttons reach the workspace: open the folder, copy its path, dismiss.
    const QList<QAbstractButton *> buttons = banner->findChildren<QAbstractButton *>();
    // Three buttons, clicked in the order findChildren returns them; the expected call list fixes
    // that order as reveal, copy, dismiss.
    QCOMPARE(buttons.size(), 3);
    for (QAbstractButton *button : buttons)
        button->click();
    QCOMPARE(m_workspace->calls,
             (QStringList{"revealExportDestination", "copyExportDestinationPath",
                          "dismissExportCompletion"}));

    // Clearing the completion removes the banner once events run, while the review workspace
    // itself stays.
    m_workspace->completion.reset();
    Q_EMIT m_workspace->changed();
    QTRY_VERIFY(!detail->findChild<QWidget *>(QStringLiteral("brinvale.export-completion-banner")));
    QVERIFY(detail->findChild<QWidget *>(QStringLiteral("brinvale.review-workspace")));
}

// P, 3 and 0 on a RAW preview are refused (it cannot be picked or rated) and go
// on to the focused widget. The sidebar must not take them for type-to-find and
// jump to "Picked"; no list of the window may move its current row on a letter
// or digit.
void MainWindowTest::singleKeysNeverReachTypeToFind()
{
    makeWindow();
    const AnalysisGroup first = numberedGroup(QStringLiteral("group_1"), 3);
    const AnalysisGroup raw = numberedGroup(QStringLiteral("raw_preview"), 3);
    m_workspace->content = SidebarFixtures::workspace({first, raw});
    m_workspace->groups = {first, raw};
    m_workspace->group = raw;
    m_workspace->photo = raw.photos.first();
    m_workspace->selectedPhoto = raw.photos.first().path;
    m_workspace->selectedGroup = raw.id;
    // rawPreview marks the current photo as a RAW preview, which is why the window refuses P, 3
    // and 0 here.
    m_workspace->rawPreview = true;
    m_workspace->photos = true;
    m_workspace->setState(WorkspaceState::ready());
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window));

    auto *sidebar = m_window->findChild<QAbstractItemView *>(QStringLiteral("brinvale.sidebar"));
    QVERIFY(sidebar);
    // The title of the single selected sidebar row, or (none) when no row or several rows are
    // selected.
    const auto selectedTitle = [sidebar] {
        const QModelIndexList rows = sidebar->selectionModel()->selectedIndexes();
        return rows.size() == 1 ? rows.first().data().toString() : QStringLiteral("(none)");
    };
    const QString rawTitle = selectedTitle();
    QVERIFY(rawTitle != QStringLiteral("(none)"));
    sidebar->setFocus();
    QTRY_VERIFY(sidebar->hasFocus());
    // Cleared so that only calls caused by the keys below are counted; none are expected.
    m_workspace->calls.clear();
    for (const Qt::Key key : {Qt::Key_P, Qt::Key_3, Qt::Key_0}) {
        // Sent to the QWindow, the way a real key press arrives, rather than to a chosen widget.
        QTest::keyClick(m_window->windowHandle(), key);
        QCOMPARE(selectedTitle(), rawTitle);
    }
    QVERIFY2(m_workspace->calls.isEmpty(), qPrintable(m_workspace->calls.join(u", ")));

    // Every list the window shows, typed at directly with the first letter of each row.
    int lists = 0;
    for (QAbstractItemView *view : m_window->findChildren<QAbstractItemView *>()) {
        if (!view->isVisible() || !view->model())
            continue;
        ++lists;
        // Row 0 is made current first, so a search that moved anywhere else would change the
        // current index.
        view->setCurrentIndex(view->model()->index(0, 0));
        const QPersistentModelIndex before = view->currentIndex();
        for (int row = 0; row < view->model()->rowCount(); ++row) {
            const QString text = view->model()->index(row, 0).data().toString();
            if (text.isEmpty())
                continue;
            // keyboardSearch is QAbstractItemView's type-to-find entry point; calling it directly
            // covers views that a key press would not have reached.
            view->keyboardSearch(text.left(1));
            QVERIFY2(view->currentIndex() == before,
                     qPrintable(QStringLiteral("%1 moved to row %2 on \"%3\"")
                                    .arg(view->objectName())
                                    .arg(view->currentIndex().row())
                                    .arg(text.left(1))));
        }
    }
    QVERIFY(lists >= 2); // the sidebar and the filmstrip at least
}

// After a live switch of appearance, the sidebar's analysis progress and the
// end-of-review card are drawn in the colours a window opened in the new
// appearance draws them in: the panel, its title, the card's second line.
void MainWindowTest::liveAppearanceMatchesAFreshWindow()
{
    const QPalette original = QApplication::palette();
    // Gives both windows the same content: one group of three with its last photo current, an
    // end-of-review notice and a determinate analysis in progress, so both the progress panel and
    // the notice card exist.
    const auto fill = [](FakeMainWindowWorkspace &workspace) {
        const AnalysisGroup group = numberedGroup(QStringLiteral("group_1"), 3);
        workspace.content = SidebarFixtures::workspace({group});
        workspace.groups = {group};
        workspace.group = group;
        workspace.photo = group.photos.last();
        workspace.selectedPhoto = group.photos.last().path;
        workspace.selectedGroup = group.id;
        workspace.photos = true;
        workspace.notice = ReviewNavigationNotice::endOfReview();
        workspace.setState(WorkspaceState::analyzing(progress(true)));
    };
    // The colours that matter, as drawn.
    const auto colours = [](MainWindow *window) {
        auto *panel = window->findChild<QWidget *>(QStringLiteral("brinvale.analysis-progress"));
        auto *message =
            window->findChild<QLabel *>(QStringLiteral("brinvale.navigation-notice-message"));
        if (!panel || !message)
            return QStringList{QStringLiteral("missing")};
        // The first QLabel found in the panel is taken as its title.
        QWidget *title = panel->findChildren<QLabel *>().value(0);
        return QStringList{
            panel->palette().color(panel->backgroundRole()).name(QColor::HexArgb),
            title->palette().color(title->foregroundRole()).name(QColor::HexArgb),
            message->palette().color(message->foregroundRole()).name(QColor::HexArgb)};
    };

    // The kept window is opened dark and its colours recorded before any live switch.
    QApplication::setPalette(TessaroTheme::palette(ColorScheme::dark));
    makeWindow();
    fill(*m_workspace);
    const QStringList firstDark = colours(m_window);
    // Each pass switches the palette, lets the kept window react, and builds a new window in that
    // appearance as the reference. Ending on dark also checks the switch back.
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        QApplication::setPalette(TessaroTheme::palette(scheme));
        QCoreApplication::processEvents();
        auto fresh = std::make_unique<FakeMainWindowWorkspace>();
        FakeMainWindowWorkspace *freshWorkspace = fresh.get();
        MainWindow freshWindow(std::move(fresh), QStringLiteral("english"));
        freshWindow.setAttribute(Qt::WA_DeleteOnClose, false);
        freshWindow.show();
        fill(*freshWorkspace);
        const QStringList expected = colours(&freshWindow);
        QCOMPARE(colours(m_window), expected);
        // Light must really differ from the first dark colours; otherwise matching the fresh
        // window would prove nothing.
        if (scheme == ColorScheme::light)
            QVERIFY(expected != firstDark);
    }
    // Restores the palette captured at the start, so later cases are unaffected.
    QApplication::setPalette(original);
}

QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
