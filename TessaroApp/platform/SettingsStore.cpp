#include "platform/SettingsStore.h"

#include <QMutex>
#include <QMutexLocker>

namespace SettingsStore {

namespace {

QMutex &overrideMutex()
{
    static QMutex mutex;
    return mutex;
}

// Empty: the user's own store.
QString &overridePath()
{
    static QString path;
    return path;
}

QString currentPath()
{
    QMutexLocker lock(&overrideMutex());
    return overridePath();
}

std::unique_ptr<QSettings> openAt(const QString &path)
{
    if (path.isEmpty())
        return std::make_unique<QSettings>(QStringLiteral("Brinvale"), QStringLiteral("Brinvale"));
    return std::make_unique<QSettings>(path, QSettings::IniFormat);
}

// This thread's handle, reopened whenever an override starts or ends.
QSettings &threadHandle()
{
    thread_local std::unique_ptr<QSettings> handle;
    thread_local QString handlePath;
    const QString path = currentPath();
    if (!handle || path != handlePath) {
        handle = openAt(path);
        handlePath = path;
    }
    return *handle;
}

} // namespace

std::unique_ptr<QSettings> open()
{
    return openAt(currentPath());
}

QString location()
{
    return currentPath();
}

std::unique_ptr<QSettings> open(const QString &location)
{
    return openAt(location);
}

QVariant value(const QString &key, const QVariant &defaultValue)
{
    return threadHandle().value(key, defaultValue);
}

bool contains(const QString &key)
{
    return threadHandle().contains(key);
}

ScopedOverride::ScopedOverride(const QString &iniPath)
{
    QMutexLocker lock(&overrideMutex());
    m_previous = overridePath();
    overridePath() = iniPath;
}

ScopedOverride::~ScopedOverride()
{
    QMutexLocker lock(&overrideMutex());
    overridePath() = m_previous;
}

} // namespace SettingsStore
