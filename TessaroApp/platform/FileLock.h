#pragma once

#include <QString>

// An advisory lock (flock) on a lock file, held from acquire() until release()
// or the end of the object. Everyone who agrees on the lock file excludes the
// others, in this process or any other; shared holders only exclude an
// exclusive one. The lock goes with the process, so a holder that is killed
// releases it.
class FileLock
{
public:
    FileLock() = default;
    FileLock(FileLock &&other) noexcept;
    FileLock &operator=(FileLock &&other) noexcept;
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;
    ~FileLock();

    // Opens the lock file at `path` (created when missing, never through a
    // symbolic link) and takes the lock, waiting for another holder when `wait`
    // is true, else giving up at once with EWOULDBLOCK. Gives 0 once the lock
    // is held, else the errno of the step that failed.
    int acquire(const QString &path, bool wait, bool shared = false);
    // The same for the lock file `name` in the folder held open as `folderFd`.
    int acquireAt(int folderFd, const QString &name, bool wait, bool shared = false);
    bool isHeld() const { return m_fd >= 0; }
    void release();

private:
    int m_fd = -1;
};
