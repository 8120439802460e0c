/*
 * Walks a folder tree with POSIX directory descriptors and reports entries through the photo and
 * skipped callbacks. The constructor resolves the root once, so that symbolic links can be placed
 * inside or outside it. Folders given to excludeFolder are matched by device and inode during the
 * walk. run opens the root and hands its descriptor to walk. walk reports files as readdir lists
 * them, gathers subfolders, sorts them by raw name and enters each through openat. A name that is
 * not UTF-8 anywhere above a file is carried down as validNames.
 */
#include "helper/FolderScanner.h"

#include "analysis/PhotoSourceFormat.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

// Deeper than any real photo library; a guard against pathological trees.
constexpr int maximumDepth = 64;

// The hidden folder that keeps an analysis beside its photos.
constexpr char portableSessionFolder[] = ".tessaro";

std::optional<QString> utf8Name(const QByteArray &name)
{
    // The decoder is stateless, so each name is decoded on its own, and hasError flags any invalid
    // UTF-8 sequence.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(name);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// Bad bytes become replacement characters. This text is used only for the displayed path and the
// reasons, never as a photo's filename.
QString lossyName(const QByteArray &name)
{
    return QString::fromUtf8(name);
}

QString specialFileReason(mode_t mode)
{
    if (S_ISFIFO(mode))
        return QStringLiteral("not a regular file (FIFO)");
    if (S_ISSOCK(mode))
        return QStringLiteral("not a regular file (socket)");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("not a regular file (device)");
    return QStringLiteral("not a regular file");
}

} // namespace

FolderScanner::FolderScanner(QString root, Callbacks callbacks)
    : m_root(std::move(root)), m_callbacks(std::move(callbacks))
{
    // realpath fails on a missing root. m_resolvedRoot then stays empty, and every link is
    // reported as leading outside.
    if (char *resolved = ::realpath(QFile::encodeName(m_root).constData(), nullptr)) {
        m_resolvedRoot = QByteArray(resolved);
        std::free(resolved);
    }
}

void FolderScanner::excludeFolder(const QString &path)
{
    struct stat info
    {};
    // A path that cannot be looked at adds no exclusion.
    if (::stat(QFile::encodeName(path).constData(), &info) == 0)
        m_excluded.append({info.st_dev, info.st_ino});
}

bool FolderScanner::run(const std::atomic<bool> &stop)
{
    const int fd =
        ::open(QFile::encodeName(m_root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        // run returns false only when the root cannot be opened; a walk ended early by stop still
        // returns true.
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    walk(fd, m_root, true, 0, stop);
    return true;
}

QString FolderScanner::linkReason(int folderFd, const QByteArray &name, const QString &path) const
{
    struct stat target
    {};
    // Without AT_SYMLINK_NOFOLLOW, fstatat follows the link. ELOOP marks a cycle, and any other
    // failure is reported as a link to nothing.
    if (::fstatat(folderFd, name.constData(), &target, 0) != 0) {
        if (errno == ELOOP)
            return QStringLiteral("symbolic link loop");
        return QStringLiteral("symbolic link to nothing");
    }
    QByteArray resolved;
    if (char *real = ::realpath(QFile::encodeName(path).constData(), nullptr)) {
        resolved = QByteArray(real);
        std::free(real);
    }
    // The target is inside when it equals the root or starts with the root plus "/". The slash
    // keeps "/photos2" from matching a root of "/photos".
    const bool inside =
        !m_resolvedRoot.isEmpty() &&
        (resolved == m_resolvedRoot || resolved.startsWith(QByteArray(m_resolvedRoot + '/')));
    return inside ? QStringLiteral("symbolic link (not followed)")
                  : QStringLiteral("symbolic link leads outside the folder (not followed)");
}

void FolderScanner::walk(int folderFd, const QString &folderPath, bool validNames, int depth,
                         const std::atomic<bool> &stop)
{
    // On success fdopendir owns the descriptor, and closedir at the end closes it; on failure it
    // is closed here.
    DIR *folder = ::fdopendir(folderFd);
    if (!folder) {
        ::close(folderFd);
        return;
    }
    std::vector<std::tuple<QByteArray, QString, bool>> subfolders;
    // Entries are handled in the order the folder lists them, as they are
    // read: a folder of 100,000 photos is not first read whole for a sort.
    while (dirent *entry = ::readdir(folder)) {
        const QByteArray name(entry->d_name);
        // Hidden entries are looked at like any other: the application counts
        // hidden photo files too. Only the portable session folder is never
        // entered, wherever it lies.
        if (name == "." || name == ".." || name == portableSessionFolder)
            continue;
        // stop is checked for each entry and before each subfolder, so a stop ends every open
        // level after its current entry.
        if (stop.load(std::memory_order_relaxed))
            break;
        const std::optional<QString> text = utf8Name(name);
        const QString displayName = text ? *text : lossyName(name);
        const QString path = folderPath + QLatin1Char('/') + displayName;
        // A name that is not UTF-8 here or above cannot be written into the
        // analysis or opened again by the application.
        const bool validName = validNames && text.has_value();
        struct stat info
        {};
        // AT_SYMLINK_NOFOLLOW makes a link look like a link, so it is reported below and never
        // walked into.
        if (::fstatat(folderFd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            m_callbacks.skipped(SkipCategory::unsupported, path,
                                QStringLiteral("cannot be looked at: ") +
                                    QString::fromLocal8Bit(std::strerror(errno)));
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            // An excluded folder is dropped without a skipped report.
            if (!m_excluded.contains(std::pair<dev_t, ino_t>{info.st_dev, info.st_ino}))
                subfolders.emplace_back(name, path, validName);
            continue;
        }
        if (S_ISLNK(info.st_mode)) {
            m_callbacks.skipped(SkipCategory::unsupported, path, linkReason(folderFd, name, path));
            continue;
        }
        if (!S_ISREG(info.st_mode)) {
            m_callbacks.skipped(SkipCategory::unsupported, path, specialFileReason(info.st_mode));
            continue;
        }
        if (!PhotoSourceFormat::isCandidatePhoto(displayName)) {
            m_callbacks.skipped(SkipCategory::unsupported, path,
                                validName ? QStringLiteral("not a photo file type")
                                          : QStringLiteral("not a photo file type; its name or "
                                                           "a folder above it is not valid UTF-8"));
            continue;
        }
        // From here on the file looks like a photo: whatever becomes of it is
        // counted as a photo that could not be read, never as "not a photo".
        const PhotoKind kind = PhotoReader::kindOf(displayName);
        // The name test comes after the type test. A non-photo with a bad name still says "not a
        // photo file type", and a photo with one is counted under its kind.
        if (!validName) {
            m_callbacks.skipped(PhotoReader::categoryOf(kind), path,
                                text ? QStringLiteral("a folder above it has a name that is not "
                                                      "valid UTF-8")
                                     : QStringLiteral("file name is not valid UTF-8"));
            continue;
        }
        ScannedPhoto photo;
        photo.path = path;
        photo.filename = *text;
        photo.fileSize = info.st_size;
        // Example: tv_sec 10 and tv_nsec 5 give 10,000,000,005 nanoseconds.
        photo.modifiedNanoseconds = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
        photo.kind = kind;
        if (photo.fileSize == 0) {
            m_callbacks.skipped(PhotoReader::categoryOf(photo.kind), path,
                                QStringLiteral("empty file"));
            continue;
        }
        m_callbacks.photo(std::move(photo));
    }

    // Tuples sort by their first element, the raw name bytes, so subfolders are entered in byte
    // order.
    std::sort(subfolders.begin(), subfolders.end());
    for (const auto &[name, path, validName] : subfolders) {
        if (stop.load(std::memory_order_relaxed))
            break;
        // The root is depth 0. A subfolder whose depth would be 64 is reported instead of opened,
        // so the deepest folder walked is at depth 63.
        if (depth + 1 >= maximumDepth) {
            m_callbacks.skipped(SkipCategory::unsupported, path,
                                QStringLiteral("folder nested too deeply"));
            continue;
        }
        const int fd =
            ::openat(folderFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            m_callbacks.skipped(SkipCategory::unsupported, path,
                                QStringLiteral("folder cannot be read: ") +
                                    QString::fromLocal8Bit(std::strerror(errno)));
            continue;
        }
        // The child walk takes ownership of fd and closes it.
        walk(fd, path, validName, depth + 1, stop);
    }
    ::closedir(folder);
}
