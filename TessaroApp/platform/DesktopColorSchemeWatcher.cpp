/*
 * Subscribes to the portal's SettingChanged signal through an old-style slot string, whose
 * argument list must match the D-Bus signal's, and re-emits only colour-scheme changes. Without a
 * session bus the constructor returns before connecting, so nothing ever fires.
 */
#include "platform/DesktopColorSchemeWatcher.h"

#include <QDBusConnection>
#include <QDBusVariant>

DesktopColorSchemeWatcher::DesktopColorSchemeWatcher(QObject *parent) : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    bus.connect(QStringLiteral("org.freedesktop.portal.Desktop"),
                QStringLiteral("/org/freedesktop/portal/desktop"),
                QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("SettingChanged"),
                this, SLOT(settingChanged(QString, QString, QDBusVariant)));
}

void DesktopColorSchemeWatcher::settingChanged(const QString &group, const QString &key,
                                               const QDBusVariant &)
{
    if (group == QLatin1String("org.freedesktop.appearance") &&
        key == QLatin1String("color-scheme"))
        Q_EMIT colorSchemeChanged();
}
