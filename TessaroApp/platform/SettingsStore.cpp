#include "platform/SettingsStore.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QReadWriteLock>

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

// Held for writing by a BackgroundWrite, for reading by a quick read that goes to its handle.
QReadWriteLock &backgroundWriteLock()
{
    static QReadWriteLock lock;
    return lock;
}

// The stored value of `key` (invalid when absent) through this thread's handle; during a
// background write, the one this thread read last, if any.
QVariant quickRead(const QString &key)
{
    thread_local QHash<QString, QVariant> lastRead;
    thread_local QString lastReadPath;
    const QString path = currentPath();
    if (path != lastReadPath) {
        lastRead.clear();
        lastReadPath = path;
    }
    QReadWriteLock &writing = backgroundWriteLock();
    if (!writing.tryLockForRead()) {
        const auto found = lastRead.constFind(key);
        if (found != lastRead.cend())
            return *found;
        writing.lockForRead(); // never read here: it waits, once
    }
    const QVariant stored = threadHandle().value(key);
    writing.unlock();
    lastRead.insert(key, stored);
    return stored;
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
    const QVariant stored = quickRead(key);
    return stored.isValid() ? stored : defaultValue;
}

bool contains(const QString &key)
{
    return quickRead(key).isValid();
}

BackgroundWrite::BackgroundWrite()
{
    backgroundWriteLock().lockForWrite();
}

BackgroundWrite::~BackgroundWrite()
{
    backgroundWriteLock().unlock();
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
