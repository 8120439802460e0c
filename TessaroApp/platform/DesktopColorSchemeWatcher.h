#pragma once

#include <QObject>

class QDBusVariant;

// Tells when the desktop switches between its light and dark colour schemes
// (the settings portal's SettingChanged signal for "org.freedesktop.appearance"
// / "color-scheme"), so that "Follow System" can follow a desktop that turns
// dark at night. Without a session bus or portal it stays silent.
class DesktopColorSchemeWatcher : public QObject
{
    Q_OBJECT
public:
    explicit DesktopColorSchemeWatcher(QObject *parent = nullptr);

public Q_SLOTS:
    // The portal's signal; any setting but the colour scheme is ignored.
    void settingChanged(const QString &group, const QString &key, const QDBusVariant &value);

Q_SIGNALS:
    void colorSchemeChanged();
};
