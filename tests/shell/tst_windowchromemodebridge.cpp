#include "shell/WidgetWindowChromeTarget.h"
#include "shell/WindowChromeModeBridge.h"

#include <QMainWindow>
#include <QToolBar>
#include <QtTest>

#include <deque>

namespace {

// A window whose window manager obeys at once, refuses, or answers later.
class FakeWindow : public WindowChromeTarget
{
public:
    enum class Manager
    {
        obeys,
        refuses,
        answersLater
    };

    Manager manager = Manager::obeys;
    bool fullScreen = false;
    WindowChrome current{true, std::nullopt};
    int enterCalls = 0;
    int leaveCalls = 0;
    std::optional<bool> pending;

    WindowChrome chrome() const override { return current; }
    void setToolbarVisible(bool visible) override
    {
        if (current.toolbarVisible)
            current.toolbarVisible = visible;
    }
    void setBackground(const std::optional<QColor> &color) override { current.background = color; }
    bool isFullScreen() const override { return fullScreen; }
    bool setFullScreen(bool on) override
    {
        ++(on ? enterCalls : leaveCalls);
        switch (manager) {
        case Manager::obeys:
            fullScreen = on;
            reportFullScreen(on);
            return true;
        case Manager::refuses:
            return false;
        case Manager::answersLater:
            pending = on;
            return true;
        }
        return false;
    }
    // The window manager finishes the change asked for, or changes its mind.
    void answer(bool on)
    {
        pending.reset();
        fullScreen = on;
        reportFullScreen(on);
    }
    // The user leaves full screen with the window manager's own control.
    void userLeaves() { answer(false); }
};

// The main window's side of the handshake: the exit report hides the overlay
// and drops the request in one update.
struct Immersive
{
    WindowChromeModeBridge bridge;
    int exitReports = 0;

    explicit Immersive(WindowChromeTarget *window)
    {
        bridge.setOnDidExitFullScreen([this] {
            ++exitReports;
            bridge.update(false, std::nullopt);
        });
        bridge.setTarget(window);
    }
    void enter()
    {
        bridge.update(true, std::nullopt);
        bridge.update(true, true); // 50 ms later
    }
    void leave() { bridge.setFullScreenRequest(false); }
};

} // namespace

class TestWindowChromeModeBridge : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void entersAndLeavesOncePerRequest();
    void leaveIsReportedAtOnceWhenTheManagerChangesNothing_data();
    void leaveIsReportedAtOnceWhenTheManagerChangesNothing();
    void leaveWhileEnteringTakesEffectOnceEntered();
    void userLeavingFullScreenEndsTheReviewAndRestoresChrome();
    void chromeIsCapturedOnceAndRestored();
    void windowWithoutToolbar();
    void dismantlingRestoresTheChrome();
    void realWindowGoesFullScreenAndBack();
    void maximizedWindowOnItsWayToFullScreen_data();
    void maximizedWindowOnItsWayToFullScreen();
    void immersiveReviewInEveryOrder_data();
    void immersiveReviewInEveryOrder();
};

void TestWindowChromeModeBridge::entersAndLeavesOncePerRequest()
{
    FakeWindow window;
    Immersive immersive(&window);
    immersive.enter();
    immersive.bridge.setFullScreenRequest(true); // the same request again
    immersive.bridge.setHidesChrome(true);
    QCOMPARE(window.enterCalls, 1);
    QVERIFY(window.fullScreen);
    QCOMPARE(immersive.exitReports, 0);

    immersive.leave();
    QCOMPARE(window.leaveCalls, 1);
    QCOMPARE(immersive.exitReports, 1);
    QVERIFY(!window.fullScreen);
    QVERIFY(!immersive.bridge.hidesChrome());
    QCOMPARE(window.current.toolbarVisible, true);
    QCOMPARE(window.enterCalls, 1); // restoring the chrome did not re-enter
}

void TestWindowChromeModeBridge::leaveIsReportedAtOnceWhenTheManagerChangesNothing_data()
{
    QTest::addColumn<bool>("startsFullScreen");
    QTest::addColumn<int>("expectedLeaveCalls");
    // Entering was refused, so there is nothing to leave.
    QTest::newRow("never entered") << false << 0;
    // The window manager ignores the request to leave.
    QTest::newRow("leave ignored") << true << 1;
}

void TestWindowChromeModeBridge::leaveIsReportedAtOnceWhenTheManagerChangesNothing()
{
    QFETCH(bool, startsFullScreen);
    QFETCH(int, expectedLeaveCalls);
    FakeWindow window;
    window.manager = FakeWindow::Manager::refuses;
    window.fullScreen = startsFullScreen;
    Immersive immersive(&window);
    immersive.enter();
    immersive.bridge.setHidesChrome(false); // each change synchronizes full screen again
    immersive.bridge.setHidesChrome(true);
    QCOMPARE(window.enterCalls, startsFullScreen ? 0 : 1); // asked once, not nagged

    immersive.leave(); // Escape
    QCOMPARE(immersive.exitReports, 1);
    QCOMPARE(window.leaveCalls, expectedLeaveCalls);
    QVERIFY(!immersive.bridge.hidesChrome());
    QCOMPARE(immersive.bridge.fullScreenRequest(), std::nullopt);
}

void TestWindowChromeModeBridge::leaveWhileEnteringTakesEffectOnceEntered()
{
    FakeWindow window;
    window.manager = FakeWindow::Manager::answersLater;
    Immersive immersive(&window);
    immersive.enter();
    QCOMPARE(window.pending, true);

    immersive.leave(); // before the window has entered
    QCOMPARE(window.leaveCalls, 0);
    QCOMPARE(immersive.exitReports, 0); // the overlay waits

    window.answer(true); // entered: now leave
    QCOMPARE(window.leaveCalls, 1);
    QCOMPARE(window.pending, false);
    window.answer(false);
    QCOMPARE(immersive.exitReports, 1);
    QCOMPARE(window.enterCalls, 1);
    QVERIFY(!window.fullScreen);
}

void TestWindowChromeModeBridge::userLeavingFullScreenEndsTheReviewAndRestoresChrome()
{
    FakeWindow window;
    window.current.background = QColor(Qt::darkGray);
    Immersive immersive(&window);
    immersive.enter();
    QCOMPARE(window.current.background, QColor(Qt::black));
    QCOMPARE(window.current.toolbarVisible, false);

    window.userLeaves();
    QCOMPARE(immersive.exitReports, 1);
    QVERIFY(!window.fullScreen);
    QCOMPARE(window.enterCalls, 1); // not pulled back into full screen
    QCOMPARE(window.current.background, QColor(Qt::darkGray));
    QCOMPARE(window.current.toolbarVisible, true);
}

void TestWindowChromeModeBridge::chromeIsCapturedOnceAndRestored()
{
    FakeWindow window;
    window.current = {false, QColor(Qt::blue)}; // a hidden toolbar stays hidden
    WindowChromeModeBridge bridge;
    bridge.setTarget(&window);
    bridge.setHidesChrome(true);
    QCOMPARE(window.current.background, QColor(Qt::black));
    bridge.setHidesChrome(false);
    QCOMPARE(window.current.toolbarVisible, false);
    QCOMPARE(window.current.background, QColor(Qt::blue));

    // Later changes to the window do not overwrite what was captured first.
    window.current = {true, QColor(Qt::red)};
    bridge.setHidesChrome(true);
    bridge.setHidesChrome(false);
    QCOMPARE(window.current.toolbarVisible, false);
    QCOMPARE(window.current.background, QColor(Qt::blue));
}

void TestWindowChromeModeBridge::windowWithoutToolbar()
{
    FakeWindow window;
    window.current = {std::nullopt, std::nullopt};
    WindowChromeModeBridge bridge;
    bridge.setTarget(&window);
    bridge.setHidesChrome(true);
    QCOMPARE(window.current.toolbarVisible, std::nullopt);
    QCOMPARE(window.current.background, QColor(Qt::black));
    bridge.setHidesChrome(false);
    QCOMPARE(window.current.toolbarVisible, std::nullopt);
    QCOMPARE(window.current.background, std::nullopt); // the default background again
}

void TestWindowChromeModeBridge::dismantlingRestoresTheChrome()
{
    FakeWindow window;
    {
        WindowChromeModeBridge bridge;
        bridge.setTarget(&window);
        bridge.setHidesChrome(true);
        QCOMPARE(window.current.toolbarVisible, false);
    }
    QCOMPARE(window.current.toolbarVisible, true);
    QCOMPARE(window.current.background, std::nullopt);

    // Without a window nothing happens at all.
    WindowChromeModeBridge bridge;
    bridge.setHidesChrome(true);
    bridge.setFullScreenRequest(true);
    bridge.dismantle();
}

void TestWindowChromeModeBridge::realWindowGoesFullScreenAndBack()
{
    QMainWindow window;
    auto *toolbar = window.addToolBar(QStringLiteral("Main"));
    window.resize(400, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QColor background = window.palette().color(QPalette::Window);

    WidgetWindowChromeTarget target(&window);
    Immersive immersive(&target);
    immersive.enter();
    QVERIFY(window.isFullScreen());
    QVERIFY(toolbar->isHidden());
    QCOMPARE(window.palette().color(QPalette::Window), QColor(Qt::black));

    immersive.leave();
    QCOMPARE(immersive.exitReports, 1);
    QVERIFY(!window.isFullScreen());
    QVERIFY(!toolbar->isHidden());
    QVERIFY(!window.testAttribute(Qt::WA_SetPalette));
    QCOMPARE(window.palette().color(QPalette::Window), background);
}

// A maximized window on its way to full screen, as openbox moves it: the window
// manager first reports it maximized without full screen, then full screen.
// Steps: e enter, m the window manager reports maximized only, f it reports
// full screen, x exit (Escape), u the user leaves full screen with the window
// manager's own control once it is there.
void TestWindowChromeModeBridge::maximizedWindowOnItsWayToFullScreen_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<int>("exitReports");
    QTest::addColumn<bool>("fullScreen");
    QTest::newRow("passes through maximized") << "emf" << 0 << true;
    QTest::newRow("then leaves with Escape") << "emfx" << 1 << false;
    QTest::newRow("then the user leaves") << "emfu" << 1 << false;
    QTest::newRow("never gets there") << "em" << 1 << false;
    QTest::newRow("Escape on the way") << "emxf" << 1 << false;
}

void TestWindowChromeModeBridge::maximizedWindowOnItsWayToFullScreen()
{
    QFETCH(QString, steps);
    QFETCH(int, exitReports);
    QFETCH(bool, fullScreen);

    // The steps of a row must all come within one settle time; on a loaded
    // machine a single step can take a few hundred milliseconds, so the
    // settle time here is far longer than the window's own.
    constexpr int settle = 1000;
    QMainWindow window;
    window.addToolBar(QStringLiteral("Main"));
    window.showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    WidgetWindowChromeTarget target(&window, settle);
    Immersive immersive(&target);
    const auto manager = [&window](Qt::WindowStates states) {
        window.setWindowState(states);
    };
    for (const QChar step : steps) {
        switch (step.unicode()) {
        case 'e':
            immersive.enter();
            QVERIFY(window.isFullScreen());
            break;
        case 'm':
            manager(Qt::WindowMaximized);
            break;
        case 'f':
            manager(Qt::WindowMaximized | Qt::WindowFullScreen);
            break;
        case 'x':
            immersive.leave();
            break;
        case 'u':
            QTest::qWait(settle * 2);
            manager(Qt::WindowMaximized);
            break;
        }
        // The platform's own echo of each change arrives before the next step.
        QCoreApplication::processEvents();
    }
    // Longer than the settle time: a report held back on the way is not a late departure.
    QTest::qWait(settle * 2);
    QCOMPARE(immersive.exitReports, exitReports);
    QCOMPARE(immersive.bridge.hidesChrome(), exitReports == 0);
    QCOMPARE(window.isFullScreen(), fullScreen);
    QVERIFY(window.isMaximized());
}

// The immersive review's state machine driving the bridge. Steps: e enter,
// t the oldest waiting full-screen request runs, x exit (Escape), a the window
// manager finishes what was asked, u the user leaves full screen with the
// window manager's own control.
void TestWindowChromeModeBridge::immersiveReviewInEveryOrder_data()
{
    QTest::addColumn<int>("manager");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<bool>("showsContent");
    QTest::addColumn<int>("enterCalls");
    QTest::addColumn<int>("leaveCalls");

    const int obeys = int(FakeWindow::Manager::obeys);
    QTest::newRow("enter and leave") << obeys << "etx" << false << 1 << 1;
    QTest::newRow("exit within the wait asks nothing") << obeys << "ext" << false << 0 << 0;
    // Answering the exit report restores the chrome; that must not re-enter.
    QTest::newRow("user leaves by the window manager") << obeys << "etu" << false << 1 << 0;
    QTest::newRow("refused full screen: Escape closes at once")
        << int(FakeWindow::Manager::refuses) << "etx" << false << 1 << 0;
    QTest::newRow("leave while entering waits for the window")
        << int(FakeWindow::Manager::answersLater) << "etxa" << true << 1 << 1;
    QTest::newRow("leave while entering, window entered then left")
        << int(FakeWindow::Manager::answersLater) << "etxaa" << false << 1 << 1;
    // Each enter's request belongs to that enter: the first one, running
    // after the second enter and its exit, asks for nothing.
    QTest::newRow("request of an earlier enter after leaving")
        << obeys << "exetxt" << false << 0 << 0;
}

void TestWindowChromeModeBridge::immersiveReviewInEveryOrder()
{
    QFETCH(int, manager);
    QFETCH(QString, steps);
    QFETCH(bool, showsContent);
    QFETCH(int, enterCalls);
    QFETCH(int, leaveCalls);

    FakeWindow window;
    window.manager = FakeWindow::Manager(manager);
    std::deque<std::function<void()>> requests;
    ImmersivePresentationController controller(
        [&](std::chrono::milliseconds, std::function<void()> task) {
            requests.push_back(std::move(task));
        });
    WindowChromeModeBridge bridge;
    bridge.setTarget(&window);
    bridge.setOnDidExitFullScreen([&] { controller.windowDidExitFullScreen(); });
    controller.setDriver(&bridge);

    for (const QChar step : steps) {
        switch (step.unicode()) {
        case 'e':
            controller.enter();
            break;
        case 't':
            QVERIFY(!requests.empty());
            requests.front()();
            requests.pop_front();
            break;
        case 'x':
            controller.exit();
            break;
        case 'a':
            QVERIFY(window.pending);
            window.answer(*window.pending);
            break;
        case 'u':
            window.userLeaves();
            break;
        }
    }
    QCOMPARE(controller.showsContent(), showsContent);
    QCOMPARE(window.enterCalls, enterCalls);
    QCOMPARE(window.leaveCalls, leaveCalls);
    if (!showsContent) {
        QCOMPARE(controller.state(), ImmersivePresentationState{});
        QVERIFY(!window.fullScreen);
        QCOMPARE(window.current.toolbarVisible, true);
        QCOMPARE(window.current.background, std::nullopt);
    }
}

QTEST_MAIN(TestWindowChromeModeBridge)
#include "tst_windowchromemodebridge.moc"
