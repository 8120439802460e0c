/*
 * Opens a folder by descriptor and reaches everything below it with openat and fstatat relative to
 * that descriptor, never through a path string, so each step can refuse a link on its own. open
 * gives the starting folder; descend walks a relative path one plain name at a time, keeping at
 * most two descriptors open; read splits off the file name, descends to its folder and hands the
 * last part to readFileAt. readFileAt is the single bounded reader: it checks type and size with
 * fstat on the descriptor it opened, then reads into a buffer one byte larger than the reported
 * size, so a file that grows past the limit is still caught.
 */
#include "platform/UntrustedFolder.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// Reading a file of hundreds of megabytes into freshly allocated memory costs
// more in page faults than in the read itself (a second and more for a large
// review state on a virtual machine, against a tenth of that in large pages).
// The buffer's pages are not touched yet, so asking for large pages now lets
// the read fault them in two megabytes at a time. Only advice: where large
// pages are not to be had, nothing changes.
void adviseLargePages(QByteArray &buffer)
{
    // Two megabytes, the large-page size the alignment below rounds to; a buffer under four of
    // them gets no advice.
    constexpr quintptr largePage = quintptr(2) << 20;
    if (buffer.size() < qsizetype(4 * largePage))
        return;
    const auto begin = reinterpret_cast<quintptr>(buffer.data());
    // Only whole large pages inside the buffer are advised: the start rounds up and the end rounds
    // down. For a buffer at 0x201000 of 9 MiB, first is 0x400000 and last 0xA00000, so 6 MiB is
    // advised.
    const quintptr first = (begin + largePage - 1) & ~(largePage - 1);
    const quintptr last = (begin + quintptr(buffer.size())) & ~(largePage - 1);
    if (last > first)
        ::madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE);
}

// O_DIRECTORY refuses anything that is not a folder, O_NOFOLLOW refuses a link in the last part,
// and O_CLOEXEC keeps the descriptor out of child processes.
constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

FileIdentity identityOf(const struct stat &info)
{
    // The modification time is kept as one count of nanoseconds: 10 s and 5 ns give 10000000005.
    return FileIdentity{info.st_dev, info.st_ino, qint64(info.st_size),
                        qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

ErrorPtr linkRefusal(const QString &path)
{
    return makeError<PlatformError>(
        QStringLiteral("%1 is a symbolic link or not a folder of its own, and was not opened.")
            .arg(QDir::toNativeSeparators(path)),
        ELOOP);
}

// The error of an open that refused a link: O_NOFOLLOW gives ELOOP for a
// link at the last part, O_DIRECTORY ENOTDIR for a link to a file.
ErrorPtr openError(int errorNumber, const QString &path)
{
    if (errorNumber == ELOOP || errorNumber == ENOTDIR)
        return linkRefusal(path);
    return systemCallError(errorNumber, path);
}

} // namespace

bool UntrustedFolder::isPlainName(const QString &name)
{
    // A NUL is refused as well, since the name is passed on as a C string and would be cut short
    // there.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

Result<UntrustedFolder> UntrustedFolder::open(const QString &path)
{
    // cleanPath settles "." and ".." textually before the open, so only the folder finally named
    // is checked for being a link.
    const QString cleaned = QDir::cleanPath(path);
    const int fd = ::open(QFile::encodeName(cleaned).constData(), folderFlags);
    if (fd < 0)
        return openError(errno, cleaned);
    return UntrustedFolder(fd, cleaned);
}

int UntrustedFolder::openFolderAt(int parentFd, const QByteArray &name, bool makeMissing)
{
    int opened = ::openat(parentFd, name.constData(), folderFlags);
    // Only a missing entry is made; any other failure is returned as it is.
    if (opened < 0 && errno == ENOENT && makeMissing) {
        // EEXIST counts as success because another process may make the folder between the failed
        // open and mkdirat; the second openat uses the same flags, so a link planted in that gap
        // is still refused.
        if (::mkdirat(parentFd, name.constData(), 0777) != 0 && errno != EEXIST)
            return -1;
        opened = ::openat(parentFd, name.constData(), folderFlags);
    }
    return opened;
}

Result<UntrustedFolder> UntrustedFolder::subfolder(const QString &relativePath) const
{
    return descend(relativePath, false);
}

Result<UntrustedFolder> UntrustedFolder::makeSubfolder(const QString &relativePath) const
{
    return descend(relativePath, true);
}

Result<UntrustedFolder> UntrustedFolder::descend(const QString &relativePath,
                                                 bool makeMissing) const
{
    // fd starts as this folder's own descriptor, which this method must never close; every later
    // one it owns.
    int fd = m_fd.get();
    QString path = m_path;
    // Empty parts are skipped, so "a//b" and a trailing slash act like "a/b", and an empty path
    // opens no part at all.
    for (const QString &part : relativePath.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        path += QLatin1Char('/') + part;
        const int next =
            isPlainName(part) ? openFolderAt(fd, QFile::encodeName(part), makeMissing) : -1;
        // errno is taken before the close below can change it; a part that is not plain (such as
        // "..") fails with EINVAL without any call.
        const int error = isPlainName(part) ? errno : EINVAL;
        if (fd != m_fd.get())
            ::close(fd);
        if (next < 0)
            return openError(error, path);
        fd = next;
    }
    // With no part opened, a duplicate is made so the returned folder never shares this folder's
    // descriptor.
    if (fd == m_fd.get()) {
        fd = ::fcntl(m_fd.get(), F_DUPFD_CLOEXEC, 0);
        if (fd < 0)
            return systemCallError(errno, path);
    }
    return UntrustedFolder(fd, path);
}

Result<std::optional<FileContents>> UntrustedFolder::read(const QString &relativePath, qint64 limit,
                                                          const std::atomic_bool *stop) const
{
    const qsizetype slash = relativePath.lastIndexOf(QLatin1Char('/'));
    // With no slash, lastIndexOf gives -1 and the whole string is the name; "a/b/c.json" gives the
    // name "c.json" and the folder "a/b".
    const QString name = relativePath.mid(slash + 1);
    const QString path = m_path + QLatin1Char('/') + relativePath;
    // Only the last part is checked here; subfolder checks the folder parts itself.
    if (!isPlainName(name))
        return systemCallError(EINVAL, path);
    if (slash < 0)
        return readFileAt(m_fd.get(), QFile::encodeName(name), path, limit, stop, false);
    auto folder = subfolder(relativePath.left(slash));
    if (!folder) {
        const auto *platform = errorAs<PlatformError>(folder.error());
        // A folder on the way that does not exist gives the same answer as a missing file: nothing
        // there.
        if (platform && platform->code() == ENOENT)
            return std::optional<FileContents>();
        return folder.error();
    }
    return readFileAt(folder.value().m_fd.get(), QFile::encodeName(name), path, limit, stop, false);
}

bool UntrustedFolder::holdsRegularFile(const QString &name) const
{
    struct stat info;
    // With AT_SYMLINK_NOFOLLOW, a link to a regular file answers false.
    return isPlainName(name) &&
           ::fstatat(m_fd.get(), QFile::encodeName(name).constData(), &info, AT_SYMLINK_NOFOLLOW) ==
               0 &&
           S_ISREG(info.st_mode);
}

Result<std::optional<FileIdentity>> UntrustedFolder::identity(const QString &name) const
{
    struct stat info;
    if (!isPlainName(name))
        return systemCallError(EINVAL, m_path + QLatin1Char('/') + name);
    if (::fstatat(m_fd.get(), QFile::encodeName(name).constData(), &info, AT_SYMLINK_NOFOLLOW) !=
        0) {
        if (errno == ENOENT)
            return std::optional<FileIdentity>();
        return systemCallError(errno, m_path + QLatin1Char('/') + name);
    }
    return std::optional<FileIdentity>(identityOf(info));
}

QStringList UntrustedFolder::namesIn(int folderFd)
{
    QStringList names;
    // Reopening "." gives readdir a descriptor of its own: closedir closes it, while folderFd
    // stays open and its read position is left untouched.
    const int listing = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Any failure gives an empty list, which cannot be told apart from an empty folder.
    if (listing < 0)
        return names;
    DIR *folder = ::fdopendir(listing);
    if (!folder) {
        ::close(listing);
        return names;
    }
    while (const dirent *entry = ::readdir(folder)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.append(QFile::decodeName(entry->d_name));
    }
    ::closedir(folder);
    return names;
}

VoidResult UntrustedFolder::mayWriteAs(uid_t user) const
{
    struct stat info;
    if (::fstat(m_fd.get(), &info) != 0)
        return systemCallError(errno, m_path);
    // Writing is refused only when both hold: another owner, and write permission for everyone.
    if (info.st_uid != user && (info.st_mode & S_IWOTH))
        return makeError<PlatformError>(
            QStringLiteral("%1 belongs to another user and anyone can write in it, so anyone "
                           "could change or redirect what is saved there. Nothing was written "
                           "there.")
                .arg(QDir::toNativeSeparators(m_path)),
            EPERM);
    return Done{};
}

Result<std::optional<FileContents>>
UntrustedFolder::readFileAt(int folderFd, const QByteArray &name, const QString &path, qint64 limit,
                            const std::atomic_bool *stop, bool followLink)
{
    // A reader that can be stopped reads in pieces small enough to notice soon.
    constexpr qsizetype stoppablePiece = qsizetype(8) << 20;
    const int fd =
        ::openat(folderFd, name.constData(),
                 O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        if (errno == ENOENT)
            return std::optional<FileContents>();
        // ELOOP means a link only when O_NOFOLLOW was given.
        if (errno == ELOOP && !followLink)
            return makeError<PlatformError>(
                QStringLiteral("%1 is a symbolic link, and was not read.")
                    .arg(QDir::toNativeSeparators(path)),
                ELOOP);
        return systemCallError(errno, path);
    }
    // From here on, every return closes the file.
    auto closing = qScopeGuard([fd] { ::close(fd); });
    struct stat info;
    // The checks run on the opened descriptor, so the file checked is the file read, and the size
    // is checked before any byte is read.
    if (::fstat(fd, &info) != 0)
        return systemCallError(errno, path);
    if (S_ISDIR(info.st_mode))
        return systemCallError(EISDIR, path);
    if (!S_ISREG(info.st_mode))
        return makeError<PlatformError>(
            QStringLiteral("%1: not a regular file").arg(QDir::toNativeSeparators(path)), EINVAL);
    if (info.st_size > limit)
        return systemCallError(EFBIG, path);

    FileContents contents;
    contents.identity = identityOf(info);
    // A file that grows while it is read still stops one byte past the limit.
    contents.bytes.resize(qsizetype(info.st_size) + 1);
    adviseLargePages(contents.bytes);
    qsizetype filled = 0;
    for (;;) {
        // A full buffer means the file grew. For a size of 100 and a limit of 1000 the buffer
        // starts at 101; once full it doubles to 202, and so on, up to 1001 at most; a full buffer
        // of 1001 fails.
        if (filled == contents.bytes.size()) {
            if (filled > limit)
                return systemCallError(EFBIG, path);
            contents.bytes.resize(std::min<qint64>(qint64(filled) * 2, limit + 1));
            adviseLargePages(contents.bytes);
        }
        // Checked before each read, so a stop takes effect within one piece.
        if (stop && stop->load(std::memory_order_relaxed))
            return systemCallError(ECANCELED, path);
        const qsizetype room = contents.bytes.size() - filled;
        const ssize_t count = ::read(fd, contents.bytes.data() + filled,
                                     size_t(stop ? std::min(room, stoppablePiece) : room));
        if (count < 0) {
            // A read cut short by a signal is simply retried.
            if (errno == EINTR)
                continue;
            return systemCallError(errno, path);
        }
        if (count == 0)
            break;
        filled += count;
    }
    // A last read can fill the spare byte without the buffer being seen full again; that byte
    // means the file is larger than the limit.
    if (filled > limit)
        return systemCallError(EFBIG, path);
    // Drops the unused room, including the spare byte when nothing filled it.
    contents.bytes.truncate(filled);
    return std::optional<FileContents>(std::move(contents));
}
