#pragma once

#include <QtGlobal>

#include <chrono>
#include <functional>
#include <optional>

// Whether the immersive review covers the window, and what it asks of native
// full screen: none, enter (true) or leave (false).
struct ImmersivePresentationState
{
    bool showsContent = false;
    std::optional<bool> nativeFullScreenRequest;
    bool operator==(const ImmersivePresentationState &) const = default;
};

// The window the immersive review runs in: it hides its chrome while the
// review shows and moves into and out of native full screen on request.
class ImmersiveWindowDriver
{
public:
    virtual ~ImmersiveWindowDriver() = default;

    // Makes the window follow `state`. The full-screen request is applied
    // before the chrome: a window the user has just taken out of full screen
    // must not be pulled back in by the chrome change that answers it. A leave
    // request that has nothing to leave, or that the window manager ignores,
    // reports the exit at once (possibly during this call), so leaving never
    // waits for a report that cannot come.
    virtual void present(const ImmersivePresentationState &state) = 0;
};

// The immersive review's handshake with the window. Entering shows the review
// at once and asks for native full screen a moment later, so the window has
// drawn the review before it starts to move; leaving asks the window to leave
// full screen and keeps the review until the window says it has left. Every
// enter, exit and exit report starts a new generation, and a delayed request
// runs only in the generation that scheduled it: a request left over from an
// earlier enter never takes effect after the user asked to leave.
class ImmersivePresentationController
{
public:
    using Scheduler =
        std::function<void(std::chrono::milliseconds delay, std::function<void()> task)>;

    static constexpr std::chrono::milliseconds fullScreenRequestDelay{50};

    // `scheduler` runs a task on the main thread after a delay; without one
    // full screen is never asked for.
    explicit ImmersivePresentationController(Scheduler scheduler = {});
    void setScheduler(Scheduler scheduler) { m_scheduler = std::move(scheduler); }

    // The window (none: the state changes without one). Each change is presented to it.
    void setDriver(ImmersiveWindowDriver *driver);
    // Called after every change of the state.
    void setOnChanged(std::function<void()> onChanged) { m_onChanged = std::move(onChanged); }

    const ImmersivePresentationState &state() const { return m_state; }
    bool showsContent() const { return m_state.showsContent; }

    void enter();
    void exit();
    // The window has left native full screen, for whatever reason.
    void windowDidExitFullScreen();

private:
    void requestFullScreen(quint64 generation);
    void setState(ImmersivePresentationState state);

    Scheduler m_scheduler;
    ImmersiveWindowDriver *m_driver = nullptr;
    std::function<void()> m_onChanged;
    ImmersivePresentationState m_state;
    quint64 m_generation = 0;
};
