#pragma once

#include "platform/FileDescriptor.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class FileSystemCalls;

// A folder the helper writes in, held open by descriptor. Its contents can
// come from anywhere (a session kept with the photos travels in archives and
// on shared drives), so every entry is looked at, created, replaced and
// removed relative to the descriptor and without following a symbolic link:
// a link planted where a folder or file of ours belongs is refused, never
// written through.
class OwnedFolder
{
public:
    OwnedFolder() = default;
    OwnedFolder(OwnedFolder &&other) noexcept = default;
    OwnedFolder &operator=(OwnedFolder &&other) noexcept = default;
    OwnedFolder(const OwnedFolder &) = delete;
    OwnedFolder &operator=(const OwnedFolder &) = delete;
    ~OwnedFolder() = default;

    // Opens the folder at `path`, creating it when missing. Every folder of
    // the path below `untrustedBelow` (the photo folder, when `path` lies in
    // it) is opened one by one without following a link; elsewhere only the
    // last component must not be a link.
    static std::optional<OwnedFolder> open(const QString &path, const QString &untrustedBelow,
                                           QString *error);

    int descriptor() const { return m_fd.get(); }
    const QString &path() const { return m_path; }
    QString filePath(const QString &name) const { return m_path + QLatin1Char('/') + name; }

    enum class Kind
    {
        missing,
        file,
        folder,
        other
    };
    // What is at `name`, a link counting as "other"; "other" also when it
    // cannot be looked at.
    Kind kindOf(const QString &name) const;
    // Refuses (false, with a one-line reason) an entry at `name` that is
    // there and is not of kind `expected`.
    bool check(const QString &name, Kind expected, QString *error) const;

    // Opens the subfolder `name`, creating it when `create` says so and it is
    // missing; refuses a link or anything else that is not a folder.
    std::optional<OwnedFolder> subfolder(const QString &name, bool create, QString *error) const;

    // The contents of the regular file `name` (not a link, FIFO or device):
    // none when it is missing, larger than `limit`, or cannot be read. The
    // buffer never exceeds the file's real size.
    std::optional<QByteArray> read(const QString &name, qint64 limit) const;

    // What a replacement flushes to the device: nothing, the new file (after
    // its rename, so that a process ended meanwhile leaves no temporary file;
    // the caller flushes the folder before anything names it), the new file
    // later (its write-back is begun at once and the open file, renamed, is
    // handed to `flushLater`, which flushes and closes it; the caller waits
    // for that, and flushes the folder, before anything names it), or the new
    // file before its rename and the folder after it.
    enum class Flush
    {
        none,
        file,
        later,
        fileAndFolder
    };

    // Replaces `name` with `bytes` through a temporary file of this helper's
    // own naming, renamed into place, flushed as `flush` says through `calls`
    // (the system's when none). `cancelled` is asked just before the rename;
    // when it says so nothing is left behind.
    bool replace(const QString &name, const QByteArray &bytes, Flush flush, QString *error,
                 const std::function<bool()> &cancelled = {}, FileSystemCalls *calls = nullptr,
                 const std::function<void(int fd)> &flushLater = {}) const;
    // `durable`: the file and the folder are flushed.
    bool replace(const QString &name, const QByteArray &bytes, bool durable, QString *error,
                 const std::function<bool()> &cancelled = {}) const
    {
        return replace(name, bytes, durable ? Flush::fileAndFolder : Flush::none, error, cancelled);
    }

    // Flushes the folder itself (its entries: names created, renamed, removed).
    bool flush(FileSystemCalls *calls = nullptr) const;

    // The names of the entries in this folder ("." and ".." left out).
    QStringList names() const;

    // Removes `name` when it is a regular file (a link or folder stays).
    bool removeFile(const QString &name) const;

    // Removes the temporary files that `replace` of a run that was killed
    // left here: regular files whose name begins with this helper's prefix.
    void removeOwnTemporaries() const;

    static QString temporaryPrefix() { return QStringLiteral(".tessaro-partial-"); }

private:
    OwnedFolder(int fd, QString path) : m_fd(fd), m_path(std::move(path)) {}

    FileDescriptor m_fd;
    QString m_path;
};
