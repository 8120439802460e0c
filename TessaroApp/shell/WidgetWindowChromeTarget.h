#pragma once

#include "shell/WindowChromeModeBridge.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>

// The chrome bridge's window: a top-level widget (normally the QMainWindow).
// Full screen is the window's full-screen state; Qt applies it at once and
// announces it with a WindowStateChange event, which is reported here. A
// window manager that refuses or leaves later shows up as a later change.
//
// A window manager may pass through other states on its way to the one asked
// for: openbox takes a maximized window out of maximized and reports "not full
// screen" before it reports full screen. So while a request of ours is on its
// way, a report that contradicts it is held back instead of being taken for the
// user leaving; the request stays on its way until the window manager reports
// the state asked for or the settle time has passed, and then the window's
// state is reported as it is.
class WidgetWindowChromeTarget : public QObject, public WindowChromeTarget
{
    Q_OBJECT
public:
    explicit WidgetWindowChromeTarget(QWidget *window, int settleMilliseconds = 1000);

    WindowChrome chrome() const override;
    void setToolbarVisible(bool visible) override;
    void setBackground(const std::optional<QColor> &color) override;
    // The state last reported: a contradicting report held back does not count.
    bool isFullScreen() const override;
    bool setFullScreen(bool fullScreen) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<QWidget *> toolbars() const;
    void applyState(bool fullScreen);
    void windowStateChanged();
    void settled();
    void report(bool fullScreen);

    QPointer<QWidget> m_window;
    QTimer m_settle;
    bool m_reported = false;
    // The state asked for while the request is on its way.
    std::optional<bool> m_wanted;
    // Qt's own answer to a request comes during the call; only the window
    // manager's later reports end the way.
    bool m_requesting = false;
};
