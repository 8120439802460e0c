#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

class QSettings;

// Access to a remembered file or folder for as long as the object lives. On
// this platform there is no sandbox, so holding access costs nothing; the
// object still marks how long a caller relies on the path.
class SecurityScopedResource
{
public:
    SecurityScopedResource(QString url, bool isAccessing)
        : m_url(std::move(url)), m_isAccessing(isAccessing)
    {}

    const QString &url() const { return m_url; }
    bool isAccessing() const { return m_isAccessing; }

private:
    QString m_url;
    bool m_isAccessing;
};

// Remembered locations kept in the settings store. The bookmark data is the
// absolute path in UTF-8; it is stale once nothing is there any more.
namespace SecurityScopedBookmarks {

// Bookmark data for an existing file or folder; none for a relative path or
// one where nothing exists.
std::optional<QByteArray> bookmarkData(const QString &path);

// Resolves the bookmark stored under `key` (data that is not an absolute
// UTF-8 path does not resolve and is removed). A stale bookmark cannot be
// renewed, as nothing is there to bookmark, so it is removed too, but this
// call still returns its path. None when nothing usable is stored.
std::shared_ptr<const SecurityScopedResource> resolveURL(const QString &key, QSettings &defaults);

} // namespace SecurityScopedBookmarks
