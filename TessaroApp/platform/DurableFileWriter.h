#pragma once

#include "platform/TessaroError.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>
#include <span>
#include <sys/types.h>
#include <sys/uio.h>

// Which file a path names at one moment, and in which version: a file that
// was replaced, rewritten or touched since has another identity.
struct FileIdentity
{
    dev_t device = 0;
    ino_t inode = 0;
    qint64 size = 0;
    qint64 modifiedNanoseconds = 0;

    bool operator==(const FileIdentity &) const = default;
};

// The whole contents of one regular file and the identity of what was read.
struct FileContents
{
    QByteArray bytes;
    FileIdentity identity;
};

// The system calls of a durable replacement, one virtual per step, so that a
// test can make any step fail the way a full disk or a failing device would,
// or change the folder between two steps. Each returns what the system call
// returns and leaves errno set on failure. Names are relative to a folder
// held open, so that whatever happens to the folder's path meanwhile, every
// step works in the one folder opened.
class FileSystemCalls
{
public:
    virtual ~FileSystemCalls() = default;
    // Creates and opens a new file in the folder `folderFd`, named
    // `nameTemplate` with its last six letters ("XXXXXX") replaced by letters
    // and digits no other entry there has; never through a link.
    virtual int makeTemporary(int folderFd, QByteArray &nameTemplate);
    virtual ssize_t writev(int fd, const struct iovec *pieces, int count);
    virtual int fsync(int fd);
    virtual int close(int fd);
    // Renames `from` to `to`, both in the folder `folderFd`.
    virtual int rename(int folderFd, const char *from, const char *to);
    virtual int fsyncDirectory(int folderFd);
    // Flushes every file of the file system that holds the open folder `fd` (syncfs).
    virtual int syncFileSystem(int fd);
    // The user this process writes as: a folder's owner is compared with it.
    virtual uid_t user();

    // The calls of the running system.
    static std::shared_ptr<FileSystemCalls> system();
};

// Replaces a file so that after a crash or power loss either the old or the
// new contents are there, whole: the bytes go to a temporary file in the same
// folder, which is flushed to the device, renamed over the old file, and the
// folder itself is flushed so that the rename is kept too.
class DurableFileWriter
{
public:
    explicit DurableFileWriter(std::shared_ptr<FileSystemCalls> calls = FileSystemCalls::system());

    // Writes `contents` to `path`. On success gives the identity the new file
    // has (what a later stat of `path` shows while nobody else touched it).
    // Until the rename, a failure leaves the old file as it was and removes the
    // temporary file; a failure to flush the folder after the rename is still
    // reported, as the new contents may not survive a power loss.
    Result<FileIdentity> replace(const QString &path, const QByteArray &contents) const;
    // The same with the contents given as pieces written one after the other,
    // so that a large file kept in pieces needs no copy into one buffer.
    Result<FileIdentity> replace(const QString &path, std::span<const QByteArrayView> pieces) const;
    // The same for the file `name` in the folder held open as `folderFd`
    // (`folderPath` names it in errors): every step, from the temporary file
    // to the flush of the folder, is relative to that descriptor, so a folder
    // renamed or swapped for a link meanwhile cannot lead the bytes elsewhere.
    Result<FileIdentity> replaceIn(int folderFd, const QString &folderPath, const QString &name,
                                   std::span<const QByteArrayView> pieces) const;

    // Waits until the replaced files are released (their space freed), for
    // measurements that must not overlap with it.
    static void waitForPendingReleases();

    // Creates the folder and any missing folders above it.
    static VoidResult createFolders(const QString &path);

    // The identity of the file at `path`; none when nothing is there; an
    // error when it cannot be looked at.
    static Result<std::optional<FileIdentity>> identity(const QString &path);

    // Reads the regular file at `path`; none when nothing is there (also a
    // link that leads nowhere). A FIFO, device, socket or folder is refused
    // without blocking on it or reading from it, and so is a file of more than
    // `limit` bytes, so that no odd file can hang the caller or exhaust memory.
    // When `stop` becomes true the reading gives up (ECANCELED) after the
    // piece it is reading, for a caller that no longer wants a large file.
    static Result<std::optional<FileContents>>
    readRegularFile(const QString &path, qint64 limit, const std::atomic_bool *stop = nullptr);

private:
    std::shared_ptr<FileSystemCalls> m_calls;
};

// A failed system call in the platform's own words, naming the file.
ErrorPtr systemCallError(int errorNumber, const QString &path);
