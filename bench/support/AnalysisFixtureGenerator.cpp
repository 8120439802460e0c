/*
 * Builds a synthetic analysis document as JSON text assembled byte by byte, drawing sizes, times,
 * quality scores and optional decisions from a seeded generator, so equal options give equal
 * output. photoPath names each photo from its index, and isRaw spreads a share of NEF files evenly
 * across indices. analysisJson lays photos out group by group and then ungrouped, all in one
 * running index order; writeAnalysis saves that text as analysis.json, and writeKeptAnalysis picks
 * the portable output folder of the source root. inventoryBatches builds helper batches over the
 * same paths, with fixed sizes and no random values.
 */
#include "support/AnalysisFixtureGenerator.h"

#include "analysis/AnalysisStorage.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>

namespace AnalysisFixtureGenerator {

namespace {

// Raw when the running count index * share crosses a whole number; with share 0.25, index 3 gives
// int(0.75) = 0 and int(1.0) = 1, so indices 3, 7, 11 and so on are raw.
bool isRaw(const AnalysisFixtureOptions &options, int index)
{
    // Spread evenly so every group size sees some.
    return options.rawShare > 0 &&
           int(index * options.rawShare) != int((index + 1) * options.rawShare);
}

// Fifteen significant digits keep values like 1781400000.5 whole, where the default precision of
// six would print 1.7814e+09.
QByteArray number(double value)
{
    return QByteArray::number(value, 'g', 15);
}

// Values are drawn from random in a fixed order, so adding or reordering a draw shifts every later
// photo in the seeded output.
void appendPhoto(QByteArray &out, const AnalysisFixtureOptions &options, int index,
                 QRandomGenerator &random)
{
    const QByteArray path = photoPath(options, index).toUtf8();
    const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
    // About one photo in four is portrait, with width and height swapped.
    const bool portrait = random.bounded(4) == 0;
    // captureTime runs one second per index from 10:00:00; for example, index 3725 gives 10 + 1 =
    // 11, 62 % 60 = 2 and 5, so 11:02:05. Exposure falls in [-1, 1).
    out += R"({"path":")" + path + R"(","filename":")" + name + R"(","fileSize":)" +
           QByteArray::number(8'000'000 + random.bounded(30'000'000)) + R"(,"modifiedAt":)" +
           number(1781400000.0 + index * 2.5 + random.bounded(1000) / 1000.0) + R"(,"width":)" +
           (portrait ? "4000" : "6000") + R"(,"height":)" + (portrait ? "6000" : "4000") +
           R"(,"captureTime":"2026-06-14T)" +
           QByteArray::number(10 + index / 3600 % 12).rightJustified(2, '0') + ':' +
           QByteArray::number(index / 60 % 60).rightJustified(2, '0') + ':' +
           QByteArray::number(index % 60).rightJustified(2, '0') + R"(","quality":{"score":)" +
           number(random.bounded(1.0)) + R"(,"sharpness":)" + number(random.bounded(1.0)) +
           R"(,"exposure":)" + number(random.bounded(2.0) - 1.0) + '}';
    // The quality object is already closed, so the decision becomes a sibling key before the
    // photo's own closing brace.
    if (random.bounded(1.0) < options.decidedShare) {
        // A rating of zero is written as null, leaving 1 to 5 as numbers.
        const int rating = random.bounded(6);
        out += R"(,"decision":{"rating":)" + (rating ? QByteArray::number(rating) : "null") +
               R"(,"pick":)" + (random.bounded(3) == 0 ? "true" : "false") +
               R"(,"reject":false,"delete":false})";
    }
    out += '}';
}

} // namespace

// Indices are zero-based but names start at one, padded to six digits; index 0 gives
// DSC_000001.JPG.
QString photoPath(const AnalysisFixtureOptions &options, int index)
{
    const bool raw = isRaw(options, index);
    return options.sourceRoot + QStringLiteral("/DSC_") +
           QString::number(index + 1).rightJustified(6, QLatin1Char('0')) +
           (raw ? QStringLiteral(".NEF") : QStringLiteral(".JPG"));
}

QByteArray analysisJson(const AnalysisFixtureOptions &options)
{
    QRandomGenerator random(options.seed);
    const int total = options.photoCount;
    // The ungrouped count truncates toward zero.
    const int ungrouped = int(total * options.ungroupedShare);
    const int grouped = total - ungrouped;
    // No groups when nothing is grouped; a negative groupCount means about eight photos per group,
    // rounded up (20 grouped gives 27 / 8 = 3). The clamp to [1, grouped] keeps every group
    // non-empty.
    const int groups =
        grouped == 0
            ? 0
            : qBound(1, options.groupCount < 0 ? (grouped + 7) / 8 : options.groupCount, grouped);
    // Counted over all photos for convertedRawCount, grouped and ungrouped alike.
    int rawCount = 0;
    for (int i = 0; i < total; ++i)
        rawCount += isRaw(options, i) ? 1 : 0;

    QByteArray out;
    // About 420 bytes per photo, so the buffer rarely grows while appending.
    out.reserve(qsizetype(total) * 420 + 4096);
    const QByteArray root = options.sourceRoot.toUtf8();
    out += R"({"schemaVersion":2,"sourceRoot":")" + root + R"(","reviewStatePath":")" + root +
           R"(/.tessaro/review-state.json","summary":{"total_photos":)" +
           QByteArray::number(total) + R"(,"grouped_count":)" + QByteArray::number(grouped) +
           R"(,"ungrouped_count":)" + QByteArray::number(ungrouped) +
           R"(,"picked_count":0,"rated_count":0},"scanDiagnostics":{"supportedCount":)" +
           QByteArray::number(total) + R"(,"convertedHeicCount":0,"convertedRawCount":)" +
           QByteArray::number(rawCount) + R"(,"rawPreviewSamples":[],"skippedTotalCount":1,)" +
           R"("skippedRawCount":0,"skippedHeicCount":0,"skippedUnsupportedCount":1,)" +
           R"("skippedCorruptCount":0,"skippedSamples":[{"path":")" + root +
           R"(/notes.txt","extension":"txt","reason":"unsupported"}]},"groups":[)";
    int index = 0;
    for (int g = 0; g < groups; ++g) {
        // The remainder goes one each to the first groups; 23 photos in 3 groups gives 8, 8 and 7.
        const int size = grouped / groups + (g < grouped % groups ? 1 : 0);
        if (g)
            out += ',';
        // The representative is the group's first photo, since index has not yet advanced.
        out += R"({"id":"group_)" + QByteArray::number(g + 1).rightJustified(4, '0') +
               R"(","representative_filename":")" +
               photoPath(options, index).section(QLatin1Char('/'), -1).toUtf8() +
               R"(","confidence":)" + number(0.5 + random.bounded(0.5)) + R"(,"photos":[)";
        // index carries across groups, so paths never repeat within the document.
        for (int p = 0; p < size; ++p, ++index) {
            if (p)
                out += ',';
            appendPhoto(out, options, index, random);
        }
        out += "]}";
    }
    out += R"(],"ungrouped":[)";
    // Ungrouped photos continue the same index after the last group.
    for (int p = 0; p < ungrouped; ++p, ++index) {
        if (p)
            out += ',';
        appendPhoto(out, options, index, random);
    }
    out += "]}";
    return out;
}

// Returns an empty string if the folder cannot be made, the file cannot be opened, or the write is
// short; otherwise returns the file's path.
QString writeAnalysis(const QString &folder, const AnalysisFixtureOptions &options)
{
    if (!QDir().mkpath(folder))
        return {};
    const QString path = QDir(folder).filePath(QStringLiteral("analysis.json"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    const QByteArray json = analysisJson(options);
    if (file.write(json) != json.size())
        return {};
    return path;
}

QString writeKeptAnalysis(const AnalysisFixtureOptions &options)
{
    return writeAnalysis(AnalysisStorageResolver()
                             .locations(options.sourceRoot, AnalysisStorageMode::portable)
                             .outputDirectory,
                         options);
}

// Splits the photos from first to first + count - 1 into batches of photosPerBatch, the last one
// possibly smaller; 25 photos at 10 per batch give 10, 10 and 5. photosPerBatch must be above zero
// for the loop to advance.
QList<AnalysisHelperInventoryBatch> inventoryBatches(const AnalysisFixtureOptions &options,
                                                     int first, int count, int photosPerBatch)
{
    QList<AnalysisHelperInventoryBatch> batches;
    for (int start = first; start < first + count; start += photosPerBatch) {
        AnalysisHelperInventoryBatch batch;
        batch.sourceRoot = options.sourceRoot;
        batch.stateURL = options.sourceRoot + QStringLiteral("/.tessaro/review-state.json");
        const int end = std::min(start + photosPerBatch, first + count);
        batch.photos.reserve(end - start);
        for (int index = start; index < end; ++index) {
            AnalysisPhoto photo;
            photo.path = photoPath(options, index);
            photo.filename = photo.path.section(QLatin1Char('/'), -1);
            // A fixed size with no random draws, so the batches do not depend on the seed.
            photo.fileSize = 25'000'000;
            batch.photos.append(photo);
        }
        // current counts the photos through the end of this batch (10, 20, 25 in the example
        // above), against the whole photoCount.
        batch.current = end;
        batch.total = options.photoCount;
        batches.append(batch);
    }
    return batches;
}

} // namespace AnalysisFixtureGenerator
