#include "platform/DurableFileWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

FileIdentity identityOf(const struct stat &info)
{
    return FileIdentity{info.st_dev, info.st_ino, qint64(info.st_size),
                        qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

int retryingOnInterrupt(const std::function<int()> &call)
{
    int result;
    do {
        result = call();
    } while (result == -1 && errno == EINTR);
    return result;
}

} // namespace

ErrorPtr systemCallError(int errorNumber, const QString &path)
{
    return makeError<PlatformError>(
        QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path),
                                     QString::fromLocal8Bit(std::strerror(errorNumber))),
        errorNumber);
}

int FileSystemCalls::makeTemporary(QByteArray &pathTemplate)
{
    return ::mkostemp(pathTemplate.data(), O_CLOEXEC);
}

ssize_t FileSystemCalls::write(int fd, const char *data, size_t size)
{
    return ::write(fd, data, size);
}

int FileSystemCalls::fsync(int fd)
{
    return ::fsync(fd);
}

int FileSystemCalls::close(int fd)
{
    return ::close(fd);
}

int FileSystemCalls::rename(const char *from, const char *to)
{
    return ::rename(from, to);
}

int FileSystemCalls::fsyncDirectory(const char *path)
{
    const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    const int result = ::fsync(fd);
    const int savedErrno = errno;
    ::close(fd);
    errno = savedErrno;
    return result;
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
    const QFileInfo target(path);
    const QString folder = target.absolutePath();
    const QByteArray nativePath = QFile::encodeName(target.absoluteFilePath());
    const QByteArray nativeFolder = QFile::encodeName(folder);

    // Hidden, beside the file, so that the rename stays within one file system.
    QByteArray temporaryPath =
        nativeFolder + "/." + QFile::encodeName(target.fileName()) + ".XXXXXX";
    const int fd = m_calls->makeTemporary(temporaryPath);
    if (fd < 0)
        return systemCallError(errno, folder);

    auto abandon = [&](int errorNumber, bool closeFirst) -> Result<FileIdentity> {
        if (closeFirst)
            ::close(fd);
        ::unlink(temporaryPath.constData());
        return systemCallError(errorNumber, path);
    };

    // The replacement keeps the permissions of the file it replaces; a new
    // file gets the usual ones of a document.
    struct stat existing;
    const mode_t mode = ::stat(nativePath.constData(), &existing) == 0
                            ? (existing.st_mode & 07777)
                            : (S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH);
    if (::fchmod(fd, mode) != 0)
        return abandon(errno, true);

    const char *data = contents.constData();
    size_t remaining = size_t(contents.size());
    while (remaining > 0) {
        const ssize_t written = m_calls->write(fd, data, remaining);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return abandon(errno, true);
        }
        data += written;
        remaining -= size_t(written);
    }
    if (retryingOnInterrupt([&] { return m_calls->fsync(fd); }) != 0)
        return abandon(errno, true);

    struct stat written;
    if (::fstat(fd, &written) != 0)
        return abandon(errno, true);
    if (m_calls->close(fd) != 0)
        return abandon(errno, false);

    if (m_calls->rename(temporaryPath.constData(), nativePath.constData()) != 0)
        return abandon(errno, false);

    if (retryingOnInterrupt([&] { return m_calls->fsyncDirectory(nativeFolder.constData()); }) != 0)
        return systemCallError(errno, folder);
    return identityOf(written);
}

VoidResult DurableFileWriter::createFolders(const QString &path)
{
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    struct stat info;
    if (::stat(QFile::encodeName(absolute).constData(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            return Done{};
        return systemCallError(ENOTDIR, absolute);
    }
    const QString parent = QFileInfo(absolute).path();
    if (parent != absolute) {
        const VoidResult parentCreated = createFolders(parent);
        if (!parentCreated)
            return parentCreated;
    }
    if (::mkdir(QFile::encodeName(absolute).constData(), 0777) != 0 && errno != EEXIST)
        return systemCallError(errno, absolute);
    return Done{};
}

Result<std::optional<FileIdentity>> DurableFileWriter::identity(const QString &path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        if (errno == ENOENT)
            return std::optional<FileIdentity>();
        return systemCallError(errno, path);
    }
    return std::optional<FileIdentity>(identityOf(info));
}
