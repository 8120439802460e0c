#pragma once

#include "platform/DurableFileWriter.h"
#include "platform/FileDescriptor.h"
#include "platform/TessaroError.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <optional>
#include <sys/types.h>

// A folder whose contents may come from someone else (a session kept with
// the photos travels in archives and on shared drives), read by descriptor:
// the folder itself and every folder and file inside it that is opened must
// not be a symbolic link, and a file is opened without blocking and read only
// when it is a regular file within a size limit. So a planted link cannot lead
// a reader out of the folder, a FIFO cannot hang it, and a huge or sparse file
// cannot take its memory.
class UntrustedFolder
{
public:
    UntrustedFolder() = default;
    UntrustedFolder(UntrustedFolder &&other) noexcept = default;
    UntrustedFolder &operator=(UntrustedFolder &&other) noexcept = default;
    UntrustedFolder(const UntrustedFolder &) = delete;
    UntrustedFolder &operator=(const UntrustedFolder &) = delete;
    ~UntrustedFolder() = default;

    // Opens the folder at `path`; refuses a link (ELOOP, with a message that
    // says so) or anything that is not a folder. The folders above it are
    // the user's own and may be links.
    static Result<UntrustedFolder> open(const QString &path);

    const QString &path() const { return m_path; }
    int descriptor() const { return m_fd.get(); }
    bool isOpen() const { return m_fd.isOpen(); }

    // Opens the folder `relativePath` below this one ("a" or "a/b"), each
    // part without following a link.
    Result<UntrustedFolder> subfolder(const QString &relativePath) const;
    // The same, making each part that is missing (in the folder the part
    // above was opened as, so never through a link).
    Result<UntrustedFolder> makeSubfolder(const QString &relativePath) const;

    // The regular file `relativePath` below this folder: none when nothing is
    // there; refused when a part of it is a link, when it is not a regular
    // file, or when it holds more than `limit` bytes (EFBIG, checked before a
    // byte is read). When `stop` becomes true the read gives up (ECANCELED).
    Result<std::optional<FileContents>> read(const QString &relativePath, qint64 limit,
                                             const std::atomic_bool *stop = nullptr) const;

    // Whether `name`, directly in this folder, is a regular file (a link is not).
    bool holdsRegularFile(const QString &name) const;

    // The identity of the entry `name` directly in this folder, a link's own
    // (never what it leads to); none when nothing is there.
    Result<std::optional<FileIdentity>> identity(const QString &name) const;

    // The names of the entries of this folder ("." and ".." left out).
    QStringList names() const { return namesIn(m_fd.get()); }
    static QStringList namesIn(int folderFd);

    // Whether files may be written here for `user`: refused (EPERM, with a
    // message that says why) when the folder belongs to someone else and
    // anyone may write in it, as then anyone can rename, replace or read
    // what is written there.
    VoidResult mayWriteAs(uid_t user) const;

    // The one bounded read every reader of such files goes through: opens
    // `name` relative to `folderFd` (AT_FDCWD for a path) with O_NONBLOCK, and
    // O_NOFOLLOW unless `followLink`, then reads it as read() describes.
    // `path` names the file in errors.
    static Result<std::optional<FileContents>> readFileAt(int folderFd, const QByteArray &name,
                                                          const QString &path, qint64 limit,
                                                          const std::atomic_bool *stop,
                                                          bool followLink);

    // Opens the folder `name` in `parentFd` without following a link, making
    // it when missing and `makeMissing` says so; -1 with errno set otherwise
    // (ELOOP or ENOTDIR for a link or anything else that is not a folder).
    static int openFolderAt(int parentFd, const QByteArray &name, bool makeMissing);

    // Whether a part of a path names only an entry of its folder: not empty,
    // not "." or "..", and without a separator.
    static bool isPlainName(const QString &name);

private:
    UntrustedFolder(int fd, QString path) : m_fd(fd), m_path(std::move(path)) {}

    Result<UntrustedFolder> descend(const QString &relativePath, bool makeMissing) const;

    FileDescriptor m_fd;
    QString m_path;
};
