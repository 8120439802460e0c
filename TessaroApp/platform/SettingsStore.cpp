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

} // namespace

std::unique_ptr<QSettings> open()
{
    QString path;
    {
        QMutexLocker lock(&overrideMutex());
        path = overridePath();
    }
    if (path.isEmpty())
        return std::make_unique<QSettings>(QStringLiteral("Brinvale"), QStringLiteral("Brinvale"));
    return std::make_unique<QSettings>(path, QSettings::IniFormat);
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
