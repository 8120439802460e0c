#pragma once

#include "platform/TessaroError.h"

#include <QByteArrayView>
#include <QHash>
#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <atomic>
#include <optional>

// The records of one analysed photo folder as the analysis helper describes it
// in "analysis.json". They are plain values, copied freely between threads and
// subsystems; a photo's path, exactly as the helper wrote it, is its identity.

// One file named in the scan diagnostics (a skipped file or a RAW file that can
// only be previewed).
struct SkippedImageSample
{
    QString path;
    QString fileExtension;
    QString reason;

    // "<reason>|<path>": tells samples apart in lists.
    QString id() const { return reason + QLatin1Char('|') + path; }
    bool operator==(const SkippedImageSample &) const = default;
};

struct ScanDiagnostics
{
    qint64 supportedCount = 0;
    qint64 convertedHeicCount = 0;
    qint64 convertedRawCount = 0;
    QList<SkippedImageSample> rawPreviewSamples;
    qint64 skippedTotalCount = 0;
    qint64 skippedRawCount = 0;
    qint64 skippedHeicCount = 0;
    qint64 skippedUnsupportedCount = 0;
    qint64 skippedCorruptCount = 0;
    // Of the photo files counted above as RAW, HEIC or corrupt, those this
    // user has no permission to read: counted there too, under the same
    // reason codes, so that what reads those counts reads them as before.
    qint64 skippedNoPermissionCount = 0;
    QList<SkippedImageSample> skippedSamples;

    bool operator==(const ScanDiagnostics &) const = default;
};

// The helper's counts as written; nothing recounts them.
struct WorkspaceSummary
{
    qint64 totalPhotos = 0;
    qint64 groupedCount = 0;
    qint64 ungroupedCount = 0;
    qint64 pickedCount = 0;
    qint64 ratedCount = 0;

    bool operator==(const WorkspaceSummary &) const = default;
};

struct PhotoQuality
{
    double score = 0;
    std::optional<double> sharpness;
    std::optional<double> exposure;

    bool operator==(const PhotoQuality &) const = default;
};

struct ReviewDecision
{
    std::optional<qint64> rating; // any integer the file holds; no range check
    bool pick = false;
    bool reject = false;
    bool markedDelete = false; // the "delete" flag

    bool operator==(const ReviewDecision &) const = default;
};

// Which file the views draw for a photo.
class PhotoRenderSource
{
public:
    enum class Kind
    {
        derivative, // a raster file drawn in place of the original
        original,   // the photo's own file
        unavailable // nothing can be drawn
    };

    PhotoRenderSource() = default; // original
    static PhotoRenderSource derivative(QString path)
    {
        return {Kind::derivative, std::move(path)};
    }
    static PhotoRenderSource original() { return {Kind::original, {}}; }
    static PhotoRenderSource unavailable() { return {Kind::unavailable, {}}; }

    Kind kind() const { return m_kind; }
    // The derivative's path; empty for the other kinds.
    const QString &derivativePath() const { return m_path; }

    bool operator==(const PhotoRenderSource &) const = default;

private:
    PhotoRenderSource(Kind kind, QString path) : m_kind(kind), m_path(std::move(path)) {}

    Kind m_kind = Kind::original;
    QString m_path;
};

struct AnalysisPhoto
{
    QString path; // identity everywhere; never resolved against the source root
    QString filename;
    std::optional<qint64> fileSize;
    std::optional<double> modifiedAt; // seconds since 1970-01-01 UTC
    std::optional<qint64> width;
    std::optional<qint64> height;
    std::optional<QString> captureTime; // as the helper wrote it
    std::optional<PhotoQuality> quality;
    std::optional<ReviewDecision> decision; // none: never decided
    PhotoRenderSource renderSource = PhotoRenderSource::original();

    const QString &id() const { return path; }
    // The file a view decodes: the derivative, the photo's own file, or none.
    std::optional<QString> renderPath() const;

    bool operator==(const AnalysisPhoto &) const = default;
};

struct AnalysisGroup
{
    QString id;
    QList<AnalysisPhoto> photos;
    std::optional<QString> representativeFilename;
    std::optional<double> confidence;
    // The recommended photo's path, where the analysis gives it: analyses
    // written before it name the photo by its file name only.
    std::optional<QString> representativePath = std::nullopt;

    // The path of the one recommended photo: the photo of `representativePath`,
    // else the first photo named `representativeFilename`; none when no photo
    // of the group is either. Two photos of one name in a group are never
    // both recommended.
    std::optional<QString> recommendedPhotoPath() const;
    // The localized title, looked up in the language in force at each call.
    QString displayName() const;
    qint64 pickedCount() const;

    bool operator==(const AnalysisGroup &) const = default;
};

// One analysed folder. Deliberately without equality: documents are compared
// through their parts.
struct AnalysisDocument
{
    std::optional<QString> sourceRoot;
    std::optional<QString> reviewStatePath;
    WorkspaceSummary summary;
    std::optional<ScanDiagnostics> scanDiagnostics;
    QList<AnalysisGroup> groups;
    QList<AnalysisPhoto> ungrouped;

    // Every photo whose path is a key takes that decision whole; the rest,
    // the order and the summary stay as they are.
    AnalysisDocument applyingReviewDecisions(const QHash<QString, ReviewDecision> &decisions) const;
    // The same for render sources.
    AnalysisDocument
    applyingRenderSources(const QHash<QString, PhotoRenderSource> &renderSources) const;
};

// None of the records points into itself, so lists may move them with memcpy
// when they grow, instead of running 100,000 move constructors.
Q_DECLARE_TYPEINFO(SkippedImageSample, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(PhotoRenderSource, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(AnalysisPhoto, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(AnalysisGroup, Q_RELOCATABLE_TYPE);

// Why the helper's JSON could not become records. The coding path names where:
// for keyNotFound the object that lacks key(), for the other kinds the value
// itself (dataCorrupted: empty, the text is not JSON at all).
class AnalysisDecodingError final : public TessaroError
{
public:
    enum class Kind
    {
        keyNotFound,
        valueNotFound,
        typeMismatch,
        dataCorrupted
    };

    struct PathComponent
    {
        QString key;          // empty for an array position
        qsizetype index = -1; // >= 0 for an array position

        bool isIndex() const { return index >= 0; }
        bool operator==(const PathComponent &) const = default;
    };

    AnalysisDecodingError(Kind kind, QList<PathComponent> codingPath, QString description,
                          QString key = {});

    Kind kind() const { return m_kind; }
    const QList<PathComponent> &codingPath() const { return m_codingPath; }
    // "groups[0].photos[3].quality"; empty at the top level.
    QString codingPathText() const;
    // The missing key of a keyNotFound error; empty otherwise.
    const QString &key() const { return m_key; }
    // The detail ("Missing integer field", "Expected to decode String but found a number
    // instead.").
    const QString &debugDescription() const { return m_description; }

    QString localizedDescription() const override;

private:
    Kind m_kind;
    QList<PathComponent> m_codingPath;
    QString m_description;
    QString m_key;
};

// Decoding of the helper's JSON. Unknown keys are ignored, alias keys are tried
// in order, null counts as absent, and a present value of the wrong JSON type
// fails the whole input; the error is an AnalysisDecodingError. Integer fields
// take any JSON number with an integral value in the signed 64-bit range (so 3,
// 3.0 and 3e0 are all 3); a fractional or out-of-range number is a type mismatch.
struct AnalysisFailureDiagnostics;

namespace AnalysisDecoding {

// The most entries any reader of a session's file keeps: photos, groups and
// samples of an analysis together, photos of a review state or of a render
// manifest, numbers of a claim list. The largest real session lists 100,000
// photos; a file listing more than this is refused as it is read, before its
// entries cost more memory than such a session's do.
inline constexpr qsizetype maximumEntries = 250'000;

// The most characters of text (paths, names, times, identifiers) a reader of
// an analysis, a render manifest or the helper's listing keeps in all, held as
// UTF-16 in twice as many bytes. The largest real session keeps about 15
// million (paths of 85 characters); a file whose texts come to more is refused
// as it is read, so that what it costs stays a small multiple of that session.
inline constexpr qsizetype maximumKeptText = qsizetype(64) << 20;

// Whether a path as the file names it is one the system can open: at most
// PATH_MAX bytes with its ending zero, and each of its names at most NAME_MAX
// bytes, in UTF-8. A longer one is refused as it is read.
bool isPossiblePath(QStringView path);
// Whether a file name is at most NAME_MAX bytes in UTF-8.
bool isPossibleName(QStringView name);

Result<AnalysisDocument> decodeDocument(QByteArrayView json);
// The "sourceRoot" text of an analysis document, read without keeping
// anything else of it; none when the text is not JSON, not an object, or its
// "sourceRoot" is not a text.
std::optional<QString> decodeSourceRoot(QByteArrayView json);

// A JSON array of photo records or of samples. The coding paths of errors
// start at the array ("[2].path").
Result<QList<AnalysisPhoto>> decodePhotos(QByteArrayView json);
Result<QList<AnalysisPhoto>> decodePhotos(const QJsonArray &array);
Result<QList<SkippedImageSample>> decodeSkippedImageSamples(QByteArrayView json);
Result<QList<SkippedImageSample>> decodeSkippedImageSamples(const QJsonArray &array);

// One decision object as the analysis and the review-state file hold it.
Result<ReviewDecision> decodeReviewDecision(const QJsonValue &value);
Result<ReviewDecision> decodeReviewDecision(QByteArrayView json);

// The entries of a review-state file read straight from its bytes, without a
// tree of the whole file: photo path to its decision (none when absent or
// null). The top level must be an object with a "photos" object whose values
// are objects; every other key is skipped. When `stop` becomes true the reading
// gives up at the next entry with a failure.
// A file holding more members than `memberLimit` allows
// (ReviewStateReader::maximumMembers) is refused.
Result<QHash<QString, std::optional<ReviewDecision>>>
decodeReviewStatePhotos(QByteArrayView json, const std::atomic_bool *stop, qsizetype memberLimit);
// The same, keeping only the entries that hold a decision (what a session opens with).
Result<QHash<QString, ReviewDecision>> decodeReviewStateDecisions(QByteArrayView json,
                                                                  const std::atomic_bool *stop,
                                                                  qsizetype memberLimit);

// One scan diagnostics object, by the rules of the document's "scanDiagnostics" (the helper's
// diagnostics file of a folder without analyzable photos holds one).
Result<ScanDiagnostics> decodeScanDiagnostics(const QJsonValue &value);

// The helper's diagnostics file of a folder without analyzable photos, read
// from its bytes without a tree of the whole file (AnalysisFailureDiagnostics).
Result<AnalysisFailureDiagnostics> decodeFailureDiagnostics(QByteArrayView json);

} // namespace AnalysisDecoding
