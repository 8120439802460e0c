#include "platform/WindowDestroyedWatcher.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QWindow>

WindowDestroyedWatcher::WindowDestroyedWatcher(QObject *parent) : QObject(parent)
{
    QCoreApplication::instance()->installNativeEventFilter(this);
}

WindowDestroyedWatcher::~WindowDestroyedWatcher()
{
    if (QCoreApplication *application = QCoreApplication::instance())
        application->removeNativeEventFilter(this);
}

bool WindowDestroyedWatcher::nativeEventFilter(const QByteArray &eventType, void *message,
                                               qintptr *)
{
    if (eventType != "xcb_generic_event_t" || !message)
        return false;
    const auto *event = static_cast<const DestroyNotify *>(message);
    // The top bit marks an event another client sent: a DestroyNotify only the server sends
    // tells of a window really gone.
    if (event->responseType != destroyNotifyType)
        return false;
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        // Only windows that have a native one: winId() would make one for the others.
        if (!window->handle() || window->winId() != WId(event->window))
            continue;
        // The window is closed from the event loop, not inside Qt's own event handling.
        QMetaObject::invokeMethod(
            this,
            [this, target = QPointer<QWindow>(window)] {
                if (target)
                    Q_EMIT destroyedFromOutside(target);
            },
            Qt::QueuedConnection);
        break;
    }
    // Qt goes on as before: it had nothing to do with the event.
    return false;
}
