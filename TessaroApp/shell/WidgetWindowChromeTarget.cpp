/*
 * Gives the chrome bridge control of a top-level widget's toolbars, background and full-screen
 * state. setFullScreen changes only the full-screen bit and starts a settle timer; an event filter
 * watches WindowStateChange, and while a request is on its way, reports that contradict it are
 * held back until the window manager confirms or the timer settles. report passes only real
 * changes to reportFullScreen.
 */
#include "shell/WidgetWindowChromeTarget.h"

#include <QEvent>
#include <QToolBar>

// m_reported starts from the window's present state, so a state it already has is never reported.
WidgetWindowChromeTarget::WidgetWindowChromeTarget(QWidget *window, int settleMilliseconds)
    : QObject(window), m_window(window), m_reported(window->isFullScreen())
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(settleMilliseconds);
    connect(&m_settle, &QTimer::timeout, this, &WidgetWindowChromeTarget::settled);
    m_window->installEventFilter(this);
}

QList<QWidget *> WidgetWindowChromeTarget::toolbars() const
{
    QList<QWidget *> out;
    if (m_window) {
        // Only direct child toolbars count; a null window gives an empty list.
        for (QToolBar *toolbar : m_window->findChildren<QToolBar *>(Qt::FindDirectChildrenOnly))
            out << toolbar;
    }
    return out;
}

WindowChrome WidgetWindowChromeTarget::chrome() const
{
    WindowChrome chrome;
    if (!m_window)
        return chrome;
    const QList<QWidget *> bars = toolbars();
    if (!bars.isEmpty()) {
        // When there are no toolbars toolbarVisible keeps its default; otherwise a single toolbar
        // not hidden is enough.
        chrome.toolbarVisible =
            std::any_of(bars.begin(), bars.end(), [](QWidget *bar) { return !bar->isHidden(); });
    }
    // A background is reported only when a palette was set on the window itself.
    if (m_window->testAttribute(Qt::WA_SetPalette))
        chrome.background = m_window->palette().color(QPalette::Window);
    return chrome;
}

void WidgetWindowChromeTarget::setToolbarVisible(bool visible)
{
    for (QWidget *bar : toolbars())
        bar->setVisible(visible);
}

void WidgetWindowChromeTarget::setBackground(const std::optional<QColor> &color)
{
    if (!m_window)
        return;
    if (!color) {
        m_window->setPalette(QPalette()); // back to the application's palette
        return;
    }
    QPalette palette = m_window->palette();
    palette.setColor(QPalette::Window, *color);
    m_window->setPalette(palette);
}

bool WidgetWindowChromeTarget::isFullScreen() const
{
    return m_window && m_reported;
}

// Returns true only when the reported state changed during the call. Qt's own state change arrives
// during applyState and is reported at once; asking for the present state leaves m_reported as
// before, so the request is dropped and false is returned.
bool WidgetWindowChromeTarget::setFullScreen(bool fullScreen)
{
    if (!m_window)
        return false;
    const bool before = m_reported;
    m_wanted = fullScreen;
    m_settle.start();
    applyState(fullScreen);
    // A leave asked for while a contradicting report was held back finds the
    // window already there: its report is due now.
    if (m_window->isFullScreen() == fullScreen)
        report(fullScreen);
    if (m_reported == before) {
        m_wanted.reset();
        m_settle.stop();
        return false;
    }
    return true;
}

void WidgetWindowChromeTarget::applyState(bool fullScreen)
{
    // m_requesting makes Qt's immediate event count as an answer, so windowStateChanged reports it
    // rather than holding it back.
    m_requesting = true;
    // Only the full-screen bit changes, so a maximized window comes back maximized.
    const Qt::WindowStates states = m_window->windowState();
    m_window->setWindowState(fullScreen ? states | Qt::WindowFullScreen
                                        : states & ~Qt::WindowFullScreen);
    if (fullScreen && !m_window->isVisible())
        m_window->show();
    m_requesting = false;
}

bool WidgetWindowChromeTarget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::WindowStateChange)
        windowStateChanged();
    return QObject::eventFilter(watched, event);
}

void WidgetWindowChromeTarget::windowStateChanged()
{
    const bool isFullScreen = m_window->isFullScreen();
    // Outside a request, or during our own call, every state change is reported.
    if (m_wanted && !m_requesting) {
        if (isFullScreen == *m_wanted) {
            // The window manager got there.
            m_wanted.reset();
            m_settle.stop();
        } else {
            // On its way, not a departure. A leave that was asked for while the
            // window manager was still entering is asked again once it has entered.
            if (!*m_wanted) {
                // Deferred to after this event, and checked again: the window still exists, a
                // leave is still wanted and the window is still full screen.
                QTimer::singleShot(0, this, [this] {
                    if (m_window && m_wanted == false && m_window->isFullScreen())
                        applyState(false);
                });
            }
            return;
        }
    }
    report(isFullScreen);
}

// The settle time ends the request whatever the window manager did, and the window's real state is
// reported.
void WidgetWindowChromeTarget::settled()
{
    m_wanted.reset();
    if (m_window)
        report(m_window->isFullScreen());
}

void WidgetWindowChromeTarget::report(bool fullScreen)
{
    // Repeated states are dropped, so reportFullScreen sees only changes.
    if (fullScreen == m_reported)
        return;
    m_reported = fullScreen;
    reportFullScreen(fullScreen);
}
