/*
 * Holds the helper's writing to folders kept open by descriptor. open() reaches a folder, and
 * every later lookup, subfolder, read, replacement and removal is made relative to that descriptor
 * with links refused. replace() writes a randomly named temporary file, renames it over the target
 * and flushes as asked. removeOwnTemporaries() clears what an ended replace() left behind.
 * Failures come back as one-line reasons through the error pointer.
 */
#include "helper/OwnedFolder.h"

#include "platform/DurableFileWriter.h"
#include "platform/UntrustedFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// O_NOFOLLOW makes a link fail with ELOOP and O_DIRECTORY makes a non-folder fail with ENOTDIR,
// which open() reports as a refusal.
constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString refusal(const QString &path)
{
    return QStringLiteral("%1 is a symbolic link or not a folder of its own; nothing was written")
        .arg(path);
}

// Loops because write() may take fewer bytes than asked. An interrupted call is retried, and a
// zero-byte write counts as failure so the loop cannot spin.
bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += wrote;
    }
    return true;
}

} // namespace

std::optional<OwnedFolder> OwnedFolder::open(const QString &path, const QString &untrustedBelow,
                                             QString *error)
{
    const QString target = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QString base = untrustedBelow.isEmpty()
                             ? QString()
                             : QDir::cleanPath(QFileInfo(untrustedBelow).absoluteFilePath());
    // Inside the base, the walk opens the base itself and then descends one component at a time
    // through subfolder(), creating what is missing: base /p and target /p/a/b open /p, then a,
    // then b. The added '/' keeps /p2 from counting as inside /p.
    if (!base.isEmpty() && (target == base || target.startsWith(base + QLatin1Char('/')))) {
        int fd = ::open(QFile::encodeName(base).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            *error = QStringLiteral("Cannot open %1: %2").arg(base, systemError(errno));
            return std::nullopt;
        }
        OwnedFolder folder(fd, base);
        const QStringList parts = target.mid(base.size()).split(u'/', Qt::SkipEmptyParts);
        for (const QString &part : parts) {
            std::optional<OwnedFolder> next = folder.subfolder(part, true, error);
            if (!next)
                return std::nullopt;
            folder = std::move(*next);
        }
        return folder;
    }
    // Outside the base, the path is created only when nothing stands there. An existing link is
    // not created through but left for the open below to refuse.
    if (!QFileInfo(target).isDir() && !QFileInfo(target).isSymLink() && !QDir().mkpath(target)) {
        *error = QStringLiteral("Cannot create the folder %1").arg(target);
        return std::nullopt;
    }
    const int fd = ::open(QFile::encodeName(target).constData(), folderFlags);
    if (fd < 0) {
        *error = errno == ELOOP || errno == ENOTDIR
                     ? refusal(target)
                     : QStringLiteral("Cannot open %1: %2").arg(target, systemError(errno));
        return std::nullopt;
    }
    return OwnedFolder(fd, target);
}

OwnedFolder::Kind OwnedFolder::kindOf(const QString &name) const
{
    struct stat info
    {};
    // AT_SYMLINK_NOFOLLOW describes a link itself, so a link is neither file nor folder here.
    if (::fstatat(m_fd.get(), QFile::encodeName(name).constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Kind::missing : Kind::other;
    if (S_ISREG(info.st_mode))
        return Kind::file;
    if (S_ISDIR(info.st_mode))
        return Kind::folder;
    return Kind::other;
}

bool OwnedFolder::check(const QString &name, Kind expected, QString *error) const
{
    const Kind kind = kindOf(name);
    // A missing entry passes, since the caller may create it.
    if (kind == Kind::missing || kind == expected)
        return true;
    *error =
        expected == Kind::folder
            ? refusal(filePath(name))
            : QStringLiteral("%1 is a symbolic link or not a regular file; nothing was written")
                  .arg(filePath(name));
    return false;
}

std::optional<OwnedFolder> OwnedFolder::subfolder(const QString &name, bool create,
                                                  QString *error) const
{
    const int fd = UntrustedFolder::openFolderAt(m_fd.get(), QFile::encodeName(name), create);
    if (fd < 0) {
        if (error) {
            *error =
                errno == ELOOP || errno == ENOTDIR || errno == EEXIST
                    ? refusal(filePath(name))
                    : QStringLiteral("Cannot open %1: %2").arg(filePath(name), systemError(errno));
        }
        return std::nullopt;
    }
    return OwnedFolder(fd, filePath(name));
}

std::optional<QByteArray> OwnedFolder::read(const QString &name, qint64 limit) const
{
    // O_NONBLOCK keeps a FIFO put at this name from holding the open. fstat then lets only a
    // regular file through.
    const int fd = ::openat(m_fd.get(), QFile::encodeName(name).constData(),
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat info
    {};
    std::optional<QByteArray> contents;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= limit) {
        // Never more than the file holds now: a length it claims is no reason
        // to allocate, and a file that grows meanwhile is cut at this size.
        QByteArray bytes(qsizetype(info.st_size), Qt::Uninitialized);
        qsizetype filled = 0;
        bool failed = false;
        while (filled < bytes.size()) {
            const ssize_t count = ::read(fd, bytes.data() + filled, size_t(bytes.size() - filled));
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0) {
                failed = true;
                break;
            }
            // A file shrunk since fstat ends the loop early, and the buffer is cut to what was
            // read.
            if (count == 0)
                break;
            filled += count;
        }
        // A read error gives no contents at all rather than a partial buffer.
        if (!failed) {
            bytes.truncate(filled);
            contents = std::move(bytes);
        }
    }
    ::close(fd);
    return contents;
}

bool OwnedFolder::flush(FileSystemCalls *calls) const
{
    // Without calls of its own, the caller gets the system's.
    FileSystemCalls &system = calls ? *calls : *FileSystemCalls::system();
    return system.fsync(m_fd.get()) == 0;
}

bool OwnedFolder::replace(const QString &name, const QByteArray &bytes, Flush flush, QString *error,
                          const std::function<bool()> &cancelled, FileSystemCalls *calls,
                          const std::function<void(int fd)> &flushLater) const
{
    // With no callback to hand the file to, a later flush becomes a flush of the file itself.
    if (flush == Flush::later && !flushLater)
        flush = Flush::file;
    FileSystemCalls &system = calls ? *calls : *FileSystemCalls::system();
    const QByteArray target = QFile::encodeName(name);
    QByteArray temporary;
    int fd = -1;
    // Up to 100 random names are tried. O_EXCL with O_NOFOLLOW refuses any existing entry, a
    // planted link included, and only EEXIST leads to another try.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = QFile::encodeName(temporaryPrefix() + name + QLatin1Char('-')) +
                    QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        fd = ::openat(m_fd.get(), temporary.constData(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        if (error)
            *error = QStringLiteral("Cannot write %1: %2").arg(filePath(name), systemError(errno));
        return false;
    }
    const bool written =
        writeAll(fd, bytes) && (flush != Flush::fileAndFolder || system.fsync(fd) == 0);
    // errno is saved now because the calls that follow may change it before a write failure is
    // reported.
    const int writeError = errno;
    // The device starts taking the bytes now, while this thread goes on; the
    // flush later finds them written and waits little.
    if (written && flush == Flush::later)
        ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    // cancelled is asked after the bytes are written but before the rename, so a cancelled
    // replacement leaves the old file as it was and removes the temporary.
    if (!written || (cancelled && cancelled()) ||
        ::renameat(m_fd.get(), temporary.constData(), m_fd.get(), target.constData()) != 0) {
        // After a successful write the failure is the rename's, whose errno is current; otherwise
        // the one saved after writing is used.
        const int failure = written ? errno : writeError;
        ::close(fd);
        ::unlinkat(m_fd.get(), temporary.constData(), 0);
        if (error)
            *error =
                QStringLiteral("Cannot write %1: %2").arg(filePath(name), systemError(failure));
        return false;
    }
    if (flush == Flush::later) {
        // The descriptor now belongs to flushLater, which closes it, so it is not closed here.
        flushLater(fd);
        return true;
    }
    // A file flushed by itself is flushed after its rename: should the
    // process be ended during the flush, no temporary file is left behind,
    // and nothing names the file before its folder is flushed too.
    const bool flushed = flush != Flush::file || system.fsync(fd) == 0;
    // Saved before close(), which may change errno.
    const int flushError = errno;
    if (::close(fd) != 0 || !flushed) {
        if (error)
            *error = QStringLiteral("Cannot write %1: %2")
                         .arg(filePath(name), systemError(flushed ? errno : flushError));
        return false;
    }
    // For fileAndFolder the file was flushed before the rename. Flushing the folder makes the
    // rename itself last.
    if (flush == Flush::fileAndFolder && !this->flush(&system)) {
        if (error)
            *error = QStringLiteral("Cannot flush %1: %2").arg(m_path, systemError(errno));
        return false;
    }
    return true;
}

bool OwnedFolder::removeFile(const QString &name) const
{
    // Only a regular file is unlinked. A link, folder or missing entry gives false and is left
    // alone.
    return kindOf(name) == Kind::file &&
           ::unlinkat(m_fd.get(), QFile::encodeName(name).constData(), 0) == 0;
}

QStringList OwnedFolder::names() const
{
    return UntrustedFolder::namesIn(m_fd.get());
}

void OwnedFolder::removeOwnTemporaries() const
{
    for (const QString &name : names()) {
        // Entries with the prefix that are links or folders stay, since removeFile takes only
        // regular files.
        if (name.startsWith(temporaryPrefix()))
            removeFile(name);
    }
}
