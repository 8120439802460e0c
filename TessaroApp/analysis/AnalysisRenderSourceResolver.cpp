#include "analysis/AnalysisRenderSourceResolver.h"

#include "analysis/HelperThumbnails.h"
#include "platform/UntrustedFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <map>
#include <optional>

namespace {

struct ManifestEntry
{
    std::optional<qint64> id;
    QString path;
    std::optional<QString> analysisPath;
};

// A JSON number with a whole value that fits 64 bits, like every integer field
// the helper writes.
std::optional<qint64> integerValue(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const qint64 integer = value.toInteger(0);
    if (integer != value.toInteger(1))
        return std::nullopt;
    return integer;
}

// An entry, or none when it does not decode (and with it the whole manifest):
// "path" is a required text, "id" an optional integer, "analysis_path" an
// optional text; null counts as absent; unknown keys are ignored.
std::optional<ManifestEntry> decodeEntry(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    ManifestEntry entry;

    const QJsonValue id = object.value(QLatin1String("id"));
    if (!id.isUndefined() && !id.isNull()) {
        entry.id = integerValue(id);
        if (!entry.id)
            return std::nullopt;
    }
    const QJsonValue path = object.value(QLatin1String("path"));
    if (!path.isString())
        return std::nullopt;
    entry.path = path.toString();

    const QJsonValue analysisPath = object.value(QLatin1String("analysis_path"));
    if (!analysisPath.isUndefined() && !analysisPath.isNull()) {
        if (!analysisPath.isString())
            return std::nullopt;
        entry.analysisPath = analysisPath.toString();
    }
    return entry;
}

// An object member's key as the entry's number: an optional sign, then digits
// only.
std::optional<qint64> idFromKey(const QString &key)
{
    qsizetype start =
        (key.startsWith(QLatin1Char('+')) || key.startsWith(QLatin1Char('-'))) ? 1 : 0;
    if (start >= key.size())
        return std::nullopt;
    for (qsizetype i = start; i < key.size(); ++i) {
        if (key[i] < QLatin1Char('0') || key[i] > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    const qint64 id = key.toLongLong(&ok);
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

std::optional<QList<ManifestEntry>> decodeManifest(const QByteArray &bytes)
{
    const QJsonDocument json = QJsonDocument::fromJson(bytes);
    QList<ManifestEntry> entries;
    if (json.isArray()) {
        for (const QJsonValue &value : json.array()) {
            auto entry = decodeEntry(value);
            if (!entry)
                return std::nullopt;
            entries.append(std::move(*entry));
        }
        return entries;
    }
    if (json.isObject()) {
        const QJsonObject object = json.object();
        for (auto it = object.begin(); it != object.end(); ++it) {
            auto entry = decodeEntry(it.value());
            if (!entry)
                return std::nullopt;
            if (!entry->id)
                entry->id = idFromKey(it.key());
            entries.append(std::move(*entry));
        }
        return entries;
    }
    return std::nullopt;
}

// The helper's asset folders that are there as folders of their own, by name.
using AssetFolders = std::map<QString, UntrustedFolder>;

// The manifest the helper writes, "manifest.json" in the "thumbnails" folder,
// read without following a link and within maximumManifestSize. The helper
// writes nothing else of the kind: a manifest found anywhere else in the
// session (a "cache" folder, say) came from someone else and is not read.
QList<ManifestEntry> loadManifestEntries(const UntrustedFolder &outputFolder)
{
    const auto read = outputFolder.read(QStringLiteral("thumbnails/manifest.json"),
                                        AnalysisRenderSourceResolver::maximumManifestSize);
    if (!read || !read.value())
        return {};
    if (auto entries = decodeManifest(read.value()->bytes))
        return std::move(*entries);
    return {};
}

// A render file of the session: a plain file name in one of the helper's asset
// folders, named relative to the output folder ("derivatives/000042.jpg"),
// with a raster extension, there as a regular file (not a link). The name,
// relative to the output folder, or none: an absolute path, a path with ".."
// or one into any other folder is someone else's file, never drawn.
std::optional<QString> assetFile(const QString &relativePath, const AssetFolders &folders)
{
    const QStringList parts = relativePath.split(QLatin1Char('/'));
    if (parts.size() != 2 || !UntrustedFolder::isPlainName(parts[1]))
        return std::nullopt;
    const QString extension = QFileInfo(parts[1]).suffix().toLower();
    if (extension != QLatin1String("jpg") && extension != QLatin1String("jpeg") &&
        extension != QLatin1String("png"))
        return std::nullopt;
    const auto folder = folders.find(parts[0]);
    if (folder == folders.end() || !folder->second.holdsRegularFile(parts[1]))
        return std::nullopt;
    return relativePath;
}

} // namespace

QHash<QString, PhotoRenderSource>
AnalysisRenderSourceResolver::renderSources(const QString &analysisFilePath) const
{
    const QString outputPath = QDir::cleanPath(QFileInfo(analysisFilePath).absolutePath());
    auto output = UntrustedFolder::open(outputPath);
    if (!output)
        return {};
    AssetFolders folders;
    for (const QString &name : {QStringLiteral("thumbnails"), QStringLiteral("derivatives")}) {
        if (auto folder = output.value().subfolder(name))
            folders.emplace(name, std::move(folder.value()));
    }
    QHash<QString, PhotoRenderSource> sources;
    QHash<QString, QString> thumbnails;
    const QString prefix = outputPath + QLatin1Char('/');
    for (const ManifestEntry &entry : loadManifestEntries(output.value())) {
        if (entry.id && *entry.id >= 0) {
            if (const auto thumbnail =
                    assetFile(QStringLiteral("thumbnails/") +
                                  QString::asprintf("%06lld.jpg", qlonglong(*entry.id)),
                              folders))
                thumbnails.insert(entry.path, prefix + *thumbnail);
        }
        if (!entry.analysisPath || entry.analysisPath->isEmpty())
            continue;
        if (const auto derivative = assetFile(*entry.analysisPath, folders)) {
            sources.insert(entry.path, PhotoRenderSource::derivative(prefix + *derivative));
            continue;
        }
        if (const auto thumbnail = thumbnails.constFind(entry.path);
            thumbnail != thumbnails.cend()) {
            sources.insert(entry.path, PhotoRenderSource::derivative(*thumbnail));
            continue;
        }
        sources.insert(entry.path, PhotoRenderSource::unavailable());
    }
    HelperThumbnails::remember(thumbnails);
    return sources;
}
