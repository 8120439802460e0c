/*
 * Takes and releases flock locks on a lock file opened relative to a folder descriptor, or to the
 * current folder through acquire(); the descriptor in m_fd is the lock, so closing it releases it
 * and moving hands it over.
 */
#include "platform/FileLock.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

FileLock::FileLock(FileLock &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

FileLock &FileLock::operator=(FileLock &&other) noexcept
{
    if (this != &other) {
        release();
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

FileLock::~FileLock()
{
    release();
}

int FileLock::acquire(const QString &path, bool wait, bool shared)
{
    return acquireAt(AT_FDCWD, path, wait, shared);
}

int FileLock::acquireAt(int folderFd, const QString &name, bool wait, bool shared)
{
    // Any lock already held is dropped first, so a failed attempt leaves nothing held.
    release();
    const int fd = ::openat(folderFd, QFile::encodeName(name).constData(),
                            O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    int result;
    // Retried on EINTR, since a signal can interrupt a flock that is waiting.
    do {
        result = ::flock(fd, (shared ? LOCK_SH : LOCK_EX) | (wait ? 0 : LOCK_NB));
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    m_fd = fd;
    return 0;
}

void FileLock::release()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}
