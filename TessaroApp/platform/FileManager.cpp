/*
 * Asks the file manager over the session bus to show one file, and falls back to opening its
 * folder with the desktop's default handler when there is no bus or the call returns an error; the
 * call is asynchronous, so showItem() returns at once.
 */
#include "platform/FileManager.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace FileManager {

void showItem(const QString &filePath)
{
    const QString folder = QFileInfo(filePath).absolutePath();
    // The fallback opens the folder only if it exists.
    auto openFolder = [folder] {
        if (QFileInfo(folder).isDir())
            QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    };
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolder();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(filePath).toString()} << QString();
    // The watcher has no parent and deletes itself once the reply is in.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [openFolder](QDBusPendingCallWatcher *finished) {
                         if (QDBusPendingReply<>(*finished).isError())
                             openFolder();
                         finished->deleteLater();
                     });
}

} // namespace FileManager
