#pragma once

#include "review/ImmersivePresentationController.h"

#include <QColor>

#include <functional>
#include <optional>

// The parts of a window's chrome that the immersive review hides.
struct WindowChrome
{
    // None when the window has no toolbar.
    std::optional<bool> toolbarVisible;
    // None when the window draws its default background.
    std::optional<QColor> background;
};

// The window the chrome bridge works on. The real one wraps the main window;
// tests replace it with a fake whose window manager can refuse or delay.
class WindowChromeTarget
{
public:
    using FullScreenHandler = std::function<void(bool isFullScreen)>;

    virtual ~WindowChromeTarget() = default;

    virtual WindowChrome chrome() const = 0;
    // Does nothing on a window without a toolbar.
    virtual void setToolbarVisible(bool visible) = 0;
    virtual void setBackground(const std::optional<QColor> &color) = 0;

    virtual bool isFullScreen() const = 0;
    // Asks for native full screen or for leaving it. True when the window's
    // state is changing: its report comes through the handler (possibly during
    // this call). False when nothing changes, so no report will come.
    virtual bool setFullScreen(bool fullScreen) = 0;

    // Where the window reports each change of its full-screen state.
    void setFullScreenHandler(FullScreenHandler handler) { m_handler = std::move(handler); }

protected:
    void reportFullScreen(bool isFullScreen)
    {
        if (m_handler)
            m_handler(isFullScreen);
    }

private:
    FullScreenHandler m_handler;
};

// Hides the window chrome while the immersive review shows, moves the window
// into and out of native full screen on request, and reports when the window
// has left full screen. Each request changes the window at most once. A leave
// request always ends in exactly one exit report, at once when the window is
// not in full screen or its window manager changes nothing, so that leaving the
// immersive review never waits for a report that cannot come.
class WindowChromeModeBridge : public ImmersiveWindowDriver
{
public:
    WindowChromeModeBridge() = default;
    // Restores the chrome of the window it is in.
    ~WindowChromeModeBridge() override;
    WindowChromeModeBridge(const WindowChromeModeBridge &) = delete;
    WindowChromeModeBridge &operator=(const WindowChromeModeBridge &) = delete;

    // The window to work on (none: no window, every operation does nothing).
    // Moving to a window observes it and applies the current mode there; the
    // chrome captured from the first window is kept.
    void setTarget(WindowChromeTarget *target);

    void setOnDidExitFullScreen(std::function<void()> handler);
    void setHidesChrome(bool hidesChrome);
    void setFullScreenRequest(std::optional<bool> request);
    // Both values at once; the request goes first, so that answering an exit
    // report (overlay hidden, no request) keeps the window out of full screen.
    void update(bool hidesChrome, std::optional<bool> request);
    // The immersive review's state: chrome hidden while it shows, its request.
    void present(const ImmersivePresentationState &state) override
    {
        update(state.showsContent, state.nativeFullScreenRequest);
    }

    bool hidesChrome() const { return m_hidesChrome; }
    std::optional<bool> fullScreenRequest() const { return m_request; }

    // Stops observing the window and restores its chrome.
    void dismantle();

private:
    void capture();
    void applyChrome();
    void restoreChrome();
    void synchronizeFullScreen();
    void windowReported(bool isFullScreen);
    void reportExit();

    WindowChromeTarget *m_target = nullptr;
    std::function<void()> m_onDidExitFullScreen;
    bool m_hidesChrome = false;
    std::optional<bool> m_request;

    // The window's own chrome before it was first changed; each filled once.
    std::optional<bool> m_originalToolbarVisible;
    bool m_backgroundCaptured = false;
    std::optional<QColor> m_originalBackground;

    bool m_requestServed = false; // the window was asked once for the current request
    bool m_transitionUnderway = false;
    bool m_exitOwed = false; // a leave request still waits for its exit report
};
