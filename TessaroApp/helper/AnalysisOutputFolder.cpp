#include "helper/AnalysisOutputFolder.h"

#include "analysis/SortedJsonWriter.h"
#include "platform/DurableFileWriter.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr qint64 largestManifest = qint64(1) << 30;

QStringList assetFolders()
{
    return {QStringLiteral("thumbnails"), QStringLiteral("derivatives")};
}

bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += wrote;
    }
    return true;
}

} // namespace

AnalysisOutputFolder::AnalysisOutputFolder(QString path, std::shared_ptr<FileSystemCalls> calls)
    : m_path(std::move(path)), m_calls(std::move(calls))
{}

QString AnalysisOutputFolder::thumbnailName(qint64 id)
{
    return QString::asprintf("%06lld.jpg", static_cast<long long>(id));
}

QString AnalysisOutputFolder::thumbnailPath(qint64 id) const
{
    return m_path + QStringLiteral("/thumbnails/") + thumbnailName(id);
}

QString AnalysisOutputFolder::derivativeRelativePath(qint64 id)
{
    return QStringLiteral("derivatives/") + thumbnailName(id);
}

QString AnalysisOutputFolder::derivativePath(qint64 id) const
{
    return m_path + QLatin1Char('/') + derivativeRelativePath(id);
}

bool AnalysisOutputFolder::prepare(QString *error)
{
    for (const QString &name : assetFolders()) {
        QDir folder(m_path + QLatin1Char('/') + name);
        if (!folder.exists() && !QDir().mkpath(folder.path())) {
            *error = QStringLiteral("cannot create ") + folder.path();
            return false;
        }
        const QStringList leftovers =
            folder.entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden | QDir::System);
        for (const QString &leftover : leftovers)
            folder.remove(leftover);
    }
    const QStringList leftovers = QDir(m_path).entryList(
        {QStringLiteral(".analysis.json.*"), QStringLiteral(".diagnostics.json.*")},
        QDir::Files | QDir::Hidden);
    for (const QString &leftover : leftovers)
        QDir(m_path).remove(leftover);
    return true;
}

QHash<QString, qint64> AnalysisOutputFolder::previousThumbnailIds() const
{
    QHash<QString, qint64> ids;
    const auto contents = DurableFileWriter::readRegularFile(manifestPath(), largestManifest);
    if (!contents || !contents.value())
        return ids;
    const QJsonArray entries = QJsonDocument::fromJson(contents.value()->bytes).array();
    for (const QJsonValue &entry : entries) {
        const QJsonObject object = entry.toObject();
        const QJsonValue id = object.value(QStringLiteral("id"));
        const QJsonValue path = object.value(QStringLiteral("path"));
        if (id.isDouble() && path.isString() && id.toDouble() >= 0)
            ids.insert(path.toString(), qint64(id.toDouble()));
    }
    return ids;
}

bool AnalysisOutputFolder::writeAsset(const QString &path, const QByteArray &bytes,
                                      const std::function<bool()> &cancelled)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    QByteArray temporary = QFile::encodeName(path.left(slash + 1) + QLatin1Char('.') +
                                             path.mid(slash + 1) + QStringLiteral(".XXXXXX"));
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = writeAll(fd, bytes);
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || cancelled() ||
        ::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
        ::unlink(temporary.constData());
        return false;
    }
    return true;
}

void AnalysisOutputFolder::syncAll() const
{
    const int fd =
        ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    m_calls->syncFileSystem(fd);
    ::close(fd);
}

bool AnalysisOutputFolder::writeJson(const QString &path, const QJsonValue &value,
                                     QString *error) const
{
    const Result<FileIdentity> written =
        DurableFileWriter(m_calls).replace(path, SortedJsonWriter::document(value));
    if (!written && error)
        *error = written.error()->localizedDescription();
    return bool(written);
}

void AnalysisOutputFolder::removeUnlisted(const QSet<qint64> &keep) const
{
    for (const QString &name : assetFolders()) {
        QDir folder(m_path + QLatin1Char('/') + name);
        const QStringList files = folder.entryList({QStringLiteral("*.jpg")}, QDir::Files);
        for (const QString &file : files) {
            bool ok = false;
            const qint64 id = file.chopped(4).toLongLong(&ok);
            if (ok && !keep.contains(id))
                folder.remove(file);
        }
    }
}
