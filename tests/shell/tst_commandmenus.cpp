/*
 * Tests the review and workspace command menus. A window hands them an optional bundle of flags,
 * titles and callbacks; the menus enable, retitle and run their actions from that bundle, and fall
 * back to a disabled default when given nothing. Menu titles change language only on retranslate,
 * never on a new bundle. The last test checks that a command which replaces the menus' actions
 * while it runs is kept alive until it returns.
 */
#include "platform/SettingsStore.h"
#include "shell/ReviewCommandMenu.h"
#include "shell/WorkspaceCommandMenu.h"

#include <QAction>
#include <QMenu>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Renders separators as "---", so a menu's structure compares as a plain string list.
QStringList titles(const QMenu *menu)
{
    QStringList out;
    for (const QAction *action : menu->actions())
        out << (action->isSeparator() ? QStringLiteral("---") : action->text());
    return out;
}

// Returns the first action whose text matches exactly, or nullptr.
QAction *item(const QMenu *menu, const QString &title)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == title)
            return action;
    }
    return nullptr;
}

QMenu *ratingMenu(const ReviewCommandMenu &menus)
{
    // Index 5 is the Rating submenu in the review menu's fixed order: four navigation items, a
    // separator, Rating, Pick / Unpick, a separator, then loupe and immersive. Reordering the menu
    // breaks this helper.
    return menus.reviewMenu()->actions().at(5)->menu();
}

// What an operation saw after it handed the menus new actions. Kept outside the
// operation, so that reading it stays valid even when the operation is gone.
struct OperationWitness
{
    // Watches the int the operation captures. It expires once the last copy of the operation's
    // closure is destroyed.
    std::weak_ptr<int> capture;
    bool ran = false;
    bool captureAlive = false;
};
// Lives at namespace scope, so the operation writes to it without capturing it. Those writes stay
// valid even if the operation's own closure was destroyed during the call.
OperationWitness witness;

} // namespace

class TestCommandMenus : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void withoutAWindowEverythingIsDisabled();
    void enabledStates_data();
    void enabledStates();
    void titlesFollowTheWindow();
    void itemsPerformTheirCommands();
    void shortcutsAreOnlyOnUndoRedoAndFile();
    void ratingItemsCountStars();
    void titlesFollowTheLanguage();
    void runningOperationOutlivesTheActionsItReplaces_data();
    void runningOperationOutlivesTheActionsItReplaces();

private:
    QTemporaryDir m_home;
    std::unique_ptr<SettingsStore::ScopedOverride> m_settings;
};

void TestCommandMenus::initTestCase()
{
    QVERIFY(m_home.isValid());
    m_settings = std::make_unique<SettingsStore::ScopedOverride>(m_home.filePath("settings.ini"));
}

void TestCommandMenus::init()
{
    // Reset before every test, because titlesFollowTheLanguage switches languages.
    SettingsStore::open()->setValue("appLanguage", "english");
}

void TestCommandMenus::withoutAWindowEverythingIsDisabled()
{
    ReviewCommandMenu review;
    WorkspaceCommandMenu workspace;
    // A window that was focused goes away.
    review.setActions(ReviewCommandActions{QStringLiteral("Undo Pick"),
                                           QStringLiteral("Redo Rating"),
                                           true,
                                           true,
                                           true,
                                           true,
                                           true,
                                           true,
                                           {},
                                           {},
                                           {}});
    // Clearing the actions models the focused window going away.
    review.setActions(std::nullopt);
    workspace.setActions(WorkspaceCommandActions{true, {}, {}});
    workspace.setActions(std::nullopt);

    // With no window, undo and redo fall back to plain titles and are disabled.
    QCOMPARE(review.undoAction()->text(), QStringLiteral("Undo"));
    QCOMPARE(review.redoAction()->text(), QStringLiteral("Redo"));
    QVERIFY(!review.undoAction()->isEnabled());
    QVERIFY(!review.redoAction()->isEnabled());
    QCOMPARE(review.reviewMenu()->title(), QStringLiteral("Review"));
    QCOMPARE(titles(review.reviewMenu()),
             (QStringList{"Previous Photo", "Next Photo", "Previous Group", "Next Group", "---",
                          "Rating", "Pick / Unpick", "---", "Enter Photo Loupe",
                          "Enter Immersive Review"}));
    for (const QAction *action : review.reviewMenu()->actions())
        QVERIFY2(action->isSeparator() || !action->isEnabled(), qPrintable(action->text()));

    // Opening a folder stays available without a window, but exporting does not.
    QVERIFY(workspace.openPhotoFolderAction()->isEnabled());
    QVERIFY(!workspace.exportSelectionAction()->isEnabled());
}

void TestCommandMenus::enabledStates_data()
{
    QTest::addColumn<bool>("canUndo");
    QTest::addColumn<bool>("canRedo");
    QTest::addColumn<bool>("canNavigate");
    QTest::addColumn<bool>("canModify");
    QTest::addColumn<bool>("canExport");
    QTest::newRow("empty workspace") << false << false << false << false << false;
    QTest::newRow("raw preview photo") << false << false << true << false << true;
    QTest::newRow("reviewable photo") << false << false << true << true << true;
    QTest::newRow("after a decision") << true << false << true << true << true;
    QTest::newRow("after an undo, export running") << false << true << true << true << false;
    QTest::newRow("export sheet shown") << true << true << false << false << false;
}

void TestCommandMenus::enabledStates()
{
    QFETCH(bool, canUndo);
    QFETCH(bool, canRedo);
    QFETCH(bool, canNavigate);
    QFETCH(bool, canModify);
    QFETCH(bool, canExport);

    ReviewCommandMenu review;
    ReviewCommandActions actions;
    actions.canUndo = canUndo;
    actions.canRedo = canRedo;
    actions.canNavigate = canNavigate;
    actions.canModify = canModify;
    review.setActions(actions);
    WorkspaceCommandMenu workspace;
    workspace.setActions(WorkspaceCommandActions{canExport, {}, {}});

    QCOMPARE(review.undoAction()->isEnabled(), canUndo);
    QCOMPARE(review.redoAction()->isEnabled(), canRedo);
    const QMenu *menu = review.reviewMenu();
    const QList<QAction *> items = menu->actions();
    // Items 0-3 (navigation) and items 8-9 (the loupe and immersive toggles) follow canNavigate.
    for (int i : {0, 1, 2, 3, 8, 9})
        QCOMPARE(items.at(i)->isEnabled(), canNavigate);
    QCOMPARE(items.at(5)->isEnabled(), canModify); // the Rating submenu
    // Every rating entry follows canModify, just like its submenu.
    for (const QAction *rating : ratingMenu(review)->actions())
        QVERIFY(rating->isSeparator() || rating->isEnabled() == canModify);
    QCOMPARE(items.at(6)->isEnabled(), canModify); // Pick / Unpick

    QCOMPARE(workspace.exportSelectionAction()->isEnabled(), canExport);
    QVERIFY(workspace.openPhotoFolderAction()->isEnabled());
}

void TestCommandMenus::titlesFollowTheWindow()
{
    ReviewCommandMenu review;
    ReviewCommandActions actions;
    actions.undoTitle = QStringLiteral("Undo Rating");
    actions.redoTitle = QStringLiteral("Redo Pick");
    actions.canNavigate = true;
    actions.isLoupeEnabled = true;
    actions.isImmersive = true;
    review.setActions(actions);

    QCOMPARE(review.undoAction()->text(), QStringLiteral("Undo Rating"));
    QCOMPARE(review.redoAction()->text(), QStringLiteral("Redo Pick"));
    // The loupe and immersive titles flip between Enter and Exit on their own flags, independently
    // of each other.
    QVERIFY(item(review.reviewMenu(), QStringLiteral("Exit Photo Loupe")));
    QVERIFY(item(review.reviewMenu(), QStringLiteral("Exit Immersive Review")));

    actions.isLoupeEnabled = false;
    review.setActions(actions);
    QVERIFY(item(review.reviewMenu(), QStringLiteral("Enter Photo Loupe")));
    QVERIFY(item(review.reviewMenu(), QStringLiteral("Exit Immersive Review")));

    actions.isImmersive = false;
    actions.undoTitle = QStringLiteral("Undo Pick");
    review.setActions(actions);
    QVERIFY(item(review.reviewMenu(), QStringLiteral("Enter Immersive Review")));
    QCOMPARE(review.undoAction()->text(), QStringLiteral("Undo Pick"));
}

void TestCommandMenus::itemsPerformTheirCommands()
{
    QStringList log;
    ReviewCommandActions actions;
    actions.canUndo = actions.canRedo = actions.canNavigate = actions.canModify = true;
    actions.undo = [&log] {
        log << QStringLiteral("undo");
    };
    actions.redo = [&log] {
        log << QStringLiteral("redo");
    };
    actions.perform = [&log](ReviewCommand command) {
        log << command.debugName();
        return false; // the menus ignore the result
    };
    ReviewCommandMenu review;
    review.setActions(actions);

    review.undoAction()->trigger();
    review.redoAction()->trigger();
    // Triggers each plain review item in menu order, skipping the Rating submenu, whose entries
    // come next. The expected log therefore maps each menu position to its command.
    for (QAction *action : review.reviewMenu()->actions()) {
        if (!action->isSeparator() && !action->menu())
            action->trigger();
    }
    for (QAction *action : ratingMenu(review)->actions()) {
        if (!action->isSeparator())
            action->trigger();
    }
    QCOMPARE(log, (QStringList{"undo", "redo", "previousPhoto", "nextPhoto", "previousGroup",
                               "nextGroup", "togglePick", "toggleLoupe", "toggleImmersive",
                               "clearRating", "setRating(1)", "setRating(2)", "setRating(3)",
                               "setRating(4)", "setRating(5)"}));

    int opened = 0;
    int exported = 0;
    WorkspaceCommandMenu workspace;
    // canExport is false, so export is disabled, and a disabled QAction ignores trigger.
    workspace.setActions(WorkspaceCommandActions{false, [&opened] { ++opened; },
                                                 [&exported] {
                                                     ++exported;
                                                 }});
    workspace.openPhotoFolderAction()->trigger();
    workspace.exportSelectionAction()->trigger(); // disabled: nothing to export
    QCOMPARE(opened, 1);
    QCOMPARE(exported, 0);
}

void TestCommandMenus::shortcutsAreOnlyOnUndoRedoAndFile()
{
    ReviewCommandMenu review;
    WorkspaceCommandMenu workspace;
    QCOMPARE(review.undoAction()->shortcut(), QKeySequence(QStringLiteral("Ctrl+Z")));
    QCOMPARE(review.redoAction()->shortcut(), QKeySequence(QStringLiteral("Shift+Ctrl+Z")));
    QCOMPARE(workspace.openPhotoFolderAction()->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
    QCOMPARE(workspace.exportSelectionAction()->shortcut(),
             QKeySequence(QStringLiteral("Shift+Ctrl+E")));
    // No review or rating item has a shortcut.
    QList<QAction *> reviewItems = review.reviewMenu()->actions() + ratingMenu(review)->actions();
    for (const QAction *action : reviewItems)
        QVERIFY2(action->shortcut().isEmpty(), qPrintable(action->text()));

    QMenu file;
    workspace.addTo(&file);
    // addTo appends the two workspace items to the given menu, in this order.
    QCOMPARE(titles(&file), (QStringList{"Open Photo Folder…", "Export Selection…"}));
}

void TestCommandMenus::ratingItemsCountStars()
{
    ReviewCommandMenu review;
    // Clear Rating is set apart from the star counts, and only one star uses the singular.
    QCOMPARE(titles(ratingMenu(review)), (QStringList{"Clear Rating", "---", "1 Star", "2 Stars",
                                                      "3 Stars", "4 Stars", "5 Stars"}));
}

void TestCommandMenus::titlesFollowTheLanguage()
{
    ReviewCommandMenu review;
    WorkspaceCommandMenu workspace;
    ReviewCommandActions actions;
    actions.canNavigate = true;
    review.setActions(actions);
    // Changing the setting alone retitles nothing.
    SettingsStore::open()->setValue("appLanguage", "simplifiedChinese");
    QCOMPARE(review.reviewMenu()->title(), QStringLiteral("Review")); // until rebuilt
    // The window hands its actions over on every change; that alone is no new language.
    actions.canModify = true;
    // setActions still updates enabled states, as the rating submenu shows, but keeps the old
    // language.
    review.setActions(actions);
    workspace.setActions(WorkspaceCommandActions{true, {}, {}});
    QCOMPARE(review.reviewMenu()->title(), QStringLiteral("Review"));
    QCOMPARE(titles(review.reviewMenu()).first(), QStringLiteral("Previous Photo"));
    QVERIFY(ratingMenu(review)->menuAction()->isEnabled());
    QCOMPARE(workspace.openPhotoFolderAction()->text(), QStringLiteral("Open Photo Folder…"));
    // The actions are cleared first to show that retranslate works without a window.
    review.setActions(std::nullopt);

    review.retranslate();
    workspace.retranslate();
    QCOMPARE(review.reviewMenu()->title(), QStringLiteral("审阅"));
    QCOMPARE(review.undoAction()->text(), QStringLiteral("撤销"));
    QCOMPARE(titles(review.reviewMenu()).first(), QStringLiteral("上一张照片"));
    // Index 4 is the three-star entry: it follows Clear Rating, the separator and the one- and
    // two-star entries.
    QCOMPARE(titles(ratingMenu(review)).at(4), QStringLiteral("3 星"));
    QCOMPARE(workspace.openPhotoFolderAction()->text(), QStringLiteral("打开照片文件夹…"));

    // Switching back and retranslating checks that the reverse direction works too.
    SettingsStore::open()->setValue("appLanguage", "english");
    review.retranslate();
    QCOMPARE(review.reviewMenu()->title(), QStringLiteral("Review"));
}

void TestCommandMenus::runningOperationOutlivesTheActionsItReplaces_data()
{
    QTest::addColumn<QString>("title");
    // Each row names one item whose command is the operation built below.
    for (const char *title :
         {"Undo", "Redo", "Previous Photo", "Open Photo Folder…", "Export Selection…"})
        QTest::newRow(title) << QString::fromUtf8(title);
}

void TestCommandMenus::runningOperationOutlivesTheActionsItReplaces()
{
    QFETCH(QString, title);
    ReviewCommandMenu review;
    WorkspaceCommandMenu workspace;
    // Reset so that a previous row's result cannot make this one pass.
    witness = {};
    {
        // Once the block ends, only copies of the operation hold this int, so its lifetime tracks
        // theirs.
        auto capture = std::make_shared<int>(0);
        witness.capture = capture;
        // As the window does when a command changes what it shows: the menus are
        // handed new actions while the command still runs, then the command goes on
        // with what it captured.
        const std::function<void()> operation = [&review, &workspace, capture] {
            review.setActions(std::nullopt);
            workspace.setActions(std::nullopt);
            witness.ran = true;
            // Read after the menus dropped their actions. It is true only if the closure that is
            // running is still alive.
            witness.captureAlive = !witness.capture.expired();
        };
        ReviewCommandActions reviewActions;
        reviewActions.undoTitle = QStringLiteral("Undo");
        reviewActions.redoTitle = QStringLiteral("Redo");
        reviewActions.canUndo = reviewActions.canRedo = true;
        reviewActions.canNavigate = reviewActions.canModify = true;
        reviewActions.undo = reviewActions.redo = operation;
        // Review-menu items run through perform, so perform wraps the same operation.
        reviewActions.perform = [operation](ReviewCommand) {
            operation();
            return true;
        };
        review.setActions(std::move(reviewActions));
        workspace.setActions(WorkspaceCommandActions{true, operation, operation});
    }

    QList<QAction *> actions{review.undoAction(), review.redoAction(),
                             workspace.openPhotoFolderAction(), workspace.exportSelectionAction()};
    actions << review.reviewMenu()->actions();
    QAction *action = nullptr;
    // The titles are unique across these actions, so at most one candidate matches.
    for (QAction *candidate : actions) {
        if (candidate->text() == title)
            action = candidate;
    }
    QVERIFY(action);
    QVERIFY(action->isEnabled());
    action->trigger();

    QVERIFY(witness.ran);
    // The menus kept the running command alive until it returned.
    QVERIFY2(witness.captureAlive, "the running operation was destroyed under itself");
    // After the command returned, the menus released it, so nothing holds the capture any more.
    QVERIFY(witness.capture.expired());
}

QTEST_MAIN(TestCommandMenus)
#include "tst_commandmenus.moc"
