/*
 * Maps a photo folder to the two folders of its session. Portable mode puts the output in
 * ".tessaro" inside the photo folder with the cache beneath it; the other mode names the session
 * after the folder and places it under per-user data and cache roots. The name joins a cleaned,
 * byte-limited copy of the folder's last component to a hash of its device and inode, so two
 * folders of the same name get different sessions. Building a resolver derives four roots and
 * moves sessions from the older Tessaro roots into the Brinvale ones; lookups still fall back to
 * the older data root for an analysis that was not moved.
 */
#include "analysis/AnalysisStorage.h"

#include "platform/FilePaths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Session folder names must fit one file-name component.
constexpr qsizetype maxFolderNameBytes = 255;
// Hex digits of the SHA-256 digest kept in a session name: 12 digits are 48 bits.
constexpr qsizetype digestDigits = 12;

const QString &sessionsComponent()
{
    // Built on first use and shared by every call.
    static const QString sessions = QStringLiteral("Sessions");
    return sessions;
}

QString baseFolder(const std::optional<QString> &given, QStandardPaths::StandardLocation location,
                   const char *homeFallback)
{
    // A given root wins; an empty standard location falls back to the home folder plus the fixed
    // relative path.
    if (given)
        return FilePaths::standardized(*given);
    const QString standard = QStandardPaths::writableLocation(location);
    if (!standard.isEmpty())
        return FilePaths::standardized(standard);
    return QDir::homePath() + QLatin1Char('/') + QLatin1String(homeFallback);
}

bool exists(const QString &path)
{
    return QFileInfo::exists(path);
}

// Moves without ever replacing what appeared at the target in the meantime.
bool moveWithoutReplacing(const QString &from, const QString &to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    // With RENAME_NOREPLACE the kernel refuses when the target exists, so an entry created there
    // meanwhile is never overwritten.
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) ==
        0)
        return true;
    // File systems without RENAME_NOREPLACE: the caller has just checked that
    // the target is free.
    if (errno == EINVAL || errno == ENOSYS)
        return ::rename(source.constData(), target.constData()) == 0;
    // Any other error, EEXIST included, is reported as failure, which ends the migration.
    return false;
}

// The longest prefix of `text` whose UTF-8 form fits in `maxBytes`, cut
// between whole characters.
QString utf8Prefix(const QString &text, qsizetype maxBytes)
{
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const bool pair =
            c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        // UTF-8 widths: below 0x80 one byte, below 0x800 two, other BMP units three, a surrogate
        // pair four; a lone surrogate is counted as three.
        const qsizetype width = pair ? 4 : c.unicode() < 0x80 ? 1 : c.unicode() < 0x800 ? 2 : 3;
        if (bytes + width > maxBytes)
            return text.left(i);
        bytes += width;
        if (pair)
            ++i;
    }
    return text;
}

} // namespace

AnalysisStorageResolver::AnalysisStorageResolver(
    const std::optional<QString> &applicationSupportRoot, const std::optional<QString> &cachesRoot)
{
    const QString dataBase =
        baseFolder(applicationSupportRoot, QStandardPaths::GenericDataLocation, ".local/share");
    const QString cacheBase =
        baseFolder(cachesRoot, QStandardPaths::GenericCacheLocation, ".cache");

    // Example: with base "/home/u/.local/share" the root is
    // "/home/u/.local/share/Brinvale/Sessions".
    m_applicationSupportRoot = dataBase + QStringLiteral("/Brinvale/") + sessionsComponent();
    m_legacyApplicationSupportRoot = dataBase + QStringLiteral("/Tessaro/") + sessionsComponent();
    m_cachesRoot = cacheBase + QStringLiteral("/org.brinvale.Brinvale/") + sessionsComponent();
    m_legacyCachesRoot = cacheBase + QStringLiteral("/org.brinvale.Tessaro/") + sessionsComponent();

    // Runs on every construction; it returns at once when the older root no longer exists.
    migrateLegacySessions(m_legacyApplicationSupportRoot, m_applicationSupportRoot);
    migrateLegacySessions(m_legacyCachesRoot, m_cachesRoot);
}

QString AnalysisStorageResolver::safeName(const QString &name)
{
    QString safe;
    safe.reserve(name.size());
    // Lone surrogates come out as U+FFFD, which is not allowed.
    for (const char32_t scalar : name.toUcs4()) {
        // Hyphen, underscore, letters, numbers and combining marks pass; spaces, dots, slashes and
        // all else become '-'. Example: "My Photos.v2" becomes "My-Photos-v2".
        const bool allowed = scalar == U'-' || scalar == U'_' || QChar::isLetterOrNumber(scalar) ||
                             QChar::isMark(scalar);
        if (allowed)
            safe.append(QStringView(QChar::fromUcs4(scalar)));
        else
            safe.append(QLatin1Char('-'));
    }
    // Only leading and trailing hyphens are stripped; inner runs stay, so "a  b" gives "a--b".
    qsizetype begin = 0;
    qsizetype end = safe.size();
    while (begin < end && safe.at(begin) == QLatin1Char('-'))
        ++begin;
    while (end > begin && safe.at(end - 1) == QLatin1Char('-'))
        --end;
    // A name made only of disallowed characters, such as "...", trims to nothing and becomes
    // "photos".
    if (begin == end)
        return QStringLiteral("photos");
    return safe.mid(begin, end - begin);
}

QString AnalysisStorageResolver::resourceIdentity(const QString &directory)
{
    struct stat info;
    // When stat fails, the standardized path stands in, so the digest stays fixed for that path
    // until the folder can be read.
    if (::stat(QFile::encodeName(directory).constData(), &info) != 0)
        return FilePaths::standardized(directory);
    // "device|inode" is the same for one folder reached through different paths, such as through a
    // symbolic link.
    return QString::number(quint64(info.st_dev)) + QLatin1Char('|') +
           QString::number(quint64(info.st_ino));
}

QString AnalysisStorageResolver::sessionIdentifier(const QString &sourceDirectory) const
{
    const QString standardized = FilePaths::standardized(sourceDirectory);
    // With no slash, lastIndexOf gives -1 and the whole path is taken; the root "/" yields an
    // empty name, replaced by "photos".
    QString name = standardized.mid(standardized.lastIndexOf(QLatin1Char('/')) + 1);
    if (name.isEmpty())
        name = QStringLiteral("photos");

    const QByteArray digest = QCryptographicHash::hash(resourceIdentity(sourceDirectory).toUtf8(),
                                                       QCryptographicHash::Sha256)
                                  .toHex()
                                  .left(digestDigits);
    // 255 - 1 - 12 = 242 bytes for the name, leaving room for '-' and the digits, so the whole
    // stays within 255 bytes.
    const QString safe = utf8Prefix(safeName(name), maxFolderNameBytes - 1 - digestDigits);
    return safe + QLatin1Char('-') + QString::fromLatin1(digest);
}

AnalysisStorageLocations AnalysisStorageResolver::locations(const QString &sourceDirectory,
                                                            AnalysisStorageMode mode) const
{
    if (mode == AnalysisStorageMode::portable) {
        // Example: "/p/trip" gives output "/p/trip/.tessaro" and cache "/p/trip/.tessaro/cache".
        const QString output = FilePaths::appending(FilePaths::standardized(sourceDirectory),
                                                    QStringLiteral(".tessaro"));
        return {output, output + QStringLiteral("/cache")};
    }
    const QString identifier = sessionIdentifier(sourceDirectory);
    return {m_applicationSupportRoot + QLatin1Char('/') + identifier,
            m_cachesRoot + QLatin1Char('/') + identifier};
}

std::optional<QString> AnalysisStorageResolver::existingAnalysisURL(const QString &sourceDirectory,
                                                                    AnalysisStorageMode mode) const
{
    const QString fileName = QStringLiteral("/analysis.json");
    const QString candidate = locations(sourceDirectory, mode).outputDirectory + fileName;
    if (exists(candidate))
        return candidate;
    if (mode == AnalysisStorageMode::portable)
        return std::nullopt;
    // Only the older data root is consulted; the older cache root is never searched.
    const QString legacy = m_legacyApplicationSupportRoot + QLatin1Char('/') +
                           sessionIdentifier(sourceDirectory) + fileName;
    if (exists(legacy))
        return legacy;
    return std::nullopt;
}

void AnalysisStorageResolver::migrateLegacySessions(const QString &legacyRoot,
                                                    const QString &currentRoot)
{
    if (!exists(legacyRoot))
        return;
    // When the current root cannot be created, nothing moves and the older root stays for the next
    // construction.
    if (!QDir().mkpath(currentRoot))
        return;

    QDir legacy(legacyRoot);
    const QStringList entries =
        legacy.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Unsorted);
    for (const QString &entry : entries) {
        const QString target = currentRoot + QLatin1Char('/') + entry;
        // An entry whose name already exists in the current root stays behind, which also keeps
        // the older root from being removed.
        if (exists(target))
            continue;
        // The first failed move stops the loop; the remaining entries wait for the next
        // construction.
        if (!moveWithoutReplacing(legacy.filePath(entry), target))
            return;
    }

    // This listing adds hidden entries, which the move loop skipped, so a leftover dot file keeps
    // the older root in place.
    const QStringList left = legacy.entryList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Unsorted);
    // rmdir removes only an empty folder, so the older root goes once nothing is left in it.
    if (left.isEmpty())
        legacy.rmdir(legacyRoot);
}
