#include "review/ImmersivePresentationController.h"

ImmersivePresentationController::ImmersivePresentationController(Scheduler scheduler)
    : m_scheduler(std::move(scheduler))
{}

void ImmersivePresentationController::setDriver(ImmersiveWindowDriver *driver)
{
    m_driver = driver;
    if (m_driver)
        m_driver->present(m_state);
}

void ImmersivePresentationController::enter()
{
    const quint64 generation = ++m_generation;
    setState({true, std::nullopt});
    if (m_scheduler) {
        m_scheduler(fullScreenRequestDelay, [this, generation] { requestFullScreen(generation); });
    }
}

void ImmersivePresentationController::exit()
{
    ++m_generation;
    if (m_state.nativeFullScreenRequest == true) {
        // The review stays until the window reports that it has left full screen.
        setState({m_state.showsContent, false});
        return;
    }
    setState({});
}

void ImmersivePresentationController::windowDidExitFullScreen()
{
    ++m_generation;
    setState({});
}

void ImmersivePresentationController::requestFullScreen(quint64 generation)
{
    if (generation != m_generation || !m_state.showsContent)
        return;
    setState({true, true});
}

void ImmersivePresentationController::setState(ImmersivePresentationState state)
{
    if (state == m_state)
        return;
    m_state = state;
    // The driver may answer during the call (an exit with nothing to leave)
    // and then finish applying the state it was handed after the answer's
    // own: present again until the window has been handed the final state.
    if (m_driver) {
        ImmersivePresentationState presented;
        do {
            presented = m_state;
            m_driver->present(presented);
        } while (m_state != presented);
    }
    if (m_onChanged)
        m_onChanged();
}
