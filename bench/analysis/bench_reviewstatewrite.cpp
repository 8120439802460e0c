// Saving one decision into a review-state file that already holds many photo
// entries, against the floor for saving the same bytes: write, fsync and
// rename a file of that size. Both run interleaved in one process, so they see
// the same disk. The writer also flushes the folder after its rename, which
// the floor does not; a second floor does, to show what that flush costs: the
// second is the same durable save as the writer's, step for step.
//
// The writer lets go of the replaced file on another thread, so the freeing of
// its blocks is not part of the save; the floors hold their replaced copy
// across the rename in the same way and let go of it after their timing. The
// release is counted on neither side: both are settled, untimed, before the
// next timed write.

#include "analysis/ReviewStateWriter.h"
#include "analysis/SortedJsonWriter.h"
#include "support/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

AnalysisPhoto photoNumber(int i)
{
    AnalysisPhoto photo;
    photo.path = QStringLiteral("/Users/someone/Pictures/2024-06-15 Wedding/DSC_%1.NEF")
                     .arg(i, 5, 10, QLatin1Char('0'));
    photo.filename = photo.path.section(QLatin1Char('/'), -1);
    photo.fileSize = 24000000 + i;
    photo.modifiedAt = 1718440000.123456 + i;
    photo.captureTime = QStringLiteral("2024-06-15T14:%1:%2")
                            .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
                            .arg(i % 60, 2, 10, QLatin1Char('0'));
    return photo;
}

// A file as the writer leaves it after `count` ratings.
QByteArray reviewState(int count)
{
    QJsonObject photos;
    for (int i = 0; i < count; ++i) {
        const AnalysisPhoto photo = photoNumber(i);
        ReviewDecision decision;
        decision.rating = i % 6 == 0 ? std::nullopt : std::optional<qint64>(i % 6);
        decision.pick = i % 3 == 0;
        photos.insert(photo.path,
                      QJsonObject{{"path", photo.path},
                                  {"fileSize", *photo.fileSize},
                                  {"modifiedAt", *photo.modifiedAt},
                                  {"takenAt", *photo.captureTime},
                                  {"decision", ReviewStateWriter::decisionPayload(
                                                   decision, QDateTime::currentDateTimeUtc())}});
    }
    return SortedJsonWriter::document(QJsonObject{{"schemaVersion", 1},
                                                  {"product", "Brinvale"},
                                                  {"sourceRoot", "/Users/someone/Pictures"},
                                                  {"photos", photos}});
}

double percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(fraction * double(values.size())));
    return values[index];
}

void BM_WriteOneDecision(benchmark::State &state)
{
    const int entries = int(state.range(0));
    QTemporaryDir folder(QStringLiteral("bench-reviewstate-XXXXXX"));
    const QString path = folder.filePath(QStringLiteral("review-state.json"));
    const QByteArray initial = reviewState(entries);
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(initial) != initial.size())
            std::abort();
    }
    ReviewStateWriter writer;
    // The first write of a session reads the file; every later one does not.
    if (!writer
             .updateDecision(path, photoNumber(0), QStringLiteral("/Users/someone/Pictures"),
                             ReviewDecision{})
             .ok())
        std::abort();
    const QByteArray nativeFolder = QFile::encodeName(folder.path());
    std::fprintf(stderr,
                 "reference (in process, %lld bytes): open(O_CREAT|O_TRUNC) + write + fsync + "
                 "close + rename over the previous copy (held open, released after the timing, "
                 "as the writer does); second reference adds fsync of the folder\n",
                 static_cast<long long>(initial.size()));

    std::vector<double> writerMs, floorMs, floorFlushedMs;
    int next = 1;
    for (auto _ : state) {
        ReviewDecision decision;
        decision.rating = next % 5 + 1;
        decision.pick = next % 2 == 0;
        const AnalysisPhoto photo = photoNumber((next * 7919) % entries);
        ++next;

        const auto start = Clock::now();
        if (!writer.updateDecision(path, photo, QStringLiteral("/Users/someone/Pictures"), decision)
                 .ok())
            std::abort();
        const auto written = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(written - start).count());
        settleDurableSaves(nativeFolder);
        const auto floorStart = Clock::now();

        ReplacedCopy replaced = plainDurableReplace(nativeFolder, initial, false);
        const auto floorDone = Clock::now();
        settleDurableSaves(nativeFolder, std::move(replaced));
        const auto flushedStart = Clock::now();
        replaced = plainDurableReplace(nativeFolder, initial, true);
        const auto flushedDone = Clock::now();
        settleDurableSaves(nativeFolder, std::move(replaced));
        writerMs.push_back(std::chrono::duration<double, std::milli>(written - start).count());
        floorMs.push_back(
            std::chrono::duration<double, std::milli>(floorDone - floorStart).count());
        floorFlushedMs.push_back(
            std::chrono::duration<double, std::milli>(flushedDone - flushedStart).count());
    }
    const double writerMedian = percentile(writerMs, 0.5);
    const double floorMedian = percentile(floorMs, 0.5);
    state.counters["file_MB"] = double(initial.size()) / 1e6;
    state.counters["writer_median_ms"] = writerMedian;
    state.counters["writer_p95_ms"] = percentile(writerMs, 0.95);
    state.counters["floor_median_ms"] = floorMedian;
    state.counters["floor_p95_ms"] = percentile(floorMs, 0.95);
    state.counters["floor_folder_flushed_median_ms"] = percentile(floorFlushedMs, 0.5);
    state.counters["ratio_median"] = writerMedian / floorMedian;
    state.counters["ratio_folder_flushed_median"] = writerMedian / percentile(floorFlushedMs, 0.5);
    state.counters["ratio_p95"] = percentile(writerMs, 0.95) / percentile(floorMs, 0.95);
}

} // namespace

BENCHMARK(BM_WriteOneDecision)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(50000)
    ->Arg(100000)
    ->Iterations(100)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
