#include "analysis/AnalysisRenderSourceResolver.h"

#include "analysis/HelperThumbnails.h"
#include "analysis/JsonRecordReading.h"
#include "analysis/SessionAssetFiles.h"
#include "platform/UntrustedFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>

#include <map>
#include <memory>
#include <optional>

namespace {

struct ManifestEntry
{
    std::optional<qint64> id;
    QString path;
    std::optional<QString> analysisPath;
};

using namespace JsonRecordReading;

// An entry, or none when it does not decode (and with it the whole manifest):
// "path" is a required text, "id" an optional integer (a number with a whole
// value that fits 64 bits, like every integer field the helper writes),
// "analysis_path" an optional text; null counts as absent; unknown keys are
// skipped unread. Of a key given twice the last value counts.
std::optional<ManifestEntry> decodeEntry(ByteReader &reader)
{
    if (reader.kind() != JsonKind::object) {
        reader.skip();
        return std::nullopt;
    }
    static const QLatin1StringView keys[] = {QLatin1StringView("id"), QLatin1StringView("path"),
                                             QLatin1StringView("analysis_path")};
    Field<qint64> id;
    Field<QString> texts[2];
    readKnownMembers(reader, keys, [&](int i, ByteReader &value) {
        if (i == 0)
            readInteger(value, id, keys[i]);
        else
            readText(value, texts[i - 1], keys[i]);
    });
    using State = Field<QString>::State;
    if (id.state == Field<qint64>::State::failed || texts[0].state != State::value ||
        texts[1].state == State::failed)
        return std::nullopt;
    // A path no system could open names no photo or file of the session.
    if (!AnalysisDecoding::isPossiblePath(texts[0].value) ||
        (texts[1].state == State::value && !AnalysisDecoding::isPossiblePath(texts[1].value)))
        return std::nullopt;
    ManifestEntry entry;
    if (id.state == Field<qint64>::State::value)
        entry.id = id.value;
    entry.path = std::move(texts[0].value);
    if (texts[1].state == State::value)
        entry.analysisPath = std::move(texts[1].value);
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

// The entries of a manifest, a list of them or an object of them by number,
// read from its bytes without a tree of the whole file and refused once it
// lists more entries than any session has photos, or its texts come to more
// than any session's. A member of the object form
// given twice counts once, with its last value, and the object's entries come
// in the order of their keys.
std::optional<QList<ManifestEntry>> decodeManifest(QByteArrayView bytes)
{
    try {
        ByteReader reader(bytes);
        reader.setTextLimit(AnalysisDecoding::maximumKeptText);
        bool sound = true;
        QList<ManifestEntry> entries;
        switch (reader.kind()) {
        case JsonKind::array:
            reader.elements([&](ByteReader &element, qsizetype) {
                if (!sound) {
                    element.skip();
                    return;
                }
                element.countEntry();
                auto entry = decodeEntry(element);
                if (entry)
                    entries.append(std::move(*entry));
                else
                    sound = false;
            });
            break;
        case JsonKind::object: {
            QMap<QString, ManifestEntry> byKey;
            reader.members([&](ByteReader::Key key, ByteReader &member) {
                if (!sound) {
                    member.skip();
                    return;
                }
                member.countEntry();
                auto entry = decodeEntry(member);
                if (!entry) {
                    sound = false;
                    return;
                }
                const QString name = QString::fromUtf8(key);
                if (!entry->id)
                    entry->id = idFromKey(name);
                byKey.insert(name, std::move(*entry));
            });
            entries.reserve(byKey.size());
            for (ManifestEntry &entry : byKey)
                entries.append(std::move(entry));
            break;
        }
        default:
            return std::nullopt;
        }
        reader.finish();
        if (!sound)
            return std::nullopt;
        return entries;
    } catch (const SyntaxError &) {
    } catch (const TooManyEntries &) {
    }
    return std::nullopt;
}

// The helper's asset folders that are there as folders of their own, by name;
// each is held open as long as a file of it may be drawn.
using AssetFolders = std::map<QString, std::shared_ptr<const UntrustedFolder>>;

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
// with a raster extension, there as a regular file (not a link). The file as
// it is drawn (always opened again in the folder checked here), or none: an
// absolute path, a path with ".." or one into any other folder is someone
// else's file, never drawn.
std::optional<SessionAssetFiles::Asset>
assetFile(const QString &relativePath, const AssetFolders &folders, const QString &photoPath)
{
    const QStringList parts = relativePath.split(QLatin1Char('/'));
    if (parts.size() != 2 || !UntrustedFolder::isPlainName(parts[1]))
        return std::nullopt;
    const QString extension = QFileInfo(parts[1]).suffix().toLower();
    if (extension != QLatin1String("jpg") && extension != QLatin1String("jpeg") &&
        extension != QLatin1String("png"))
        return std::nullopt;
    const auto folder = folders.find(parts[0]);
    if (folder == folders.end() || !folder->second->holdsRegularFile(parts[1]))
        return std::nullopt;
    return SessionAssetFiles::Asset{folder->second, parts[1], photoPath};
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
            folders.emplace(name,
                            std::make_shared<const UntrustedFolder>(std::move(folder.value())));
    }
    QHash<QString, PhotoRenderSource> sources;
    QHash<QString, QString> thumbnails;
    QHash<QString, SessionAssetFiles::Asset> assets;
    const QString prefix = outputPath + QLatin1Char('/');
    for (const ManifestEntry &entry : loadManifestEntries(output.value())) {
        if (entry.id && *entry.id >= 0) {
            const QString relative = QStringLiteral("thumbnails/") +
                                     QString::asprintf("%06lld.jpg", qlonglong(*entry.id));
            if (auto thumbnail = assetFile(relative, folders, entry.path)) {
                thumbnails.insert(entry.path, prefix + relative);
                assets.insert(prefix + relative, std::move(*thumbnail));
            }
        }
        if (!entry.analysisPath || entry.analysisPath->isEmpty())
            continue;
        if (auto derivative = assetFile(*entry.analysisPath, folders, entry.path)) {
            sources.insert(entry.path, PhotoRenderSource::derivative(prefix + *entry.analysisPath));
            assets.insert(prefix + *entry.analysisPath, std::move(*derivative));
            continue;
        }
        if (const auto thumbnail = thumbnails.constFind(entry.path);
            thumbnail != thumbnails.cend()) {
            sources.insert(entry.path, PhotoRenderSource::derivative(*thumbnail));
            continue;
        }
        sources.insert(entry.path, PhotoRenderSource::unavailable());
    }
    SessionAssetFiles::remember(assets);
    HelperThumbnails::remember(thumbnails);
    return sources;
}
