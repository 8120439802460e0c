/*
 * Builds a real MainWindow over a FakeMainWindowWorkspace holding a two-photo group, and swaps the
 * controller's full-screen request scheduler for a queue, so each test chooses when the deferred
 * full-screen change runs. init makes a fresh settings file and window for every test, and cleanup
 * deletes the window before it drops the settings override and its folder. Tests act through key
 * clicks on the window handle or through the controller. They then check the immersive view, the
 * toolbar, the window's full-screen state and the calls the fake recorded.
 */
#include "FakeMainWindowWorkspace.h"
#include "platform/SettingsStore.h"
#include "review/FilmstripView.h"
#include "review/ImmersiveReviewView.h"
#include "shell/MainWindow.h"
#include "shell/MainWindowController.h"
#include "support/ReviewBuilders.h"

#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include <deque>

// The real main window entering and leaving the immersive review: the overlay,
// the chrome, native full screen (granted at once by the offscreen platform)
// and the keys that reach the review while it shows.
class MainWindowImmersiveTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void entersFullScreenAndEscapeLeaves();
    void leavingByTheWindowManagerClosesTheReview();
    void reviewKeysAndNoticesWhileImmersive();
    void languageChangeRebuildsTheOpenReview();

private:
    // Runs the oldest queued full-screen task, the one the controller would have run after its
    // delay. It fails when nothing was queued, so a test calling it also proves that a request was
    // made.
    void runFullScreenRequest()
    {
        QVERIFY(!m_requests.empty());
        auto task = std::move(m_requests.front());
        m_requests.pop_front();
        task();
    }
    // Null once the review is closed; the tests read a null here as "no immersive review".
    ImmersiveReviewView *immersive() const { return m_window->immersiveReview(); }
    QToolBar *toolbar() const { return m_window->findChild<QToolBar *>(); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SettingsStore::ScopedOverride> m_settings;
    FakeMainWindowWorkspace *m_workspace = nullptr;
    MainWindow *m_window = nullptr;
    // Full-screen tasks in the order the controller scheduled them; the delays it asked for are
    // dropped.
    std::deque<std::function<void()>> m_requests;
};

void MainWindowImmersiveTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_settings = std::make_unique<SettingsStore::ScopedOverride>(
        m_dir->filePath(QStringLiteral("settings.ini")));
    SettingsStore::open()->setValue(QStringLiteral("appLanguage"), QStringLiteral("english"));
    auto workspace = std::make_unique<FakeMainWindowWorkspace>();
    // Kept without ownership: the window owns the workspace once it is moved in, and the test
    // reaches into it through this pointer.
    m_workspace = workspace.get();
    m_workspace->photo = missingPhoto(QStringLiteral("a.jpg"));
    // A group of two with a.jpg current is what makes the HUD read "1 / 2 · a.jpg".
    m_workspace->group = AnalysisGroup{QStringLiteral("group_2"),
                                       {*m_workspace->photo, missingPhoto(QStringLiteral("b.jpg"))},
                                       std::nullopt,
                                       std::nullopt};
    m_workspace->photos = true;
    m_workspace->workspaceState = WorkspaceState::ready();
    m_window = new MainWindow(std::move(workspace), QStringLiteral("english"));
    // Only cleanup deletes the window; closing it never does.
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    // The member outlives each test, so tasks queued by a previous test are dropped here.
    m_requests.clear();
    m_window->controller()->setFullScreenRequestScheduler(
        [this](std::chrono::milliseconds, std::function<void()> task) {
            m_requests.push_back(std::move(task));
        });
    m_window->resize(1200, 760);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void MainWindowImmersiveTest::cleanup()
{
    delete m_window;
    m_window = nullptr;
    m_settings.reset();
    m_dir.reset();
}

void MainWindowImmersiveTest::entersFullScreenAndEscapeLeaves()
{
    QTest::keyClick(m_window->windowHandle(), Qt::Key_F);
    // The review covers the window at once; full screen waits for the request.
    QVERIFY(immersive() && immersive()->isVisible());
    // The overlay fills the window's rect before any full-screen change happens.
    QCOMPARE(immersive()->geometry(), m_window->rect());
    QVERIFY(toolbar()->isHidden());
    QVERIFY(!m_window->isFullScreen());
    QCOMPARE(immersive()->hud()->statusText(), QStringLiteral("1 / 2 · a.jpg"));

    runFullScreenRequest();
    QVERIFY(m_window->isFullScreen());
    // Polled, because the overlay follows the window's resize to full screen only once the
    // resulting events are handled.
    QTRY_COMPARE(immersive()->geometry(), m_window->rect());

    // Escape leaves both at once: no queued request has to run before the window is out of full
    // screen.
    QTest::keyClick(m_window->windowHandle(), Qt::Key_Escape);
    QVERIFY(!m_window->isFullScreen());
    QVERIFY(!immersive());
    QVERIFY(!toolbar()->isHidden());
    QCOMPARE(m_window->controller()->immersivePresentation(), ImmersivePresentationState{});

    // The HUD's exit button leaves as well, here within the wait.
    QTest::keyClick(m_window->windowHandle(), Qt::Key_F);
    QTest::mouseClick(
        immersive()->findChild<QToolButton *>(QStringLiteral("brinvale.immersive-exit")),
        Qt::LeftButton);
    QVERIFY(!immersive());
    // The enter request queued by F is still pending after the exit button closed the review;
    // running it now leaves the window out of full screen.
    runFullScreenRequest();
    QVERIFY(!m_window->isFullScreen());
}

void MainWindowImmersiveTest::leavingByTheWindowManagerClosesTheReview()
{
    m_window->controller()->enterImmersiveMode();
    runFullScreenRequest();
    QVERIFY(m_window->isFullScreen());

    // The window manager's own control takes the window out of full screen. Right after
    // entering, that is told from the window manager's way there once the window settles.
    m_window->setWindowState(m_window->windowState() & ~Qt::WindowFullScreen);
    QTRY_VERIFY(!immersive());
    QVERIFY(!toolbar()->isHidden());
    QVERIFY(!m_window->isFullScreen()); // and it stays out
    // Checked again after pending events are handled, so that a deferred step putting full screen
    // back would show up here.
    QCoreApplication::processEvents();
    QVERIFY(!m_window->isFullScreen());
}

void MainWindowImmersiveTest::reviewKeysAndNoticesWhileImmersive()
{
    m_window->controller()->enterImmersiveMode();
    QTest::keyClick(m_window->windowHandle(), Qt::Key_Right);
    QTest::keyClick(m_window->windowHandle(), Qt::Key_3);
    // Both keys reach the workspace while the overlay has focus, in the order pressed.
    QCOMPARE(m_workspace->calls, (QStringList{"selectNextPhoto", "setRating:3"}));

    m_workspace->photo = m_workspace->group->photos.at(1);
    m_workspace->notice =
        ReviewNavigationNotice{QStringLiteral("End of Review"), QStringLiteral("m")};
    Q_EMIT m_workspace->changed();
    // changed() alone refreshes the HUD: the fake now reports the group's second photo, so it
    // reads "2 / 2 · b.jpg".
    QCOMPARE(immersive()->hud()->statusText(), QStringLiteral("2 / 2 · b.jpg"));
    QCOMPARE(immersive()->values().navigationNotice, m_workspace->notice);

    // The group's filmstrip; a click selects through the window's photo binding.
    FilmstripView *strip = immersive()->filmstrip();
    QCOMPARE(strip->model()->rowCount(), 2);
    m_workspace->calls.clear();
    QTest::mouseClick(strip->viewport(), Qt::LeftButton, {},
                      strip->visualRect(strip->model()->index(0, 0)).center());
    // The path is the one missingPhoto gave a.jpg, passed on by the window's selectPhoto binding.
    QCOMPARE(m_workspace->calls, QStringList{"selectPhoto:/no/such/folder/a.jpg"});

    // A workspace with nothing left to review closes the review.
    m_workspace->photo.reset();
    m_workspace->setState(WorkspaceState::empty());
    QVERIFY(!immersive());
}

void MainWindowImmersiveTest::languageChangeRebuildsTheOpenReview()
{
    m_window->controller()->enterImmersiveMode();
    runFullScreenRequest();
    // A QPointer, so the comparison below still works if the old view has been deleted.
    const QPointer<ImmersiveReviewView> before = immersive();
    SettingsStore::open()->setValue(QStringLiteral("appLanguage"),
                                    QStringLiteral("simplifiedChinese"));
    m_window->setLocalizationRevision(QStringLiteral("simplifiedChinese"));
    // The setting is written first and the revision then applied, and the open review comes back
    // as a new view object.
    QVERIFY(immersive() && immersive() != before.data());
    QVERIFY(immersive()->isVisible());
    // Both presentation flags survive the rebuild, and the window stays in full screen.
    QCOMPARE(m_window->controller()->immersivePresentation(),
             (ImmersivePresentationState{true, true}));
    QVERIFY(m_window->isFullScreen());
    QTest::keyClick(m_window->windowHandle(), Qt::Key_Escape);
    QVERIFY(!immersive());
}

QTEST_MAIN(MainWindowImmersiveTest)
#include "tst_mainwindowimmersive.moc"
