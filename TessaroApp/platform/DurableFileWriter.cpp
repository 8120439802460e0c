/*
 * Replaces files atomically and durably. The contents go to a hidden temporary beside the target,
 * which is flushed, renamed over the target, and then the folder itself is flushed, so the name
 * points to either the old file or the complete new one. Creating, writing, flushing, closing and
 * renaming go through the FileSystemCalls object given to the constructor; system() returns a
 * shared instance that forwards to the real calls. Handles of replaced files are closed later on a
 * one-thread pool, which waitForPendingReleases() drains. Helpers also create folder chains,
 * report a file's identity and read a regular file up to a limit.
 */
#include "platform/DurableFileWriter.h"

#include "platform/FileDescriptor.h"
#include "platform/UntrustedFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

FileIdentity identityOf(const struct stat &info)
{
    // The modification time is folded into nanoseconds, so two writes within one second still
    // differ when the file system keeps finer times.
    return FileIdentity{info.st_dev, info.st_ino, qint64(info.st_size),
                        qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

// Repeats the call while it fails with EINTR; errno is left from the last attempt, and callers
// read it right afterwards.
int retryingOnInterrupt(const std::function<int()> &call)
{
    int result;
    do {
        result = call();
    } while (result == -1 && errno == EINTR);
    return result;
}

// One thread closes the handles of replaced files, in order.
QThreadPool &releasePool()
{
    static QThreadPool pool;
    // Runs once, inside the static's thread-safe initialisation, so the one-thread limit is set
    // before any task is queued; a single thread keeps the closes in queue order.
    static const bool configured = [] {
        pool.setMaxThreadCount(1);
        return true;
    }();
    Q_UNUSED(configured);
    return pool;
}

void releaseInBackground(int fd)
{
    // Negative descriptors, as when there was no file to replace, are skipped.
    if (fd >= 0)
        releasePool().start([fd] { ::close(fd); });
}

} // namespace

void DurableFileWriter::waitForPendingReleases()
{
    releasePool().waitForDone();
}

ErrorPtr systemCallError(int errorNumber, const QString &path)
{
    // The message joins the native path and the system's text for the error; the number is kept in
    // the error as well.
    return makeError<PlatformError>(
        QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path),
                                     QString::fromLocal8Bit(std::strerror(errorNumber))),
        errorNumber);
}

int FileSystemCalls::makeTemporary(int folderFd, QByteArray &nameTemplate)
{
    static constexpr char letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    constexpr int suffixLength = 6;
    // Only the last six characters are overwritten, so a template without that ending is refused
    // with EINVAL.
    if (!nameTemplate.endsWith("XXXXXX")) {
        errno = EINVAL;
        return -1;
    }
    char *suffix = nameTemplate.data() + nameTemplate.size() - suffixLength;
    // Each attempt draws six characters from the 62 letters (sizeof counts the terminating null,
    // hence the minus one); O_EXCL makes a name already taken fail with EEXIST, the only error
    // that leads to another try.
    for (int attempt = 0; attempt < 100; ++attempt) {
        for (int i = 0; i < suffixLength; ++i)
            suffix[i] = letters[QRandomGenerator::global()->bounded(int(sizeof letters) - 1)];
        const int fd = ::openat(folderFd, nameTemplate.constData(),
                                O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    // After 100 collisions the caller sees EEXIST, as if the last open had failed.
    errno = EEXIST;
    return -1;
}

ssize_t FileSystemCalls::writev(int fd, const struct iovec *pieces, int count)
{
    return ::writev(fd, pieces, count);
}

int FileSystemCalls::fsync(int fd)
{
    return ::fsync(fd);
}

int FileSystemCalls::close(int fd)
{
    return ::close(fd);
}

int FileSystemCalls::rename(int folderFd, const char *from, const char *to)
{
    return ::renameat(folderFd, from, folderFd, to);
}

int FileSystemCalls::fsyncDirectory(int folderFd)
{
    return ::fsync(folderFd);
}

int FileSystemCalls::syncFileSystem(int fd)
{
    return ::syncfs(fd);
}

uid_t FileSystemCalls::user()
{
    return ::geteuid();
}

std::shared_ptr<FileSystemCalls> FileSystemCalls::system()
{
    static const auto calls = std::make_shared<FileSystemCalls>();
    return calls;
}

DurableFileWriter::DurableFileWriter(std::shared_ptr<FileSystemCalls> calls)
    : m_calls(std::move(calls))
{}

Result<FileIdentity> DurableFileWriter::replace(const QString &path,
                                                const QByteArray &contents) const
{
    // A single view over the whole array, so the piecewise overload does all the work.
    const QByteArrayView whole(contents);
    return replace(path, std::span<const QByteArrayView>(&whole, 1));
}

Result<FileIdentity> DurableFileWriter::replace(const QString &path,
                                                std::span<const QByteArrayView> pieces) const
{
    const QFileInfo target(path);
    const QString folder = target.absolutePath();
    // Every later call is made relative to this folder handle, so the temporary, the stat and the
    // rename all name the same folder even if the path is moved meanwhile.
    const FileDescriptor folderFd(
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folderFd.isOpen())
        return systemCallError(errno, folder);
    return replaceIn(folderFd.get(), folder, target.fileName(), pieces);
}

Result<FileIdentity> DurableFileWriter::replaceIn(int folderFd, const QString &folderPath,
                                                  const QString &name,
                                                  std::span<const QByteArrayView> pieces) const
{
    const QString path = folderPath + QLatin1Char('/') + name;
    const QByteArray nativeName = QFile::encodeName(name);

    // Hidden, beside the file, so that the rename stays within one file system.
    QByteArray temporaryName = "." + nativeName + ".XXXXXX";
    // makeTemporary fills in the X's in place, so temporaryName then holds the real name used for
    // unlinking and renaming.
    const int fd = m_calls->makeTemporary(folderFd, temporaryName);
    if (fd < 0)
        return systemCallError(errno, folderPath);

    // Removes the temporary and reports the error against the target path; closeFirst is false
    // once the handle is already closed or its close failed.
    auto abandon = [&](int errorNumber, bool closeFirst) -> Result<FileIdentity> {
        if (closeFirst)
            ::close(fd);
        ::unlinkat(folderFd, temporaryName.constData(), 0);
        return systemCallError(errorNumber, path);
    };

    // The replacement keeps the permissions of the file it replaces; a new
    // file gets the usual ones of a document.
    struct stat existing;
    // AT_SYMLINK_NOFOLLOW keeps a symlink at the name from lending its target's mode; 07777 keeps
    // the setuid, setgid and sticky bits along with the permissions, and the default is 0644.
    const mode_t mode =
        ::fstatat(folderFd, nativeName.constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISREG(existing.st_mode)
            ? (existing.st_mode & 07777)
            : (S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH);
    if (::fchmod(fd, mode) != 0)
        return abandon(errno, true);

    // Everything is written, however the system splits it: in batches of as
    // many pieces as one call takes, resuming after a short write.
    std::vector<struct iovec> batch;
    batch.reserve(std::min<size_t>(pieces.size(), IOV_MAX));
    for (size_t next = 0; next < pieces.size();) {
        batch.clear();
        // Empty pieces are skipped but still consumed, so a batch can span more than IOV_MAX
        // pieces, or be empty, in which case nothing is written.
        for (; next < pieces.size() && batch.size() < IOV_MAX; ++next) {
            if (!pieces[next].isEmpty())
                batch.push_back(
                    {const_cast<char *>(pieces[next].data()), size_t(pieces[next].size())});
        }
        size_t first = 0;
        while (first < batch.size()) {
            const ssize_t written =
                m_calls->writev(fd, batch.data() + first, int(batch.size() - first));
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                return abandon(errno, true);
            }
            // Drops the pieces written whole and advances into the first partly written one:
            // pieces of 10 and 20 bytes with a write of 15 leave the second piece starting 5 bytes
            // in, 15 long.
            size_t remaining = size_t(written);
            while (first < batch.size() && remaining >= batch[first].iov_len)
                remaining -= batch[first++].iov_len;
            if (remaining > 0) {
                batch[first].iov_base = static_cast<char *>(batch[first].iov_base) + remaining;
                batch[first].iov_len -= remaining;
            }
        }
    }
    // The data reaches the disk before the rename makes it visible under the target's name.
    if (retryingOnInterrupt([&] { return m_calls->fsync(fd); }) != 0)
        return abandon(errno, true);

    // Taken from the open handle after the flush, so the identity returned is that of the file
    // that becomes the target.
    struct stat written;
    if (::fstat(fd, &written) != 0)
        return abandon(errno, true);
    // A failed close is reported without closing again, since the descriptor is already released.
    if (m_calls->close(fd) != 0)
        return abandon(errno, false);

    // Freeing the replaced file's blocks takes the file system a journal
    // commit; holding the old file open moves that out of the rename, to the
    // moment the handle is closed, which happens off the caller's thread. It
    // is closed only once the folder is flushed: freeing tens of megabytes
    // while the flush runs would hold the flush up.
    const int previous =
        ::openat(folderFd, nativeName.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    // The old file is still in place when the rename fails, so its handle is closed at once and
    // the temporary removed.
    if (m_calls->rename(folderFd, temporaryName.constData(), nativeName.constData()) != 0) {
        if (previous >= 0)
            ::close(previous);
        return abandon(errno, false);
    }
    const int flushed = retryingOnInterrupt([&] { return m_calls->fsyncDirectory(folderFd); });
    // Saved straight away: queueing the release below may change errno.
    const int flushError = errno;
    // Queued whether or not the flush worked, so the old handle is always closed.
    releaseInBackground(previous);
    // The file is already replaced here; the flush failure is reported against the folder.
    if (flushed != 0)
        return systemCallError(flushError, folderPath);
    return identityOf(written);
}

VoidResult DurableFileWriter::createFolders(const QString &path)
{
    // Walks up to the nearest existing ancestor and creates each missing folder on the way back
    // down; an existing non-folder anywhere on the chain gives ENOTDIR.
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    struct stat info;
    if (::stat(QFile::encodeName(absolute).constData(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            return Done{};
        return systemCallError(ENOTDIR, absolute);
    }
    const QString parent = QFileInfo(absolute).path();
    // The root is its own parent, which ends the recursion.
    if (parent != absolute) {
        const VoidResult parentCreated = createFolders(parent);
        if (!parentCreated)
            return parentCreated;
    }
    // EEXIST is accepted because the folder may have been made by someone else since the stat; the
    // umask narrows 0777.
    if (::mkdir(QFile::encodeName(absolute).constData(), 0777) != 0 && errno != EEXIST)
        return systemCallError(errno, absolute);
    return Done{};
}

Result<std::optional<FileIdentity>> DurableFileWriter::identity(const QString &path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        // A missing file is a value, an empty optional, not an error.
        if (errno == ENOENT)
            return std::optional<FileIdentity>();
        return systemCallError(errno, path);
    }
    return std::optional<FileIdentity>(identityOf(info));
}

Result<std::optional<FileContents>>
DurableFileWriter::readRegularFile(const QString &path, qint64 limit, const std::atomic_bool *stop)
{
    // AT_FDCWD resolves a relative path from the working folder.
    return UntrustedFolder::readFileAt(AT_FDCWD, QFile::encodeName(path), path, limit, stop, true);
}
