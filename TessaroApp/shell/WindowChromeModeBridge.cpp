/*
 * Keeps one window's chrome and full-screen state in step with a hide flag and an optional
 * full-screen request. The setters store their values and then call applyChrome or
 * synchronizeFullScreen. The window's handler calls windowReported, which clears the in-flight
 * flags and then either synchronizes again or sends the exit report. The toolbar and background
 * are captured before the first change and written back by restoreChrome, both when chrome is
 * shown again and on dismantle.
 */
#include "shell/WindowChromeModeBridge.h"

WindowChromeModeBridge::~WindowChromeModeBridge()
{
    dismantle();
}

void WindowChromeModeBridge::setTarget(WindowChromeTarget *target)
{
    if (m_target == target)
        return;
    // The old window stops reporting here, so a late report from it cannot reach this bridge.
    if (m_target)
        m_target->setFullScreenHandler({});
    m_target = target;
    // A transition on the old window will never be reported here, so leaving this set would block
    // every later request.
    m_transitionUnderway = false;
    if (!m_target)
        return;
    m_target->setFullScreenHandler([this](bool isFullScreen) { windowReported(isFullScreen); });
    applyChrome();
}

void WindowChromeModeBridge::setOnDidExitFullScreen(std::function<void()> handler)
{
    m_onDidExitFullScreen = std::move(handler);
}

void WindowChromeModeBridge::setHidesChrome(bool hidesChrome)
{
    if (m_hidesChrome == hidesChrome)
        return;
    m_hidesChrome = hidesChrome;
    applyChrome();
}

void WindowChromeModeBridge::setFullScreenRequest(std::optional<bool> request)
{
    if (m_request == request)
        return;
    m_request = request;
    m_requestServed = false;
    // Only an explicit leave request (false) owes an exit report; true or no request owes none.
    m_exitOwed = request == false;
    synchronizeFullScreen();
}

void WindowChromeModeBridge::update(bool hidesChrome, std::optional<bool> request)
{
    setFullScreenRequest(request);
    setHidesChrome(hidesChrome);
}

void WindowChromeModeBridge::dismantle()
{
    if (!m_target)
        return;
    m_target->setFullScreenHandler({});
    restoreChrome();
    m_target = nullptr;
}

void WindowChromeModeBridge::capture()
{
    const WindowChrome chrome = m_target->chrome();
    // A window without a toolbar is asked again next time.
    if (!m_originalToolbarVisible)
        m_originalToolbarVisible = chrome.toolbarVisible;
    if (!m_backgroundCaptured) {
        m_backgroundCaptured = true;
        m_originalBackground = chrome.background;
    }
}

void WindowChromeModeBridge::applyChrome()
{
    if (!m_target)
        return;
    capture();
    if (m_hidesChrome) {
        m_target->setToolbarVisible(false);
        m_target->setBackground(QColor(Qt::black));
    } else {
        restoreChrome();
    }
    synchronizeFullScreen();
}

void WindowChromeModeBridge::restoreChrome()
{
    if (!m_target)
        return;
    m_target->setToolbarVisible(m_originalToolbarVisible.value_or(true));
    if (m_backgroundCaptured)
        m_target->setBackground(m_originalBackground);
}

void WindowChromeModeBridge::synchronizeFullScreen()
{
    if (!m_target || !m_request || m_transitionUnderway)
        return; // a change under way re-synchronizes when it is reported
    const bool wanted = *m_request;
    if (m_target->isFullScreen() == wanted) {
        if (m_exitOwed)
            reportExit(); // nothing to leave: say so now
        return;
    }
    // After one attempt, a refused or still-pending request is not repeated until the request
    // changes or the window reports.
    if (m_requestServed)
        return;
    m_requestServed = true;
    m_transitionUnderway = true;
    // The call may report synchronously, and that report may move the bridge, so the old target is
    // kept for the comparison below.
    WindowChromeTarget *target = m_target;
    const bool changing = target->setFullScreen(wanted);
    if (target != m_target)
        return; // the report moved the bridge elsewhere
    if (!changing) {
        m_transitionUnderway = false;
        if (m_exitOwed)
            reportExit(); // the window manager changed nothing
    }
}

void WindowChromeModeBridge::windowReported(bool isFullScreen)
{
    m_transitionUnderway = false;
    // A report ends the current attempt, so the same request may ask the window again if its state
    // differs.
    m_requestServed = false;
    if (isFullScreen) {
        // A leave request that came while entering takes effect now.
        synchronizeFullScreen();
        return;
    }
    reportExit();
}

void WindowChromeModeBridge::reportExit()
{
    m_exitOwed = false;
    if (m_onDidExitFullScreen) {
        // A copy is called, so the handler may replace m_onDidExitFullScreen while it runs.
        const std::function<void()> handler = m_onDidExitFullScreen;
        handler();
    }
}
