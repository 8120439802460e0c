/*
 * Shows a file through the FileManager1 ShowItems call on the session bus, and falls back to
 * opening its folder when the bus is down or the call fails; the path is made absolute first, so
 * the URL sent and the fallback folder agree.
 */
#include "platform/FileManagerReveal.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace FileManagerReveal {

void showItem(const QString &path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const auto openContainingFolder = [absolute] {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(absolute).absolutePath()));
    };
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // The second argument, left empty, is the startup id that the call takes.
    call << QStringList{QUrl::fromLocalFile(absolute).toString()} << QString();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openContainingFolder();
        return;
    }
    // Parenting to the application frees the watcher at exit even if no reply ever comes;
    // otherwise it deletes itself after the reply.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [watcher, openContainingFolder] {
                         if (watcher->isError())
                             openContainingFolder();
                         watcher->deleteLater();
                     });
}

} // namespace FileManagerReveal
