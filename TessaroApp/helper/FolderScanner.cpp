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
#include <unistd.h>
#include <vector>

namespace {

// Deeper than any real photo library; a guard against pathological trees.
constexpr int maximumDepth = 64;

std::optional<QString> utf8Name(const QByteArray &name)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(name);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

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
    if (char *resolved = ::realpath(QFile::encodeName(m_root).constData(), nullptr)) {
        m_resolvedRoot = QByteArray(resolved);
        std::free(resolved);
    }
}

void FolderScanner::excludeFolder(const QString &path)
{
    struct stat info
    {};
    if (::stat(QFile::encodeName(path).constData(), &info) == 0)
        m_excluded.append({info.st_dev, info.st_ino});
}

bool FolderScanner::run(const std::atomic<bool> &stop)
{
    const int fd =
        ::open(QFile::encodeName(m_root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    walk(fd, m_root, 0, stop);
    return true;
}

QString FolderScanner::linkReason(int folderFd, const QByteArray &name, const QString &path) const
{
    struct stat target
    {};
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
    const bool inside =
        !m_resolvedRoot.isEmpty() &&
        (resolved == m_resolvedRoot || resolved.startsWith(QByteArray(m_resolvedRoot + '/')));
    return inside ? QStringLiteral("symbolic link (not followed)")
                  : QStringLiteral("symbolic link leads outside the folder (not followed)");
}

void FolderScanner::walk(int folderFd, const QString &folderPath, int depth,
                         const std::atomic<bool> &stop)
{
    DIR *folder = ::fdopendir(folderFd);
    if (!folder) {
        ::close(folderFd);
        return;
    }
    std::vector<std::pair<QByteArray, QString>> subfolders;
    // Entries are handled in the order the folder lists them, as they are
    // read: a folder of 100,000 photos shows its first ones at once, where
    // sorting would first read every name.
    while (dirent *entry = ::readdir(folder)) {
        if (entry->d_name[0] == '.') // ".", "..", and hidden entries
            continue;
        const QByteArray name(entry->d_name);
        if (stop.load(std::memory_order_relaxed))
            break;
        const std::optional<QString> text = utf8Name(name);
        const QString path = folderPath + QLatin1Char('/') + (text ? *text : lossyName(name));
        struct stat info
        {};
        if (::fstatat(folderFd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            m_callbacks.skipped(SkipCategory::unsupported, path,
                                QStringLiteral("cannot be looked at: ") +
                                    QString::fromLocal8Bit(std::strerror(errno)));
            continue;
        }
        if (!text) {
            m_callbacks.skipped(SkipCategory::unsupported, path,
                                S_ISDIR(info.st_mode)
                                    ? QStringLiteral("folder name is not valid UTF-8")
                                    : QStringLiteral("file name is not valid UTF-8"));
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            if (!m_excluded.contains(std::pair<dev_t, ino_t>{info.st_dev, info.st_ino}))
                subfolders.emplace_back(name, path);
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
        if (!PhotoSourceFormat::isCandidatePhoto(*text)) {
            m_callbacks.skipped(SkipCategory::unsupported, path,
                                QStringLiteral("unsupported file type"));
            continue;
        }
        ScannedPhoto photo;
        photo.path = path;
        photo.filename = *text;
        photo.fileSize = info.st_size;
        photo.modifiedNanoseconds = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
        photo.kind = PhotoReader::kindOf(*text);
        if (photo.fileSize == 0) {
            m_callbacks.skipped(PhotoReader::categoryOf(photo.kind), path,
                                QStringLiteral("empty file"));
            continue;
        }
        m_callbacks.photo(std::move(photo));
    }

    std::sort(subfolders.begin(), subfolders.end());
    for (const auto &[name, path] : subfolders) {
        if (stop.load(std::memory_order_relaxed))
            break;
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
        walk(fd, path, depth + 1, stop);
    }
    ::closedir(folder);
}
