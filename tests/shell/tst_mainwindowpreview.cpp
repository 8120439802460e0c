/*
 * Checks the review stage of a real MainWindow over a FakeMainWindowWorkspace whose group holds
 * two photos that do not exist on disk. Every test starts from init's fresh English settings and a
 * shown window, and cleanup deletes the window before the settings override and its folder go.
 * Stage controls are clicked by object name, and the tests compare the fake's recorded calls and
 * the controller's loupe flag. The fake's state is changed and changed() emitted to show that the
 * export sheet blocks actions, and how notices behave in the stage and in the immersive review.
 */
#include "FakeMainWindowWorkspace.h"
#include "platform/SettingsStore.h"
#include "review/LocalPhotoPreview.h"
#include "review/PhotoLoupeViewport.h"
#include "shell/MainWindow.h"
#include "shell/MainWindowController.h"
#include "support/ReviewBuilders.h"

#include <QAbstractButton>
#include <QTemporaryDir>
#include <QtTest>

// The review area of the main window: the preview stage fed by the workspace,
// every action behind the window's guards.
class MainWindowPreviewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void stageActsThroughTheWindowGuards();
    void noticeActionsReachTheWorkspace();
    void missingPhotoShowsFailureAndKeysKeepWorking();

private:
    // Null when no button has that name, so a missing control fails at the click.
    QAbstractButton *button(const char *name) const
    {
        return m_window->findChild<QAbstractButton *>(QString::fromUtf8(name));
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SettingsStore::ScopedOverride> m_settings;
    FakeMainWindowWorkspace *m_workspace = nullptr;
    MainWindow *m_window = nullptr;
};

void MainWindowPreviewTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_settings = std::make_unique<SettingsStore::ScopedOverride>(
        m_dir->filePath(QStringLiteral("settings.ini")));
    SettingsStore::open()->setValue(QStringLiteral("appLanguage"), QStringLiteral("english"));
    auto workspace = std::make_unique<FakeMainWindowWorkspace>();
    m_workspace = workspace.get();
    // A photo that is not on disk, so the preview's load fails and shows its failure placeholder.
    m_workspace->photo = missingPhoto(QStringLiteral("a.jpg"));
    m_workspace->group = AnalysisGroup{QStringLiteral("group_2"),
                                       {*m_workspace->photo, missingPhoto(QStringLiteral("b.jpg"))},
                                       std::nullopt,
                                       std::nullopt};
    m_workspace->photos = true;
    m_workspace->workspaceState = WorkspaceState::ready();
    m_window = new MainWindow(std::move(workspace), QStringLiteral("english"));
    // Only cleanup deletes the window; closing it never does.
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    m_window->resize(1200, 760);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void MainWindowPreviewTest::cleanup()
{
    delete m_window;
    m_window = nullptr;
    m_settings.reset();
    m_dir.reset();
}

void MainWindowPreviewTest::stageActsThroughTheWindowGuards()
{
    QWidget *review = m_window->findChild<QWidget *>(QStringLiteral("brinvale.review-workspace"));
    QVERIFY(review && review->findChild<QWidget *>(QStringLiteral("brinvale.preview-stage")));
    button("brinvale.rating-star-4")->click();
    button("brinvale.pick-control")->click();
    // Each control becomes one workspace call, in the order clicked.
    QCOMPARE(m_workspace->calls, (QStringList{"setRating:4", "togglePick"}));

    // The loupe button flips the window's loupe flag, which the stage then shows.
    button("brinvale.loupe-button")->click();
    QVERIFY(m_window->controller()->isLoupeEnabled());
    auto *loupe = m_window->findChild<PhotoLoupeViewport *>();
    // The loupe viewport's own model follows the controller's flag.
    QVERIFY(loupe->model().isEnabled());

    // With the export sheet open the window refuses, whatever the controls look like.
    m_workspace->calls.clear();
    // With the export sheet presented, every control below is refused by the window, not by the
    // widgets.
    m_workspace->exportPresented = true;
    Q_EMIT m_workspace->changed();
    button("brinvale.rating-star-2")->click();
    button("brinvale.pick-control")->click();
    button("brinvale.loupe-button")->click();
    QVERIFY(m_workspace->calls.isEmpty());
    // Still on from before: the third loupe click did not toggle it back.
    QVERIFY(m_window->controller()->isLoupeEnabled());
}

void MainWindowPreviewTest::noticeActionsReachTheWorkspace()
{
    // A removal of the current photo from the picked collection; its key's photo ID is what undo
    // must pass back.
    const ReviewCollectionRemoval removal = ReviewCollectionRemoval::make(
        ReviewCollectionKind::picked, m_workspace->photo->path, ReviewDecision{});
    m_workspace->removal = removal;
    m_workspace->notice =
        ReviewNavigationNotice{QStringLiteral("End of Review"), QStringLiteral("m")};
    Q_EMIT m_workspace->changed();
    QVERIFY(
        m_window->findChild<QWidget *>(QStringLiteral("brinvale.navigation-notice"))->isVisible());
    button("brinvale.collection-removal-undo")->click();
    QCOMPARE(m_workspace->calls, QStringList{"undoCollectionRemoval:" + removal.key.photoID});

    // The immersive review shows the end-of-review notice itself.
    m_window->controller()->enterImmersiveMode();
    QVERIFY(
        !m_window->findChild<QWidget *>(QStringLiteral("brinvale.navigation-notice"))->isVisible());
}

void MainWindowPreviewTest::missingPhotoShowsFailureAndKeysKeepWorking()
{
    auto *preview = m_window->findChild<LocalPhotoPreview *>();
    QVERIFY(preview);
    // Polled, because the placeholder shows only once the attempt to load the missing file has
    // failed.
    QTRY_VERIFY(preview->findChild<PhotoPreviewFailurePlaceholder *>()->isVisible());
    QTest::keyClick(m_window->windowHandle(), Qt::Key_Right);
    // The failed preview does not take the arrow key; it still reaches the workspace.
    QCOMPARE(m_workspace->calls, QStringList{"selectNextPhoto"});
}

QTEST_MAIN(MainWindowPreviewTest)
#include "tst_mainwindowpreview.moc"
