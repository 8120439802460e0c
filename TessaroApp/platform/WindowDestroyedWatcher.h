#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

class QWindow;

// Tells when the display server destroyed one of the application's windows without asking it
// to close: another program (xkill -id, a script, a crashing window manager) removed the X window
// itself. Qt takes no notice of that: the widget stays "visible" on no screen, so nothing would
// ever close it and the application would run on with no window. The X server still sends the
// window's owner a DestroyNotify, which this filter sees before Qt drops it.
//
// One per application, created on the main thread after the application object.
class WindowDestroyedWatcher final : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    explicit WindowDestroyedWatcher(QObject *parent = nullptr);
    ~WindowDestroyedWatcher() override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

    // The X protocol's DestroyNotify event as the xcb platform hands it to native event filters
    // (xcb_destroy_notify_event_t: its layout is fixed by the protocol).
    struct DestroyNotify
    {
        quint8 responseType = destroyNotifyType;
        quint8 pad0 = 0;
        quint16 sequence = 0;
        quint32 event = 0;
        quint32 window = 0;
        quint8 pad1[20] = {};
    };
    static constexpr quint8 destroyNotifyType = 17;

Q_SIGNALS:
    // `window`'s native window is gone; emitted once the event is handled, from the event loop.
    void destroyedFromOutside(QWindow *window);
};
