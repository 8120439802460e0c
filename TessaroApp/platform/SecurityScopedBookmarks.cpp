#include "platform/SecurityScopedBookmarks.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace SecurityScopedBookmarks {

std::optional<QByteArray> bookmarkData(const QString &path)
{
    if (!QDir::isAbsolutePath(path) || !QFileInfo::exists(path))
        return std::nullopt;
    return path.toUtf8();
}

std::shared_ptr<const SecurityScopedResource> resolveURL(const QString &key, QSettings &defaults)
{
    const QVariant stored = defaults.value(key);
    if (stored.typeId() != QMetaType::QByteArray)
        return nullptr;

    const QByteArray data = stored.toByteArray();
    const QString path = QString::fromUtf8(data);
    if (path.toUtf8() != data || !QDir::isAbsolutePath(path)) {
        defaults.remove(key);
        return nullptr;
    }
    // A stale bookmark names a path with nothing behind it, which cannot be
    // bookmarked afresh: drop it, but let this caller still have the path.
    if (!QFileInfo::exists(path))
        defaults.remove(key);
    // Nothing to start here: the process may already read every path the
    // user can.
    return std::make_shared<const SecurityScopedResource>(path, true);
}

} // namespace SecurityScopedBookmarks
