#include "helper/AnalysisOutputFolder.h"

#include "analysis/JsonRecordReading.h"
#include "analysis/SortedJsonWriter.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace {

constexpr qint64 largestManifest = qint64(256) << 20;
// The longest line of a number in pending-numbers.json as the helper writes it
// ("    999999999,\n"), with room to spare; and the claims beyond the photos
// and files of a folder that are still taken as sound.
constexpr qint64 longestClaimLine = 16;
constexpr qint64 claimMargin = 1000;

const QString thumbnailsName = QStringLiteral("thumbnails");
const QString derivativesName = QStringLiteral("derivatives");
const QString manifestName = QStringLiteral("manifest.json");
const QString pendingName = QStringLiteral("pending-numbers.json");
const QString analysisName = QStringLiteral("analysis.json");
const QString diagnosticsName = QStringLiteral("diagnostics.json");

// The number of an asset file name ("000042.jpg"), or none.
std::optional<qint64> assetNumber(const QString &name)
{
    if (!name.endsWith(QLatin1String(".jpg")))
        return std::nullopt;
    bool ok = false;
    const qint64 id = QStringView(name).chopped(4).toLongLong(&ok);
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

} // namespace

AnalysisOutputFolder::AnalysisOutputFolder(QString path, std::shared_ptr<FileSystemCalls> calls)
    : m_path(std::move(path)), m_calls(std::move(calls)),
      m_flusher(std::make_unique<BackgroundFileFlusher>(m_calls))
{}

QStringList AnalysisOutputFolder::assetFolderPaths() const
{
    return {m_path + u'/' + thumbnailsName, m_path + u'/' + derivativesName};
}

QString AnalysisOutputFolder::thumbnailName(qint64 id)
{
    return QString::asprintf("%06lld.jpg", static_cast<long long>(id));
}

QString AnalysisOutputFolder::derivativeRelativePath(qint64 id)
{
    return derivativesName + u'/' + thumbnailName(id);
}

bool AnalysisOutputFolder::open(const QString &photoFolder, QString *error)
{
    std::optional<OwnedFolder> root = OwnedFolder::open(m_path, photoFolder, error);
    if (!root)
        return false;
    using Kind = OwnedFolder::Kind;
    if (!root->check(thumbnailsName, Kind::folder, error) ||
        !root->check(derivativesName, Kind::folder, error) ||
        !root->check(analysisName, Kind::file, error) ||
        !root->check(diagnosticsName, Kind::file, error))
        return false;
    if (root->kindOf(thumbnailsName) == Kind::folder) {
        const std::optional<OwnedFolder> thumbnails = root->subfolder(thumbnailsName, false, error);
        if (!thumbnails || !thumbnails->check(manifestName, Kind::file, error) ||
            !thumbnails->check(pendingName, Kind::file, error))
            return false;
    }
    m_root = std::move(*root);
    return true;
}

bool AnalysisOutputFolder::createAssetFolders(QString *error)
{
    std::optional<OwnedFolder> thumbnails = m_root.subfolder(thumbnailsName, true, error);
    std::optional<OwnedFolder> derivatives = m_root.subfolder(derivativesName, true, error);
    if (!thumbnails || !derivatives)
        return false;
    m_thumbnails = std::move(*thumbnails);
    m_derivatives = std::move(*derivatives);
    return true;
}

void AnalysisOutputFolder::prepare()
{
    m_root.removeOwnTemporaries();
    // One listing of each asset folder: half-written files of earlier runs
    // go, the numbers in use are kept.
    for (const OwnedFolder *folder : {&m_thumbnails, &m_derivatives}) {
        for (const QString &name : folder->names()) {
            if (name.startsWith(OwnedFolder::temporaryPrefix()))
                folder->removeFile(name);
            else if (const std::optional<qint64> id = assetNumber(name))
                m_usedIds.insert(*id);
        }
    }
    if (const std::optional<QByteArray> manifest = m_thumbnails.read(manifestName, largestManifest))
        m_previousIds = manifestIds(*manifest);
}

void AnalysisOutputFolder::readClaims(qsizetype claimedAhead)
{
    // Runs claim numbers only for photos of this folder, and what a stopped
    // run wrote under them is in the asset folders: a file claiming more is
    // not one this helper wrote, and is not read. Its numbers are then no
    // one's: the files under them stay, and no new photo takes their names.
    const qint64 most = qint64(claimedAhead) + m_usedIds.size() + claimMargin;
    const std::optional<QByteArray> pending =
        m_thumbnails.read(pendingName, most * longestClaimLine);
    if (!pending)
        return;
    QSet<qint64> ids = pendingIds(*pending);
    if (ids.size() > most)
        return;
    // A claim whose files were never written leaves nothing to tidy up.
    ids.intersect(m_usedIds);
    m_claimedIds = std::move(ids);
}

QSet<qint64> AnalysisOutputFolder::pendingIds(const QByteArray &pending)
{
    using namespace JsonRecordReading;
    // Read without a tree of the file: what is not a number of ours costs
    // nothing, and a list of more numbers than any session has photos is not
    // one this helper wrote.
    QSet<qint64> ids;
    try {
        ByteReader reader(pending);
        if (reader.kind() != JsonKind::array)
            return {};
        reader.elements([&](ByteReader &element, qsizetype) {
            if (element.kind() != JsonKind::number) {
                element.skip();
                return;
            }
            const double number = element.readNumber().real;
            if (number >= 1 && number <= double(largestId) && number == std::floor(number)) {
                element.countEntry();
                ids.insert(qint64(number));
            }
        });
        reader.finish();
    } catch (const SyntaxError &) {
        return {};
    } catch (const TooManyEntries &) {
        return {};
    }
    return ids;
}

bool AnalysisOutputFolder::claim(const QSet<qint64> &ids, QString *error)
{
    if (m_claimedIds.contains(ids))
        return true;
    QSet<qint64> claimed = m_claimedIds;
    claimed.unite(ids);
    QList<qint64> sorted(claimed.cbegin(), claimed.cend());
    std::sort(sorted.begin(), sorted.end());
    QJsonArray numbers;
    for (qint64 id : std::as_const(sorted))
        numbers.append(id);
    if (!m_thumbnails.replace(pendingName, SortedJsonWriter::document(numbers),
                              OwnedFolder::Flush::fileAndFolder, error, {}, m_calls.get()))
        return false;
    m_claimedIds = std::move(claimed);
    return true;
}

QHash<QString, qint64> AnalysisOutputFolder::manifestIds(const QByteArray &manifest)
{
    using namespace JsonRecordReading;
    QHash<QString, qint64> ids;
    QHash<qint64, int> idUses;
    QHash<QString, int> pathUses;
    // Read as a stream, like every file of a session: a list of anything but
    // entries of ours costs nothing, and one of more entries than any session
    // has photos is not a manifest this helper wrote.
    try {
        ByteReader reader(manifest);
        if (reader.kind() != JsonKind::array)
            return {};
        static const QLatin1StringView keys[] = {QLatin1StringView("id"),
                                                 QLatin1StringView("path")};
        reader.elements([&](ByteReader &entry, qsizetype) {
            if (entry.kind() != JsonKind::object) {
                entry.skip();
                return;
            }
            // Of a key given twice the last value counts.
            std::optional<double> number;
            QString path;
            readKnownMembers(entry, keys, [&](int i, ByteReader &value) {
                const JsonKind kind = value.kind();
                if (i == 0) {
                    number.reset();
                    if (kind == JsonKind::number)
                        number = value.readNumber().real;
                    else
                        value.skip();
                } else {
                    path.clear();
                    if (kind == JsonKind::string)
                        path = value.readString();
                    else
                        value.skip();
                }
            });
            if (!number || path.isEmpty())
                return;
            if (!(*number >= 1 && *number <= double(largestId)) || *number != std::floor(*number))
                return;
            entry.countEntry();
            ++idUses[qint64(*number)];
            ++pathUses[path];
            ids.insert(path, qint64(*number));
        });
        reader.finish();
    } catch (const SyntaxError &) {
        return {};
    } catch (const TooManyEntries &) {
        return {};
    }
    // Two photos sharing one number would share one thumbnail: neither keeps it.
    for (auto it = ids.begin(); it != ids.end();) {
        if (idUses.value(*it) > 1 || pathUses.value(it.key()) > 1)
            it = ids.erase(it);
        else
            ++it;
    }
    return ids;
}

qint64 AnalysisOutputFolder::firstFreeId(qint64 from) const
{
    // A manifest may legally name the last number; the next ones then come
    // from the start again, never from past the end, where no later run
    // would take them for ours. There are far fewer files than numbers.
    if (from < 1 || from > largestId)
        from = 1;
    while (m_usedIds.contains(from))
        from = from == largestId ? 1 : from + 1;
    return from;
}

bool AnalysisOutputFolder::hasThumbnail(qint64 id) const
{
    return m_thumbnails.kindOf(thumbnailName(id)) == OwnedFolder::Kind::file;
}

bool AnalysisOutputFolder::hasDerivative(qint64 id) const
{
    return m_derivatives.kindOf(thumbnailName(id)) == OwnedFolder::Kind::file;
}

bool AnalysisOutputFolder::writeAsset(const OwnedFolder &folder, qint64 id, const QByteArray &bytes,
                                      const std::function<bool()> &cancelled)
{
    // Each file is flushed by itself, after its rename, off this thread; the
    // folders' entries are flushed once, before the manifest names them.
    const bool written =
        folder.replace(thumbnailName(id), bytes, OwnedFolder::Flush::later, nullptr, cancelled,
                       m_calls.get(), [&](int fd) { m_flusher->add(fd, id); });
    if (written) {
        std::lock_guard lock(m_writtenMutex);
        m_written.insert(id);
    }
    return written;
}

bool AnalysisOutputFolder::writeThumbnail(qint64 id, const QByteArray &bytes,
                                          const std::function<bool()> &cancelled)
{
    return writeAsset(m_thumbnails, id, bytes, cancelled);
}

bool AnalysisOutputFolder::writeDerivative(qint64 id, const QByteArray &bytes,
                                           const std::function<bool()> &cancelled)
{
    return writeAsset(m_derivatives, id, bytes, cancelled);
}

QSet<qint64> AnalysisOutputFolder::flushWrittenAssets()
{
    return m_flusher->finish();
}

bool AnalysisOutputFolder::flushAssetFolders() const
{
    return m_thumbnails.flush(m_calls.get()) && m_derivatives.flush(m_calls.get());
}

bool AnalysisOutputFolder::writeAnalysis(const QJsonValue &value, QString *error) const
{
    return m_root.replace(analysisName, SortedJsonWriter::document(value),
                          OwnedFolder::Flush::fileAndFolder, error, {}, m_calls.get());
}

bool AnalysisOutputFolder::writeDiagnostics(const QJsonValue &value, QString *error) const
{
    return m_root.replace(diagnosticsName, SortedJsonWriter::document(value),
                          OwnedFolder::Flush::fileAndFolder, error, {}, m_calls.get());
}

bool AnalysisOutputFolder::writeManifest(const QJsonValue &value, QString *error) const
{
    return m_thumbnails.replace(manifestName, SortedJsonWriter::document(value),
                                OwnedFolder::Flush::fileAndFolder, error, {}, m_calls.get());
}

void AnalysisOutputFolder::removeUnlisted(const QSet<qint64> &keep)
{
    QSet<qint64> ours = m_written;
    ours.unite(m_claimedIds);
    for (qint64 id : std::as_const(m_previousIds))
        ours.insert(id);
    for (qint64 id : std::as_const(ours)) {
        if (keep.contains(id))
            continue;
        m_thumbnails.removeFile(thumbnailName(id));
        m_derivatives.removeFile(thumbnailName(id));
    }
    // Only now: were the run killed before its files were gone, the next one
    // would still know them for its own.
    m_thumbnails.removeFile(pendingName);
    m_claimedIds.clear();
}
