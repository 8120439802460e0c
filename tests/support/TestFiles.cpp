/*
 * Gives tests file helpers on Linux: writing files along with their folders, finding what a
 * descriptor names through /proc, writing a kept analysis record where the portable storage mode
 * puts it, taking a byte-for-byte snapshot of a folder tree, and listing the entries of a folder
 * that were opened while some work ran, through inotify.
 */
#include "support/TestFiles.h"

#include "analysis/AnalysisStorage.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/inotify.h>
#include <unistd.h>

bool writeTestFile(const QString &path, const QByteArray &contents)
{
    // The parent folder is made first; mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    QFile file(path);
    // False when the file cannot be opened or when fewer bytes than `contents` holds were written.
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

QString pathOfDescriptor(int fd)
{
    // Each open descriptor appears under /proc/self/fd as a link to what it names; the target is
    // empty when there is no such link.
    return QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(fd));
}

QString writeKeptAnalysis(const QString &photoFolder, int groupCount, bool damaged)
{
    // Photo `index` is IMG_<index>.JPG in `photoFolder`, recorded with its path and its file name.
    const auto record = [&photoFolder](int index) {
        const QString name = QStringLiteral("IMG_%1.JPG").arg(index);
        return QJsonObject{{"path", QString(photoFolder + u'/' + name)}, {"filename", name}};
    };
    QJsonArray groups;
    for (int g = 0; g < groupCount; ++g)
        groups.append(QJsonObject{{"id", QStringLiteral("group_%1").arg(g + 1)},
                                  {"photos", QJsonArray{record(g)}}});
    // With 2 groups, group_1 holds IMG_0 and group_2 holds IMG_1, IMG_9 is ungrouped, and the
    // summary counts 3 photos: 2 grouped and 1 ungrouped.
    const QJsonObject summary{
        {"total_photos", groupCount + 1}, {"grouped_count", groupCount}, {"ungrouped_count", 1}};
    const QByteArray contents =
        damaged ? QByteArray("{\"groups\": [")
                : QJsonDocument(QJsonObject{{"summary", summary},
                                            {"groups", groups},
                                            {"ungrouped", QJsonArray{record(9)}},
                                            {"sourceRoot", photoFolder}})
                      .toJson();
    // The file goes where the portable storage mode keeps the analysis for `photoFolder`.
    const QString path = AnalysisStorageResolver()
                             .locations(photoFolder, AnalysisStorageMode::portable)
                             .outputDirectory +
                         QStringLiteral("/analysis.json");
    return writeTestFile(path, contents) ? path : QString();
}

QMap<QString, QByteArray> folderSnapshot(const QString &root)
{
    QMap<QString, QByteArray> entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        // Keys are paths relative to `root`, each beginning with '/'.
        const QString name = info.filePath().mid(root.size());
        // Links are tested before files because isFile follows a link; only the link's target is
        // kept.
        if (info.isSymLink()) {
            entries.insert(name, "-> " + QFile::encodeName(info.symLinkTarget()));
        } else if (info.isFile()) {
            QFile file(info.filePath());
            entries.insert(name, file.open(QIODevice::ReadOnly) ? file.readAll() : "unreadable");
        } else {
            entries.insert(name, "folder");
        }
    }
    return entries;
}

QStringList entriesOpenedIn(const QString &folder, const std::function<void()> &work)
{
    QStringList opened;
    // The watch is set before `work` runs so that every open during it is queued; IN_NONBLOCK
    // makes the reads below stop once the queue is empty.
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0 || ::inotify_add_watch(fd, QFile::encodeName(folder).constData(), IN_OPEN) < 0) {
        if (fd >= 0)
            ::close(fd);
        // A failure comes back as a single entry naming the folder, so a test comparing lists
        // fails and shows that reason.
        return {QStringLiteral("<cannot watch %1>").arg(folder)};
    }
    work();
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count <= 0)
            break;
        for (ssize_t at = 0; at < count;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            // Events with no name are about the folder itself and are left out; repeated opens of
            // one entry are listed once, in the order of first opening.
            if (event->len > 0 && !opened.contains(QFile::decodeName(event->name)))
                opened.append(QFile::decodeName(event->name));
            // Each event is its fixed header followed by `len` bytes of name.
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    ::close(fd);
    return opened;
}
