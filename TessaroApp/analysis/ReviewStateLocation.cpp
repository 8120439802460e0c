#include "analysis/ReviewStateLocation.h"

#include "platform/DurableFileWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <deque>
#include <mutex>
#include <optional>

namespace ReviewStateLocation {

namespace {

QString documentFolder(const QString &analysisDocumentPath)
{
    return QDir::cleanPath(QFileInfo(analysisDocumentPath).absolutePath());
}

bool liesInside(const QString &path, const QString &folder)
{
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    return path.size() > prefix.size() && path.startsWith(prefix);
}

// Whether the way from `folder` down to the folder the file would be written
// into holds no symbolic link: the folder itself and every existing folder
// below it are looked at as they are, never resolved. A link there could lead
// the write anywhere, also when it points back inside (its target may change).
bool noLinkOnTheWay(const QString &candidate, const QString &folder)
{
    QString step = folder;
    const QStringList parts = QStringView(candidate)
                                  .sliced(folder.size())
                                  .toString()
                                  .split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (qsizetype i = -1; i + 1 < parts.size(); ++i) {
        if (i >= 0)
            step += QLatin1Char('/') + parts[i];
        const QFileInfo info(step);
        if (info.isSymLink())
            return false;
        if (!info.exists())
            return true; // nothing further on disk that a link could redirect
    }
    return true;
}

// The session folder of each file confined() gave in a folder below it, as
// the file's path alone does not tell where the session's folders begin.
// Kept for the life of the process, for at most as many files as no process
// opens sessions of (the oldest go first; a file forgotten is reached from
// its own folder, as one beside its document is).
class SessionFolders
{
public:
    void note(const QString &file, const QString &sessionFolder)
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_folders.find(file);
        if (found != m_folders.end()) {
            // Two documents naming one file: the outer session folder holds
            // more of the way, all of which is then opened without a link.
            if (sessionFolder.size() < found->size())
                *found = sessionFolder;
            return;
        }
        if (m_order.size() >= limit) {
            m_folders.remove(m_order.front());
            m_order.pop_front();
        }
        m_order.push_back(file);
        m_folders.insert(file, sessionFolder);
    }

    std::optional<QString> of(const QString &file) const
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_folders.constFind(file);
        return found == m_folders.constEnd() ? std::nullopt : std::optional<QString>(*found);
    }

private:
    static constexpr std::size_t limit = 4096;
    mutable std::mutex m_mutex;
    QHash<QString, QString> m_folders;
    std::deque<QString> m_order;
};

SessionFolders &sessionFolders()
{
    static SessionFolders folders;
    return folders;
}

} // namespace

QString besideDocument(const QString &analysisDocumentPath)
{
    return documentFolder(analysisDocumentPath) + QStringLiteral("/review-state.json");
}

QString confined(const QString &declaredPath, const QString &analysisDocumentPath)
{
    const QString folder = documentFolder(analysisDocumentPath);
    if (declaredPath.isEmpty())
        return besideDocument(analysisDocumentPath);
    const QString candidate = QDir::cleanPath(QDir::isAbsolutePath(declaredPath)
                                                  ? declaredPath
                                                  : folder + QLatin1Char('/') + declaredPath);
    if (!liesInside(candidate, folder) || !noLinkOnTheWay(candidate, folder))
        return besideDocument(analysisDocumentPath);
    if (QFileInfo(candidate).path() != folder)
        sessionFolders().note(candidate, folder);
    return candidate;
}

Result<UntrustedFolder> openFolder(const QString &reviewStateURL, bool makeMissing)
{
    const QString file = QDir::cleanPath(QFileInfo(reviewStateURL).absoluteFilePath());
    const QString folder = QFileInfo(file).path();
    const QString session = sessionFolders().of(file).value_or(folder);
    if (makeMissing) {
        if (const VoidResult made = DurableFileWriter::createFolders(session); !made)
            return made.error();
    }
    auto opened = UntrustedFolder::open(session);
    if (!opened || session == folder)
        return opened;
    const QString below = folder.mid(session.size() + 1);
    return makeMissing ? opened.value().makeSubfolder(below) : opened.value().subfolder(below);
}

} // namespace ReviewStateLocation
