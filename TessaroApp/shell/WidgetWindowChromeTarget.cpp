#include "shell/WidgetWindowChromeTarget.h"

#include <QEvent>
#include <QToolBar>
#include <QWindowStateChangeEvent>

WidgetWindowChromeTarget::WidgetWindowChromeTarget(QWidget *window)
    : QObject(window), m_window(window)
{
    m_window->installEventFilter(this);
}

QList<QWidget *> WidgetWindowChromeTarget::toolbars() const
{
    QList<QWidget *> out;
    if (m_window) {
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
        chrome.toolbarVisible =
            std::any_of(bars.begin(), bars.end(), [](QWidget *bar) { return !bar->isHidden(); });
    }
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
    return m_window && m_window->isFullScreen();
}

bool WidgetWindowChromeTarget::setFullScreen(bool fullScreen)
{
    if (!m_window)
        return false;
    const bool before = m_window->isFullScreen();
    // Only the full-screen bit changes, so a maximized window comes back maximized.
    const Qt::WindowStates states = m_window->windowState();
    m_window->setWindowState(fullScreen ? states | Qt::WindowFullScreen
                                        : states & ~Qt::WindowFullScreen);
    if (fullScreen && !m_window->isVisible())
        m_window->show();
    return m_window->isFullScreen() != before;
}

bool WidgetWindowChromeTarget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::WindowStateChange) {
        const auto *change = static_cast<QWindowStateChangeEvent *>(event);
        const bool was = change->oldState().testFlag(Qt::WindowFullScreen);
        const bool is = m_window->isFullScreen();
        if (was != is)
            reportFullScreen(is);
    }
    return QObject::eventFilter(watched, event);
}
