#include "analysis/AnalysisRenderSourceResolver.h"

#include "analysis/HelperThumbnails.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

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

// The first manifest that reads and decodes; a readable one in "cache" hides
// the one in "thumbnails" completely, even when it lists nothing.
QList<ManifestEntry> loadManifestEntries(const QString &outputFolder)
{
    for (const char *folder : {"cache", "thumbnails"}) {
        QFile file(outputFolder + QLatin1Char('/') + QLatin1String(folder) +
                   QStringLiteral("/manifest.json"));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            continue;
        if (auto entries = decodeManifest(bytes))
            return std::move(*entries);
    }
    return {};
}

QString standardized(const QString &path, const QString &outputFolder)
{
    return QDir::cleanPath(QDir::isAbsolutePath(path) ? path
                                                      : outputFolder + QLatin1Char('/') + path);
}

// Only a raster file other than the photo itself is drawn: the helper may name
// the photo's own file (a RAW file the views cannot decode) or anything else.
bool isSafeRasterDerivative(const QString &derivative, const QString &photoPath,
                            const QString &outputFolder)
{
    if (derivative == standardized(photoPath, outputFolder))
        return false;
    const QString extension = QFileInfo(derivative).suffix().toLower();
    if (extension != QLatin1String("jpg") && extension != QLatin1String("jpeg") &&
        extension != QLatin1String("png"))
        return false;
    return QFileInfo::exists(derivative);
}

} // namespace

QHash<QString, PhotoRenderSource>
AnalysisRenderSourceResolver::renderSources(const QString &analysisFilePath) const
{
    const QString outputFolder = QDir::cleanPath(QFileInfo(analysisFilePath).absolutePath());
    QHash<QString, PhotoRenderSource> sources;
    QHash<QString, QString> thumbnails;
    for (const ManifestEntry &entry : loadManifestEntries(outputFolder)) {
        if (entry.id) {
            const QString thumbnail = outputFolder + QStringLiteral("/thumbnails/") +
                                      QString::asprintf("%06lld.jpg", qlonglong(*entry.id));
            if (QFileInfo::exists(thumbnail))
                thumbnails.insert(entry.path, thumbnail);
        }
        if (!entry.analysisPath || entry.analysisPath->isEmpty())
            continue;
        const QString derivative = standardized(*entry.analysisPath, outputFolder);
        if (isSafeRasterDerivative(derivative, entry.path, outputFolder)) {
            sources.insert(entry.path, PhotoRenderSource::derivative(derivative));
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
