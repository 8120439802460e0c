/*
 * Decodes the analysis helper's JSON (whole documents, photo lists, skipped-image samples, review
 * decisions, failure diagnostics and review-state files) into the model types, and turns decoding
 * errors into user-facing text. Each decoder is a template over a reader type R, ByteReader for
 * raw bytes or TreeReader for a QJsonValue. It first collects every known member into a Field slot
 * through readKnownMembers, then resolves the slots in a fixed order, stopping at the first
 * failure. Nested values are decoded by passing an inner decoder to readField or decodeList, so a
 * document passes through groups, photos, quality and decision. Review-state files use their own
 * decoder, which hands each photo's decision to a callback, checks a stop flag and refuses files
 * with too many members or path bytes.
 */
#include "analysis/AnalysisModels.h"

#include "analysis/JsonRecordReading.h"
#include "analysis/PhotoSourceFormat.h"
#include "analysis/ReviewStateReader.h"
#include "analysis/WorkspaceState.h"
#include "common/TessaroLocalization.h"

#include <climits>
#include <cstring>

AnalysisDecodingError::AnalysisDecodingError(Kind kind, QList<PathComponent> codingPath,
                                             QString description, QString key)
    : m_kind(kind), m_codingPath(std::move(codingPath)), m_description(std::move(description)),
      m_key(std::move(key))
{}

QString AnalysisDecodingError::codingPathText() const
{
    // Builds a readable location from the components in order. For the components "groups", 2,
    // "photos" it gives "groups" (no dot, since the text is empty), then "groups[2]", then
    // "groups[2].photos". An index never gets a dot before it, so a leading index reads "[0]".
    QString text;
    for (const PathComponent &component : m_codingPath) {
        if (component.isIndex()) {
            text += QLatin1Char('[') + QString::number(component.index) + QLatin1Char(']');
        } else {
            if (!text.isEmpty())
                text += QLatin1Char('.');
            text += component.key;
        }
    }
    return text;
}

QString AnalysisDecodingError::localizedDescription() const
{
    // Only these two kinds get the "missing" sentence; every other kind is reported as a format
    // problem.
    const bool missing = m_kind == Kind::keyNotFound || m_kind == Kind::valueNotFound;
    const QString sentence = TessaroLocalization::string(
        missing ? QStringLiteral("The data couldn’t be read because it is missing.")
                : QStringLiteral("The data couldn’t be read because it isn’t in the correct "
                                 "format."));
    // The key, when set, is joined after the coding path. For example, path "summary" and key
    // "total_photos" give "summary.total_photos: <description>" inside the parentheses.
    QString where = codingPathText();
    if (!m_key.isEmpty())
        where += (where.isEmpty() ? QString() : QStringLiteral(".")) + m_key;
    // With neither a path nor a key, only the description goes in the parentheses.
    if (where.isEmpty())
        return sentence + QStringLiteral(" (") + m_description + QLatin1Char(')');
    return sentence + QStringLiteral(" (") + where + QStringLiteral(": ") + m_description +
           QLatin1Char(')');
}

namespace {

// The bytes of `text` in UTF-8.
qsizetype utf8Length(QStringView text)
{
    // Counts UTF-8 bytes straight from the UTF-16 units without converting. "é" (0xE9) counts 2,
    // "€" (0x20AC) counts 3, and a surrogate pair counts 2 + 2 = 4.
    qsizetype bytes = 0;
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        // A surrogate pair is four bytes, two for each half.
        bytes += unit < 0x80 ? 1 : unit < 0x800 ? 2 : QChar::isSurrogate(unit) ? 2 : 3;
    }
    return bytes;
}

} // namespace

bool AnalysisDecoding::isPossibleName(QStringView name)
{
    // The limit is in bytes, not characters, so a name of 100 three-byte characters (300 bytes)
    // fails where NAME_MAX is 255. An empty name passes.
    return utf8Length(name) <= NAME_MAX;
}

bool AnalysisDecoding::isPossiblePath(QStringView path)
{
    // Its ending zero counts.
    if (utf8Length(path) >= PATH_MAX)
        return false;
    // Each slash-separated part is also held to NAME_MAX. Empty parts, such as the one before a
    // leading slash, count zero bytes and pass.
    for (const QStringView name : path.tokenize(u'/')) {
        if (!isPossibleName(name))
            return false;
    }
    return true;
}

namespace {

using namespace JsonRecordReading;

// A path or file name longer than the system allows is no file of anyone's:
// the whole text is refused as it is read.
FailurePtr impossible(bool path, QLatin1StringView key)
{
    // The path message names both limits, because a path fails either on its total length or on
    // one part. The offending key travels with the failure.
    return makeFailure(Kind::dataCorrupted,
                       path ? QStringLiteral("A path is longer than the system allows (%1 bytes, "
                                             "names of %2).")
                                  .arg(PATH_MAX)
                                  .arg(NAME_MAX)
                            : QStringLiteral("A file name is longer than the system allows (%1 "
                                             "bytes).")
                                  .arg(NAME_MAX),
                       QString(key));
}

FailurePtr checkPath(const std::optional<QString> &path, QLatin1StringView key)
{
    // An absent optional passes; only a present path that is too long fails.
    return path && !AnalysisDecoding::isPossiblePath(*path) ? impossible(true, key) : nullptr;
}

// Runs the resolvers in table order and stops at the first failure.
#define TRY_FIELD(expression)                                                                      \
    if (FailurePtr failure_ = (expression))                                                        \
        return failure_;

// All three members are required text. The path is also length-checked, right after it resolves
// and before the extension is looked at.
template <typename R> FailurePtr decodeSample(R &reader, JsonKind kind, SkippedImageSample &out)
{
    TRY_FIELD(expectObject(reader, kind));
    // The position of a key in this table is the index i given to the lambda, and fields[i] is its
    // slot.
    static const QLatin1StringView keys[] = {
        QLatin1StringView("path"), QLatin1StringView("extension"), QLatin1StringView("reason")};
    // Slots stay parallel to keys: 0 path, 1 extension, 2 reason.
    Field<QString> fields[3];
    readKnownMembers(reader, keys, [&](int i, R &value) { readText(value, fields[i], keys[i]); });
    TRY_FIELD(requiredField(fields[0], keys[0], "String", out.path));
    TRY_FIELD(checkPath(out.path, keys[0]));
    TRY_FIELD(requiredField(fields[1], keys[1], "String", out.fileExtension));
    TRY_FIELD(requiredField(fields[2], keys[2], "String", out.reason));
    return nullptr;
}

// Each of the three required counts accepts two spellings, kept in adjacent slots (0/1, 2/3, 4/5).
// flexibleRequired resolves each pair, and failures are reported under the first spelling's key.
template <typename R> FailurePtr decodeSummary(R &reader, JsonKind kind, WorkspaceSummary &out)
{
    TRY_FIELD(expectObject(reader, kind));
    static const QLatin1StringView keys[] = {
        QLatin1StringView("total_photos"),    QLatin1StringView("photoCount"),
        QLatin1StringView("grouped_count"),   QLatin1StringView("groupedPhotoCount"),
        QLatin1StringView("ungrouped_count"), QLatin1StringView("ungroupedPhotoCount"),
        QLatin1StringView("picked_count"),    QLatin1StringView("rated_count")};
    Field<qint64> f[8];
    readKnownMembers(reader, keys, [&](int i, R &value) { readInteger(value, f[i], keys[i]); });
    TRY_FIELD(flexibleRequired({&f[0], &f[1]}, keys[0], "Missing integer field", out.totalPhotos));
    TRY_FIELD(flexibleRequired({&f[2], &f[3]}, keys[2], "Missing integer field", out.groupedCount));
    TRY_FIELD(
        flexibleRequired({&f[4], &f[5]}, keys[4], "Missing integer field", out.ungroupedCount));
    // Picked and rated counts are optional and default to 0 when absent.
    std::optional<qint64> picked, rated;
    TRY_FIELD(optionalField(f[6], picked));
    TRY_FIELD(optionalField(f[7], rated));
    out.pickedCount = picked.value_or(0);
    out.ratedCount = rated.value_or(0);
    return nullptr;
}

template <typename R> FailurePtr decodeDiagnostics(R &reader, JsonKind kind, ScanDiagnostics &out)
{
    TRY_FIELD(expectObject(reader, kind));
    // Counts first, in reading order, then the two lists.
    static const QLatin1StringView keys[] = {QLatin1StringView("supportedCount"),
                                             QLatin1StringView("convertedHeicCount"),
                                             QLatin1StringView("convertedRawCount"),
                                             QLatin1StringView("skippedRawCount"),
                                             QLatin1StringView("skippedHeicCount"),
                                             QLatin1StringView("skippedUnsupportedCount"),
                                             QLatin1StringView("skippedCorruptCount"),
                                             QLatin1StringView("skippedTotalCount"),
                                             QLatin1StringView("skippedNoPermissionCount"),
                                             QLatin1StringView("rawPreviewSamples"),
                                             QLatin1StringView("skippedSamples")};
    // Keys 0–8 are integer counts and keys 9–10 are sample lists, so a list goes to lists[i -
    // countKeys]: "rawPreviewSamples" (9) goes to lists[0] and "skippedSamples" (10) to lists[1].
    constexpr int countKeys = 9;
    Field<qint64> counts[countKeys];
    Field<QList<SkippedImageSample>> lists[2];
    readKnownMembers(reader, keys, [&](int i, R &value) {
        if (i < countKeys)
            readInteger(value, counts[i], keys[i]);
        else
            readField(value, lists[i - countKeys], keys[i], [](R &r, JsonKind k, auto &list) {
                // Each list entry goes through decodeSample, so every sample path gets the same
                // length check.
                return decodeList(r, k, list, decodeSample<R>);
            });
    });
    std::optional<qint64> c[countKeys];
    std::optional<QList<SkippedImageSample>> rawPreview, skipped;
    // The resolution order interleaves the raw preview list after the third count. When several
    // members are malformed, this decides which one is reported.
    TRY_FIELD(optionalField(counts[0], c[0]));
    TRY_FIELD(optionalField(counts[1], c[1]));
    TRY_FIELD(optionalField(counts[2], c[2]));
    TRY_FIELD(optionalField(lists[0], rawPreview));
    for (int i = 3; i < countKeys; ++i)
        TRY_FIELD(optionalField(counts[i], c[i]));
    TRY_FIELD(optionalField(lists[1], skipped));

    out.supportedCount = c[0].value_or(0);
    out.convertedHeicCount = c[1].value_or(0);
    out.convertedRawCount = c[2].value_or(0);
    out.rawPreviewSamples = std::move(rawPreview).value_or(QList<SkippedImageSample>());
    out.skippedRawCount = c[3].value_or(0);
    out.skippedHeicCount = c[4].value_or(0);
    out.skippedUnsupportedCount = c[5].value_or(0);
    out.skippedCorruptCount = c[6].value_or(0);
    // Slot 8 is "skippedNoPermissionCount", which comes after the total in the key table.
    out.skippedNoPermissionCount = c[8].value_or(0);
    // A stated "skippedTotalCount" is taken as given, even if it disagrees with the parts.
    // Otherwise the total is the sum of the raw, HEIC, unsupported and corrupt counts; the
    // no-permission count is not part of it. For example, 2 + 3 + 0 + 1 gives 6.
    if (c[7]) {
        out.skippedTotalCount = *c[7];
    } else {
        qint64 sum = 0;
        for (qint64 part : {out.skippedRawCount, out.skippedHeicCount, out.skippedUnsupportedCount,
                            out.skippedCorruptCount}) {
            // The GCC/Clang builtin reports a signed 64-bit overflow instead of wrapping, so huge
            // counts fail the decode instead of giving a negative total.
            if (__builtin_add_overflow(sum, part, &sum))
                return makeFailure(Kind::dataCorrupted,
                                   QStringLiteral("The skipped counts add up beyond the range "
                                                  "of a 64-bit integer."));
        }
        out.skippedTotalCount = sum;
    }
    out.skippedSamples = std::move(skipped).value_or(QList<SkippedImageSample>());
    return nullptr;
}

template <typename R> FailurePtr decodeQuality(R &reader, JsonKind kind, PhotoQuality &out)
{
    // The score comes from "score" or "overall", and sharpness and exposure are optional.
    TRY_FIELD(expectObject(reader, kind));
    static const QLatin1StringView keys[] = {
        QLatin1StringView("score"), QLatin1StringView("overall"), QLatin1StringView("sharpness"),
        QLatin1StringView("exposure")};
    Field<double> f[4];
    readKnownMembers(reader, keys, [&](int i, R &value) { readReal(value, f[i], keys[i]); });
    TRY_FIELD(flexibleRequired({&f[0], &f[1]}, keys[0], "Missing double field", out.score));
    TRY_FIELD(optionalField(f[2], out.sharpness));
    TRY_FIELD(optionalField(f[3], out.exposure));
    return nullptr;
}

template <typename R> FailurePtr decodeDecision(R &reader, JsonKind kind, ReviewDecision &out)
{
    TRY_FIELD(expectObject(reader, kind));
    static const QLatin1StringView keys[] = {
        QLatin1StringView("rating"),      QLatin1StringView("pick"),
        QLatin1StringView("picked"),      QLatin1StringView("reject"),
        QLatin1StringView("rejected"),    QLatin1StringView("delete"),
        QLatin1StringView("markedDelete")};
    Field<qint64> rating;
    // The flags are kept in spelling pairs, so key i goes to flags[i - 1]: "pick" and "picked" are
    // 0 and 1, "reject" and "rejected" are 2 and 3, "delete" and "markedDelete" are 4 and 5.
    Field<bool> flags[6];
    readKnownMembers(reader, keys, [&](int i, R &value) {
        if (i == 0)
            readInteger(value, rating, keys[0]);
        else
            readBoolean(value, flags[i - 1], keys[i]);
    });
    std::optional<bool> pick, reject, markedDelete;
    TRY_FIELD(optionalField(rating, out.rating));
    TRY_FIELD(flexible({&flags[0], &flags[1]}, pick));
    TRY_FIELD(flexible({&flags[2], &flags[3]}, reject));
    TRY_FIELD(flexible({&flags[4], &flags[5]}, markedDelete));
    // Any flag given under neither spelling counts as false; the rating stays optional.
    out.pick = pick.value_or(false);
    out.reject = reject.value_or(false);
    out.markedDelete = markedDelete.value_or(false);
    return nullptr;
}

bool isCameraRawPath(const QString &path)
{
    // The common case, a short ASCII extension, without building a string.
    const QStringView view(path);
    const qsizetype slash = view.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = view.lastIndexOf(QLatin1Char('.'));
    // With no slash, slash is -1, so any dot qualifies. A dot inside a folder name, as in
    // "/a.b/c", comes before the last slash and means no extension.
    if (dot < 0 || dot < slash)
        return false;
    const QStringView extension = view.mid(dot + 1);
    // Only three-unit ASCII extensions use the table below; any other length is left to
    // PhotoSourceFormat.
    if (extension.size() != 3)
        return PhotoSourceFormat::isCameraRaw(path);
    char lower[3];
    for (int i = 0; i < 3; ++i) {
        const char16_t c = extension[i].unicode();
        if (c >= 0x80)
            return PhotoSourceFormat::isCameraRaw(path);
        // Lowercases ASCII A–Z only, so "/x/IMG.CR2" yields "cr2" and matches.
        lower[i] = (c >= 'A' && c <= 'Z') ? char(c + 32) : char(c);
    }
    static const char raw[][4] = {"arw", "cr2", "cr3", "dng", "nef", "nrw",
                                  "orf", "pef", "raf", "rw2", "rwl", "srw"};
    // Each entry is three letters plus its terminator, and only the three letters are compared. A
    // three-letter ASCII extension not in the table returns false without consulting
    // PhotoSourceFormat.
    for (const char *candidate : raw) {
        if (std::memcmp(lower, candidate, 3) == 0)
            return true;
    }
    return false;
}

template <typename R> FailurePtr decodePhoto(R &reader, JsonKind kind, AnalysisPhoto &out)
{
    TRY_FIELD(expectObject(reader, kind));
    // The enumerators match the positions in keys, so the switch below can name members instead of
    // using bare indexes.
    enum
    {
        path,
        filename,
        name,
        fileSize,
        modifiedAt,
        width,
        height,
        captureTime,
        capture_time,
        takenAt,
        quality,
        decision
    };
    static const QLatin1StringView keys[] = {
        QLatin1StringView("path"),         QLatin1StringView("filename"),
        QLatin1StringView("name"),         QLatin1StringView("fileSize"),
        QLatin1StringView("modifiedAt"),   QLatin1StringView("width"),
        QLatin1StringView("height"),       QLatin1StringView("captureTime"),
        QLatin1StringView("capture_time"), QLatin1StringView("takenAt"),
        QLatin1StringView("quality"),      QLatin1StringView("decision")};
    Field<QString> texts[6];   // path, filename, name, the three capture times
    Field<qint64> integers[3]; // fileSize, width, height
    Field<double> modified;
    Field<PhotoQuality> qualityField;
    Field<ReviewDecision> decisionField;
    readKnownMembers(reader, keys, [&](int i, R &value) {
        switch (i) {
        case path:
        case filename:
        case name:
            readText(value, texts[i], keys[i]);
            break;
        case captureTime:
        case capture_time:
        case takenAt:
            // The three capture-time spellings (7, 8, 9) map to texts[3], texts[4] and texts[5].
            readText(value, texts[i - captureTime + 3], keys[i]);
            break;
        case fileSize:
            readInteger(value, integers[0], keys[i]);
            break;
        case width:
        case height:
            // Width (5) goes to integers[1] and height (6) to integers[2]; fileSize has
            // integers[0].
            readInteger(value, integers[i - width + 1], keys[i]);
            break;
        case modifiedAt:
            readReal(value, modified, keys[i]);
            break;
        case quality:
            readField(value, qualityField, keys[i], decodeQuality<R>);
            break;
        case decision:
            readField(value, decisionField, keys[i], decodeDecision<R>);
            break;
        }
    });
    // Of all the members, only the path and the file name are required, and both are
    // length-checked as soon as they resolve.
    TRY_FIELD(requiredField(texts[0], keys[path], "String", out.path));
    TRY_FIELD(checkPath(out.path, keys[path]));
    TRY_FIELD(flexibleRequired({&texts[1], &texts[2]}, keys[filename], "Missing string field",
                               out.filename));
    // The file name is checked as a single name, against NAME_MAX only, not as a path.
    if (!AnalysisDecoding::isPossibleName(out.filename))
        return impossible(false, keys[filename]);
    TRY_FIELD(optionalField(integers[0], out.fileSize));
    TRY_FIELD(optionalField(modified, out.modifiedAt));
    TRY_FIELD(optionalField(integers[1], out.width));
    TRY_FIELD(optionalField(integers[2], out.height));
    // The capture time may come under any of three spellings and may be missing altogether.
    TRY_FIELD(flexible({&texts[3], &texts[4], &texts[5]}, out.captureTime));
    TRY_FIELD(optionalField(qualityField, out.quality));
    TRY_FIELD(optionalField(decisionField, out.decision));
    // Camera-raw files get an unavailable render source, and every other file renders from its
    // original.
    out.renderSource = isCameraRawPath(out.path) ? PhotoRenderSource::unavailable()
                                                 : PhotoRenderSource::original();
    return nullptr;
}

// The id and the photo list are required. The representative filename and path are optional and
// are not length-checked. The confidence is taken from "confidence" or "averageSimilarity".
template <typename R> FailurePtr decodeGroup(R &reader, JsonKind kind, AnalysisGroup &out)
{
    TRY_FIELD(expectObject(reader, kind));
    static const QLatin1StringView keys[] = {QLatin1StringView("id"),
                                             QLatin1StringView("photos"),
                                             QLatin1StringView("representative_filename"),
                                             QLatin1StringView("confidence"),
                                             QLatin1StringView("averageSimilarity"),
                                             QLatin1StringView("representative_path")};
    Field<QString> id, representative, representativePath;
    Field<QList<AnalysisPhoto>> photos;
    Field<double> confidence[2];
    readKnownMembers(reader, keys, [&](int i, R &value) {
        switch (i) {
        case 0:
            readText(value, id, keys[i]);
            break;
        case 1:
            readField(value, photos, keys[i], [](R &r, JsonKind k, QList<AnalysisPhoto> &list) {
                return decodeList(r, k, list, decodePhoto<R>);
            });
            break;
        case 2:
            readText(value, representative, keys[i]);
            break;
        case 3:
        case 4:
            // Keys 3 and 4 are the two confidence spellings, stored in confidence[0] and
            // confidence[1].
            readReal(value, confidence[i - 3], keys[i]);
            break;
        case 5:
            readText(value, representativePath, keys[i]);
            break;
        }
    });
    TRY_FIELD(requiredField(id, keys[0], "String", out.id));
    TRY_FIELD(requiredField(photos, keys[1], "Array<Any>", out.photos));
    TRY_FIELD(optionalField(representative, out.representativeFilename));
    TRY_FIELD(optionalField(representativePath, out.representativePath));
    TRY_FIELD(flexible({&confidence[0], &confidence[1]}, out.confidence));
    return nullptr;
}

template <typename R>
FailurePtr decodeDocumentObject(R &reader, JsonKind kind, AnalysisDocument &out)
{
    // Only the summary, groups and ungrouped are required. Both path members are optional, but
    // each is length-checked when present, and the scan diagnostics may be missing.
    TRY_FIELD(expectObject(reader, kind));
    static const QLatin1StringView keys[] = {
        QLatin1StringView("sourceRoot"), QLatin1StringView("reviewStatePath"),
        QLatin1StringView("summary"),    QLatin1StringView("scanDiagnostics"),
        QLatin1StringView("groups"),     QLatin1StringView("ungrouped")};
    Field<QString> sourceRoot, reviewStatePath;
    Field<WorkspaceSummary> summary;
    Field<ScanDiagnostics> diagnostics;
    Field<QList<AnalysisGroup>> groups;
    Field<QList<AnalysisPhoto>> ungrouped;
    readKnownMembers(reader, keys, [&](int i, R &value) {
        switch (i) {
        case 0:
            readText(value, sourceRoot, keys[i]);
            break;
        case 1:
            readText(value, reviewStatePath, keys[i]);
            break;
        case 2:
            readField(value, summary, keys[i], decodeSummary<R>);
            break;
        case 3:
            readField(value, diagnostics, keys[i], decodeDiagnostics<R>);
            break;
        case 4:
            readField(value, groups, keys[i], [](R &r, JsonKind k, QList<AnalysisGroup> &list) {
                return decodeList(r, k, list, decodeGroup<R>);
            });
            break;
        case 5:
            readField(value, ungrouped, keys[i], [](R &r, JsonKind k, QList<AnalysisPhoto> &list) {
                return decodeList(r, k, list, decodePhoto<R>);
            });
            break;
        }
    });
    TRY_FIELD(optionalField(sourceRoot, out.sourceRoot));
    TRY_FIELD(checkPath(out.sourceRoot, keys[0]));
    TRY_FIELD(optionalField(reviewStatePath, out.reviewStatePath));
    TRY_FIELD(checkPath(out.reviewStatePath, keys[1]));
    TRY_FIELD(requiredField(summary, keys[2], "WorkspaceSummary", out.summary));
    TRY_FIELD(optionalField(diagnostics, out.scanDiagnostics));
    TRY_FIELD(requiredField(groups, keys[4], "Array<Any>", out.groups));
    TRY_FIELD(requiredField(ungrouped, keys[5], "Array<Any>", out.ungrouped));
    return nullptr;
}

// A required field of the diagnostics file, where null counts as absent.
template <typename T>
FailurePtr requiredOrAbsent(Field<T> &field, QLatin1StringView key, const char *typeName, T &out)
{
    // The state is rewritten before requiredField sees it, so an explicit null fails the same way
    // a missing key does.
    if (field.state == Field<T>::State::null)
        field.state = Field<T>::State::absent;
    return requiredField(field, key, typeName, out);
}

template <typename R>
FailurePtr decodeFailureDiagnosticsObject(R &reader, JsonKind kind, AnalysisFailureDiagnostics &out)
{
    // The kind, message and scan diagnostics are required, with null treated as absent. The source
    // root and output directory are optional and are not length-checked.
    TRY_FIELD(expectObject(reader, kind));
    static const QLatin1StringView keys[] = {
        QLatin1StringView("kind"), QLatin1StringView("message"), QLatin1StringView("sourceRoot"),
        QLatin1StringView("outputDirectory"), QLatin1StringView("scanDiagnostics")};
    Field<QString> texts[4];
    Field<ScanDiagnostics> scan;
    readKnownMembers(reader, keys, [&](int i, R &value) {
        // Keys 0–3 are text, and key 4 is a nested diagnostics object decoded by
        // decodeDiagnostics.
        if (i < 4)
            readText(value, texts[i], keys[i]);
        else
            readField(value, scan, keys[i], decodeDiagnostics<R>);
    });
    TRY_FIELD(requiredOrAbsent(texts[0], keys[0], "String", out.kind));
    TRY_FIELD(requiredOrAbsent(texts[1], keys[1], "String", out.message));
    TRY_FIELD(optionalField(texts[2], out.sourceRoot));
    TRY_FIELD(optionalField(texts[3], out.outputDirectory));
    TRY_FIELD(requiredOrAbsent(scan, keys[4], "ScanDiagnostics", out.scanDiagnostics));
    return nullptr;
}

#undef TRY_FIELD

template <typename R> FailurePtr decodePhotoList(R &r, JsonKind k, QList<AnalysisPhoto> &list)
{
    // Named templates, instead of lambdas, so the public entry points can pass one instance for
    // ByteReader and one for TreeReader.
    return decodeList(r, k, list, decodePhoto<R>);
}

template <typename R> FailurePtr decodeSampleList(R &r, JsonKind k, QList<SkippedImageSample> &list)
{
    return decodeList(r, k, list, decodeSample<R>);
}

using ReviewStatePhotos = QHash<QString, std::optional<ReviewDecision>>;

FailurePtr withPhotoKey(FailurePtr failure, const QString &photoPath)
{
    // Appends the photo path as a component with index -1. Components are added innermost-first as
    // the failure unwinds, so the caller then adds "photos" after it.
    failure->reversedPath.append(PathComponent{photoPath, -1});
    return failure;
}

// One photo entry of a review-state file: an object whose "decision", when present and not
// null, must decode.
template <typename R>
FailurePtr decodeReviewStateEntry(R &reader, JsonKind kind, std::optional<ReviewDecision> &out)
{
    // A non-object entry fails as a type mismatch. Members other than "decision" are read past.
    if (kind != JsonKind::object)
        return typeMismatch(reader, kind, "Dictionary<String, Any>");
    static const QLatin1StringView keys[] = {QLatin1StringView("decision")};
    FailurePtr failure;
    readKnownMembers(reader, keys, [&](int, R &value) {
        const JsonKind decisionKind = value.kind();
        // A null decision clears both the result and any failure from an earlier "decision" key in
        // the same entry. The last occurrence decides, and when the member is absent the result
        // stays as the caller passed it.
        if (decisionKind == JsonKind::null) {
            value.readNull();
            out.reset();
            failure.reset();
            return;
        }
        ReviewDecision decision;
        if (FailurePtr f = decodeDecision(value, decisionKind, decision)) {
            // The failure is kept, not returned, so a later "decision" key in the same entry can
            // still replace it.
            failure = withKey(std::move(f), keys[0]);
            return;
        }
        out = decision;
        failure.reset();
    });
    return failure;
}

// The "photos" of a review-state file, each entry handed to `take(path, decision)`; `clear()`
// forgets what was taken (a second "photos" key replaces the first).
// The text of the value in front of the reader, which it checks and passes.
QByteArrayView skippedText(ByteReader &reader)
{
    // The kind is read before the start position is taken, so the measured span is the value
    // itself.
    reader.kind();
    const char *start = reader.position();
    reader.skip();
    // The span runs from the value's first byte to the reader's position after skipping it, and is
    // handed to the member checks.
    return QByteArrayView(start, reader.position() - start);
}

// A file holding more members than the writer takes
// (ReviewStateReader::maximumMembers) is refused here too: no decision could
// be saved in it.
FailurePtr tooManyMembers(qsizetype limit)
{
    // The limit is echoed in the message so the user sees the bound that was exceeded.
    return makeFailure(Kind::dataCorrupted,
                       QStringLiteral("The file holds more than %1 members at its top level "
                                      "or in one photo entry or value, far more than any "
                                      "session has; no decision could be saved in it.")
                           .arg(limit));
}

template <typename Take, typename Clear>
FailurePtr decodeReviewStateRoot(ByteReader &reader, JsonKind kind, Take take, Clear clear,
                                 const std::atomic_bool *stop, qsizetype memberLimit)
{
    using R = ByteReader;
    // The top level must be an object. Any other kind fails before any member is counted.
    if (kind != JsonKind::object)
        return typeMismatch(reader, kind, "Dictionary<String, Any>");
    static const QLatin1StringView keys[] = {QLatin1StringView("photos")};
    bool found = false;
    FailurePtr failure;
    // The members the writer would hold, counted as it counts them.
    qsizetype unknownMembers = 0;
    bool tooMany = false;
    reader.members([&](R::Key key, R &photos) {
        // A member other than "photos" is skipped, but its text is still checked. Top-level keys
        // that are not written ones add to unknownMembers, and the flag trips once there are more
        // than memberLimit of them or once a value's members do not fit.
        if (keyIndex(keys, key) < 0) {
            const bool written = ReviewStateReader::isWrittenTopLevelKey(key);
            const QByteArrayView text = skippedText(photos);
            if (!written)
                ++unknownMembers;
            if (!tooMany && (unknownMembers > memberLimit ||
                             (!ReviewStateReader::keptWhole(text, written) &&
                              !ReviewStateReader::membersFit(text, memberLimit))))
                tooMany = true;
            return;
        }
        // A later "photos" key replaces the earlier one: its failure is dropped and clear()
        // empties what was taken. Only the tooMany flag carries over.
        found = true;
        failure.reset();
        clear();
        const JsonKind photosKind = photos.kind();
        // A null photos value is reported as a missing value, not as a type mismatch.
        if (photosKind == JsonKind::null) {
            photos.readNull();
            failure = withKey(makeFailure(Kind::valueNotFound,
                                          QStringLiteral("Expected Dictionary<String, Any> value "
                                                         "but found null instead.")),
                              keys[0]);
            return;
        }
        if (photosKind != JsonKind::object) {
            failure = withKey(typeMismatch(photos, photosKind, "Dictionary<String, Any>"), keys[0]);
            return;
        }
        // Counts the bytes of every photo key in this "photos" object. The count stops growing
        // once a failure is recorded, because later entries are only skipped.
        qint64 pathBytes = 0;
        photos.members([&](typename R::Key key, R &entry) {
            // The stop flag is polled once per entry. A relaxed load suffices because only the
            // flag itself is read, and the throw leaves this decode through SyntaxError.
            if (stop && stop->load(std::memory_order_relaxed))
                throw SyntaxError{QStringLiteral("Reading was stopped"), 0};
            if (failure) {
                entry.skip();
                return;
            }
            entry.countEntry();
            pathBytes += key.size();
            // Exceeding the byte budget fails the whole file. The limit is shown in MB by shifting
            // right by 20, so 64 MiB prints as 64.
            if (pathBytes > ReviewStateReader::maximumPathBytes) {
                failure = withKey(
                    makeFailure(Kind::dataCorrupted,
                                QStringLiteral("The photo paths of the file take more than %1 MB "
                                               "together, far more than any session's.")
                                    .arg(ReviewStateReader::maximumPathBytes >> 20)),
                    keys[0]);
                entry.skip();
                return;
            }
            // A key that cannot be a path fails before it is converted to QString.
            if (const QString reason = JsonRecordReading::pathLimitBroken(key); !reason.isEmpty()) {
                failure = withKey(
                    makeFailure(Kind::dataCorrupted,
                                QStringLiteral("A photo path no file can have: %1.").arg(reason)),
                    keys[0]);
                entry.skip();
                return;
            }
            const QString path = QString::fromUtf8(key);
            std::optional<ReviewDecision> decision;
            const JsonKind entryKind = entry.kind();
            // The start is taken before decoding, so that membersFit can afterwards measure
            // exactly the entry's text.
            const char *start = entry.position();
            if (FailurePtr f = decodeReviewStateEntry(entry, entryKind, decision))
                failure = withKey(withPhotoKey(std::move(f), path), keys[0]);
            else
                take(path, std::move(decision));
            // The member check runs even when the entry failed, so an oversized entry is reported
            // as too many members rather than by its own failure.
            if (!tooMany && !ReviewStateReader::membersFit(
                                QByteArrayView(start, entry.position() - start), memberLimit, true))
                tooMany = true;
        });
    });
    // Too many members takes precedence over any field failure, and a field failure over a missing
    // "photos" key.
    if (tooMany)
        return tooManyMembers(memberLimit);
    if (failure)
        return failure;
    if (!found)
        return makeFailure(Kind::keyNotFound,
                           QStringLiteral("No value associated with key \"photos\"."),
                           QStringLiteral("photos"));
    return nullptr;
}

} // namespace

namespace JsonRecordReading {

FailurePtr decodePhotoRecords(ByteReader &reader, JsonKind kind, QList<AnalysisPhoto> &out)
{
    // Exposes the byte-reader photo and sample list decoders to other users of JsonRecordReading.
    return decodePhotoList(reader, kind, out);
}

FailurePtr decodeSampleRecords(ByteReader &reader, JsonKind kind, QList<SkippedImageSample> &out)
{
    return decodeSampleList(reader, kind, out);
}

} // namespace JsonRecordReading

namespace AnalysisDecoding {

// Keeps an entry for every photo, with nullopt when it has no decision or a null one. A path given
// twice keeps the value from its last occurrence, because insert overwrites.
Result<ReviewStatePhotos> decodeReviewStatePhotos(QByteArrayView json, const std::atomic_bool *stop,
                                                  qsizetype memberLimit)
{
    return decodeBytes<ReviewStatePhotos>(
        json, [stop, memberLimit](ByteReader &reader, JsonKind kind, ReviewStatePhotos &out) {
            return decodeReviewStateRoot(
                reader, kind,
                [&out](const QString &path, std::optional<ReviewDecision> decision) {
                    out.insert(path, decision);
                },
                [&out] { out.clear(); }, stop, memberLimit);
        });
}

Result<QHash<QString, ReviewDecision>>
decodeReviewStateDecisions(QByteArrayView json, const std::atomic_bool *stop, qsizetype memberLimit)
{
    using Decisions = QHash<QString, ReviewDecision>;
    return decodeBytes<Decisions>(
        json, [stop, memberLimit](ByteReader &reader, JsonKind kind, Decisions &out) {
            return decodeReviewStateRoot(
                reader, kind,
                [&out](const QString &path, std::optional<ReviewDecision> decision) {
                    // Only photos with a decision are kept. A later entry for the same path
                    // without a decision removes an earlier one, so {"a":{"decision":{…}},"a":{}}
                    // leaves "a" out.
                    if (decision)
                        out.insert(path, *decision);
                    else
                        out.remove(path);
                },
                [&out] { out.clear(); }, stop, memberLimit);
        });
}

Result<AnalysisDocument> decodeDocument(QByteArrayView json)
{
    // The full document and the byte-based photo list pass maximumKeptText to decodeBytes; the
    // sample and decision decoders do not.
    return decodeBytes<AnalysisDocument>(json, decodeDocumentObject<ByteReader>, maximumKeptText);
}

std::optional<QString> decodeSourceRoot(QByteArrayView json)
{
    // A lenient read of a single key: any problem gives nullopt instead of an error.
    std::optional<QString> root;
    try {
        ByteReader reader(json);
        // A top-level value that is not an object means no source root at all.
        if (reader.kind() != JsonKind::object)
            return std::nullopt;
        static const QLatin1StringView keys[] = {QLatin1StringView("sourceRoot")};
        // Of a key given twice the last value counts.
        readKnownMembers(reader, keys, [&](int, ByteReader &value) {
            // Each occurrence starts from no value, so a later non-string value, such as a number,
            // clears a string seen earlier.
            root.reset();
            if (value.kind() == JsonKind::string)
                root = value.readString();
            else
                value.skip();
        });
        reader.finish();
    } catch (const SyntaxError &) {
        return std::nullopt;
    }
    return root;
}

Result<QList<AnalysisPhoto>> decodePhotos(QByteArrayView json)
{
    return decodeBytes<QList<AnalysisPhoto>>(json, decodePhotoList<ByteReader>, maximumKeptText);
}

Result<QList<AnalysisPhoto>> decodePhotos(const QJsonArray &array)
{
    // The tree overload wraps the array in a QJsonValue and uses the same decodePhoto logic
    // through TreeReader, without maximumKeptText.
    return decodeTree<QList<AnalysisPhoto>>(QJsonValue(array), decodePhotoList<TreeReader>);
}

Result<QList<SkippedImageSample>> decodeSkippedImageSamples(QByteArrayView json)
{
    return decodeBytes<QList<SkippedImageSample>>(json, decodeSampleList<ByteReader>);
}

Result<QList<SkippedImageSample>> decodeSkippedImageSamples(const QJsonArray &array)
{
    // Like the photo overloads, the byte and tree sample decoders share decodeSample and differ
    // only in the reader.
    return decodeTree<QList<SkippedImageSample>>(QJsonValue(array), decodeSampleList<TreeReader>);
}

Result<ReviewDecision> decodeReviewDecision(QByteArrayView json)
{
    return decodeBytes<ReviewDecision>(json, decodeDecision<ByteReader>);
}

Result<ReviewDecision> decodeReviewDecision(const QJsonValue &value)
{
    // Decodes a single decision with the same spellings and defaults as decisions nested inside
    // photos.
    return decodeTree<ReviewDecision>(value, decodeDecision<TreeReader>);
}

Result<AnalysisFailureDiagnostics> decodeFailureDiagnostics(QByteArrayView json)
{
    // Decodes a whole failure-diagnostics file from bytes, with no maximumKeptText passed.
    return decodeBytes<AnalysisFailureDiagnostics>(json,
                                                   decodeFailureDiagnosticsObject<ByteReader>);
}

Result<ScanDiagnostics> decodeScanDiagnostics(const QJsonValue &value)
{
    // Scan diagnostics arrive here already parsed, so only the tree reader is used.
    return decodeTree<ScanDiagnostics>(value, decodeDiagnostics<TreeReader>);
}

} // namespace AnalysisDecoding
