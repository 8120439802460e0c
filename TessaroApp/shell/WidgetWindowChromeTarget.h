#pragma once

#include "shell/WindowChromeModeBridge.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

// The chrome bridge's window: a top-level widget (normally the QMainWindow).
// Full screen is the window's full-screen state; Qt applies it at once and
// announces it with a WindowStateChange event, which is reported here. A
// window manager that refuses or leaves later shows up as a later change.
class WidgetWindowChromeTarget : public QObject, public WindowChromeTarget
{
    Q_OBJECT
public:
    explicit WidgetWindowChromeTarget(QWidget *window);

    WindowChrome chrome() const override;
    void setToolbarVisible(bool visible) override;
    void setBackground(const std::optional<QColor> &color) override;
    bool isFullScreen() const override;
    bool setFullScreen(bool fullScreen) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<QWidget *> toolbars() const;

    QPointer<QWidget> m_window;
};
