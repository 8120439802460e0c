#include "storage/AnalysisStorageManager.h"

#include "analysis/AnalysisModels.h"
#include "analysis/AnalysisRunner.h"
#include "common/TessaroLocalization.h"
#include "platform/DurableFileWriter.h"
#include "platform/FileLock.h"
#include "platform/FilePaths.h"
#include "storage/AnalysisSessionLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

ErrorPtr systemError(int code)
{
    return makeError<PlatformError>(QString::fromLocal8Bit(std::strerror(code)), code);
}

bool isDotOrDotDot(const char *name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Closes the directory stream (and with it the descriptor it owns) on every path out.
struct DirCloser
{
    void operator()(DIR *dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// Opens a folder below `parent` without following a link in its place.
DirHandle openFolderAt(int parent, const char *name)
{
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    DIR *dir = ::fdopendir(fd);
    if (!dir)
        ::close(fd);
    return DirHandle(dir);
}

// The visible folders of a storage root. A link there is not a session, even
// one that points at a folder.
Result<QSet<QString>> sessionIdentifiers(const QString &root)
{
    const QByteArray path = QFile::encodeName(root);
    struct stat info;
    if (::stat(path.constData(), &info) != 0)
        return errno == ENOENT || errno == ENOTDIR ? Result<QSet<QString>>(QSet<QString>())
                                                   : Result<QSet<QString>>(systemError(errno));
    // The root itself may be a link (a data folder moved to another disk): that is the user's
    // own arrangement and is followed.
    DirHandle dir(::opendir(path.constData()));
    if (!dir)
        return systemError(errno);
    QSet<QString> ids;
    errno = 0;
    while (const dirent *entry = ::readdir(dir.get())) {
        if (entry->d_name[0] == '.')
            continue;
        bool isFolder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat entryInfo;
            isFolder = ::fstatat(::dirfd(dir.get()), entry->d_name, &entryInfo,
                                 AT_SYMLINK_NOFOLLOW) == 0 &&
                       S_ISDIR(entryInfo.st_mode);
        }
        if (isFolder)
            ids.insert(QFile::decodeName(entry->d_name));
        errno = 0;
    }
    if (errno != 0)
        return systemError(errno);
    return ids;
}

// Adds the allocated bytes of the regular files below the open folder. Folders
// that cannot be opened are passed over; a file whose size cannot be read ends
// the sizing, except one that vanished meanwhile.
int addAllocatedBytes(DIR *dir, qint64 &total)
{
    const int fd = ::dirfd(dir);
    errno = 0;
    while (const dirent *entry = ::readdir(dir)) {
        if (isDotOrDotDot(entry->d_name)) {
            errno = 0;
            continue;
        }
        unsigned char type = entry->d_type;
        struct stat info;
        bool haveInfo = false;
        if (type == DT_UNKNOWN || type == DT_REG) {
            if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno != ENOENT)
                    return errno;
                errno = 0;
                continue;
            }
            haveInfo = true;
            type = S_ISREG(info.st_mode) ? DT_REG : S_ISDIR(info.st_mode) ? DT_DIR : DT_LNK;
        }
        if (type == DT_REG && haveInfo) {
            total += qint64(info.st_blocks) * 512;
        } else if (type == DT_DIR) {
            if (DirHandle child = openFolderAt(fd, entry->d_name)) {
                if (const int failure = addAllocatedBytes(child.get(), total))
                    return failure;
            }
        }
        errno = 0;
    }
    return errno;
}

std::optional<QDateTime> modificationDate(const QString &folder)
{
    struct stat info;
    if (::lstat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64(info.st_mtim.tv_sec) * 1000 +
                                          info.st_mtim.tv_nsec / 1000000);
}

// The "sourceRoot" text of a session's analysis file; nothing else is used.
// Only a regular file of a size an analysis can have is read: a pipe, a device
// or a link to one is listed without it rather than hanging the listing.
std::optional<QString> sourceRoot(const QString &dataFolder)
{
    constexpr qint64 maximumFileSize = qint64(512) << 20;
    const auto read = DurableFileWriter::readRegularFile(
        FilePaths::appending(dataFolder, QStringLiteral("analysis.json")), maximumFileSize);
    if (!read || !read.value())
        return std::nullopt;
    return AnalysisDecoding::decodeSourceRoot(read.value()->bytes);
}

bool isSameOrInside(const QString &path, const QString &folder)
{
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

int removeContents(int fd)
{
    DIR *raw = ::fdopendir(fd);
    if (!raw) {
        const int failure = errno;
        ::close(fd);
        return failure;
    }
    DirHandle dir(raw);
    errno = 0;
    while (const dirent *entry = ::readdir(dir.get())) {
        if (isDotOrDotDot(entry->d_name)) {
            errno = 0;
            continue;
        }
        // Try it as a file or link first: unlinkat never follows a link.
        if (::unlinkat(fd, entry->d_name, 0) == 0 || errno == ENOENT) {
            errno = 0;
            continue;
        }
        if (errno != EISDIR && errno != EPERM)
            return errno;
        const int child =
            ::openat(fd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0)
            return errno;
        if (const int failure = removeContents(child))
            return failure;
        if (::unlinkat(fd, entry->d_name, AT_REMOVEDIR) != 0 && errno != ENOENT)
            return errno;
        errno = 0;
    }
    return errno;
}

} // namespace

qint64 AnalysisStorageSnapshot::totalBytes() const
{
    qint64 total = 0;
    for (const ManagedAnalysisSession &session : sessions)
        total += session.durableBytes + session.cacheBytes;
    return total;
}

QString AnalysisStorageManagerError::localizedDescription() const
{
    switch (m_kind) {
    case Kind::invalidSessionIdentifier:
        return TessaroLocalization::string(
            QStringLiteral("The selected Brinvale session identifier is invalid."));
    case Kind::currentSession:
        return TessaroLocalization::string(
            QStringLiteral("Open another folder before deleting the current Brinvale session."));
    }
    return {};
}

AnalysisStorageManager::LockFolders AnalysisStorageManager::defaultLockFolders()
{
    return {AnalysisSessionLock::defaultFolder(), AnalysisRunner::defaultRunLockFolder()};
}

AnalysisStorageManager::AnalysisStorageManager(AnalysisStorageResolver resolver,
                                               LockFolders lockFolders)
    : m_resolver(std::move(resolver)), m_lockFolders(std::move(lockFolders))
{}

bool AnalysisStorageManager::isValidSessionIdentifier(const QString &sessionID)
{
    return !sessionID.isEmpty() && sessionID != QLatin1String(".") &&
           sessionID != QLatin1String("..") && !sessionID.contains(QLatin1Char('/')) &&
           !sessionID.contains(QLatin1Char(':')) && !sessionID.contains(QChar(0));
}

Result<qint64> AnalysisStorageManager::allocatedSize(const QString &folder)
{
    DirHandle dir = openFolderAt(AT_FDCWD, QFile::encodeName(folder).constData());
    if (!dir) {
        // Nothing there, a file, or a link: none of it is a session folder to size.
        return qint64(0);
    }
    qint64 total = 0;
    if (const int failure = addAllocatedBytes(dir.get(), total))
        return systemError(failure);
    return total;
}

VoidResult AnalysisStorageManager::removeIfPresent(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info;
    if (::lstat(name.constData(), &info) != 0)
        return errno == ENOENT ? VoidResult(Done{}) : VoidResult(systemError(errno));
    if (!S_ISDIR(info.st_mode)) {
        if (::unlink(name.constData()) != 0 && errno != ENOENT)
            return systemError(errno);
        return Done{};
    }
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return systemError(errno);
    if (const int failure = removeContents(fd))
        return systemError(failure);
    if (::rmdir(name.constData()) != 0 && errno != ENOENT)
        return systemError(errno);
    return Done{};
}

bool AnalysisStorageManager::protects(const QString &sessionID,
                                      const std::optional<QString> &protectedFolder) const
{
    if (!protectedFolder)
        return false;
    // The same session id may have folders in the current and the older roots
    // (a merge that stopped half-way); deleting removes all four, so the open
    // analysis is looked for in all four. A root reached through a link is
    // compared by its real path as well.
    const QString canonicalProtected = QFileInfo(*protectedFolder).canonicalFilePath();
    for (const QString &root :
         {m_resolver.applicationSupportRoot(), m_resolver.cachesRoot(),
          m_resolver.legacyApplicationSupportRoot(), m_resolver.legacyCachesRoot()}) {
        if (isSameOrInside(*protectedFolder, FilePaths::appending(root, sessionID)))
            return true;
        const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
        if (!canonicalProtected.isEmpty() && !canonicalRoot.isEmpty() &&
            isSameOrInside(canonicalProtected, FilePaths::appending(canonicalRoot, sessionID)))
            return true;
    }
    return false;
}

// Whether a helper runs on the folder: the runner holds its lock from launch to exit.
bool isRunLocked(const QString &runLockFolder, const QString &sessionFolder)
{
    FileLock probe;
    return probe.acquire(AnalysisRunner::runLockFile(runLockFolder, sessionFolder), false) ==
           EWOULDBLOCK;
}

bool AnalysisStorageManager::isInUse(const QString &sessionFolder) const
{
    return AnalysisSessionLock::isInUse(sessionFolder, m_lockFolders.sessions) ||
           isRunLocked(m_lockFolders.runs, sessionFolder);
}

namespace {

std::optional<QString> protectedFolderOf(const std::optional<QString> &protectedAnalysisURL)
{
    if (!protectedAnalysisURL)
        return std::nullopt;
    return FilePaths::standardized(
        QFileInfo(FilePaths::standardized(*protectedAnalysisURL)).path());
}

} // namespace

Result<AnalysisStorageSnapshot>
AnalysisStorageManager::snapshot(const std::optional<QString> &protectedAnalysisURL) const
{
    Result<QSet<QString>> dataIDs = sessionIdentifiers(m_resolver.applicationSupportRoot());
    if (!dataIDs)
        return dataIDs.error();
    Result<QSet<QString>> cacheIDs = sessionIdentifiers(m_resolver.cachesRoot());
    if (!cacheIDs)
        return cacheIDs.error();
    QSet<QString> ids = dataIDs.takeValue();
    ids.unite(cacheIDs.value());

    const std::optional<QString> protectedFolder = protectedFolderOf(protectedAnalysisURL);
    AnalysisStorageSnapshot result;
    result.sessions.reserve(ids.size());
    for (const QString &id : std::as_const(ids)) {
        ManagedAnalysisSession session;
        session.id = id;
        session.analysisDataDirectory =
            FilePaths::appending(m_resolver.applicationSupportRoot(), id);
        session.cacheDirectory = FilePaths::appending(m_resolver.cachesRoot(), id);
        session.sourceRoot = sourceRoot(session.analysisDataDirectory);
        Result<qint64> durable = allocatedSize(session.analysisDataDirectory);
        if (!durable)
            return durable.error();
        session.durableBytes = durable.value();
        Result<qint64> cache = allocatedSize(session.cacheDirectory);
        if (!cache)
            return cache.error();
        session.cacheBytes = cache.value();
        const std::optional<QDateTime> dataDate = modificationDate(session.analysisDataDirectory);
        const std::optional<QDateTime> cacheDate = modificationDate(session.cacheDirectory);
        if (dataDate && cacheDate)
            session.modifiedAt = std::max(*dataDate, *cacheDate);
        else
            session.modifiedAt = dataDate ? dataDate : cacheDate;
        // Marked the same way deleting refuses it, so the sheet never offers a
        // deletion that is bound to fail.
        session.isCurrent = protects(id, protectedFolder) || isInUse(session.analysisDataDirectory);
        result.sessions.append(std::move(session));
    }
    std::stable_sort(result.sessions.begin(), result.sessions.end(),
                     [](const ManagedAnalysisSession &a, const ManagedAnalysisSession &b) {
                         if (!a.modifiedAt || !b.modifiedAt)
                             return a.modifiedAt.has_value() && !b.modifiedAt.has_value();
                         return *a.modifiedAt > *b.modifiedAt;
                     });
    return result;
}

VoidResult
AnalysisStorageManager::deleteSession(const QString &sessionID,
                                      const std::optional<QString> &protectedAnalysisURL) const
{
    if (!isValidSessionIdentifier(sessionID))
        return makeError<AnalysisStorageManagerError>(
            AnalysisStorageManagerError::Kind::invalidSessionIdentifier);
    const auto refused = [] {
        return makeError<AnalysisStorageManagerError>(
            AnalysisStorageManagerError::Kind::currentSession);
    };
    if (protects(sessionID, protectedFolderOf(protectedAnalysisURL)))
        return refused();
    const QStringList folders{
        FilePaths::appending(m_resolver.applicationSupportRoot(), sessionID),
        FilePaths::appending(m_resolver.cachesRoot(), sessionID),
        FilePaths::appending(m_resolver.legacyApplicationSupportRoot(), sessionID),
        FilePaths::appending(m_resolver.legacyCachesRoot(), sessionID)};
    // Every folder is taken from windows and helpers before the first is
    // touched, and stays taken until the last is gone: one in use refuses the
    // whole deletion, and an opening or a run that comes meanwhile waits or
    // is turned away instead of finding half a session.
    std::vector<AnalysisSessionLock> sessionLocks;
    std::vector<FileLock> runLocks;
    sessionLocks.reserve(folders.size());
    runLocks.reserve(folders.size());
    for (const QString &folder : folders) {
        AnalysisSessionLock &sessionLock = sessionLocks.emplace_back(m_lockFolders.sessions);
        if (const int error = sessionLock.takeForDeletion(folder))
            return error == EWOULDBLOCK ? refused() : systemError(error);
        FileLock &runLock = runLocks.emplace_back();
        if (QDir().mkpath(m_lockFolders.runs)) {
            const int error =
                runLock.acquire(AnalysisRunner::runLockFile(m_lockFolders.runs, folder), false);
            if (error == EWOULDBLOCK)
                return refused();
        }
    }
    for (const QString &folder : folders) {
        VoidResult removed = removeIfPresent(folder);
        if (!removed)
            return removed;
    }
    return Done{};
}

namespace {

// A storage root that is a link to a folder (moved to another disk) is the
// user's own arrangement: the listing counts what lies behind it, so clearing
// empties that folder and keeps the link. Any other root goes whole.
VoidResult clearRoot(const QString &root)
{
    const QByteArray name = QFile::encodeName(root);
    struct stat info;
    if (::lstat(name.constData(), &info) != 0 || !S_ISLNK(info.st_mode))
        return AnalysisStorageManager::removeIfPresent(root);
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? AnalysisStorageManager::removeIfPresent(root)
                                                   : VoidResult(systemError(errno));
    if (const int failure = removeContents(fd))
        return systemError(failure);
    return Done{};
}

} // namespace

Result<AnalysisStorageSnapshot> AnalysisStorageManager::clearRebuildableCache(
    const std::optional<QString> &protectedAnalysisURL) const
{
    for (const QString &root : {m_resolver.cachesRoot(), m_resolver.legacyCachesRoot()}) {
        VoidResult removed = clearRoot(root);
        if (!removed)
            return removed.error();
    }
    return snapshot(protectedAnalysisURL);
}
