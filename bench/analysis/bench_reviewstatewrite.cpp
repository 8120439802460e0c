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
//
// BM_DecisionFromTheWindow follows a decision the way the window makes it:
// from the key (the command on the main thread) to the decision drawn (the
// photo shows it, as saving) and to the file replaced (the recorder writes on
// a thread of its own), with the longest time the main thread did not get back
// to its event loop meanwhile, for sessions of 2, 13, 45 and 250 MB; against
// the same plain write + fsync + rename of the file's bytes, and the same
// decision written on the main thread itself, as it used to be. The first
// decision is given while the session's file is still being read, and the
// time to read each file (ReviewStateReader) is printed with it.
//
//   build-release/bench/bench_reviewstatewrite --benchmark_filter=DecisionFromTheWindow
//
// BM_QuitWithPendingDecisions: the window goes with six decisions waiting on a
// 261 MB session; the time until they are on disk, against one plain durable
// write of the file:
//
//   build-release/bench/bench_reviewstatewrite --benchmark_filter=QuitWithPending

#include "analysis/ReviewStateReader.h"
#include "analysis/ReviewStateWriter.h"
#include "analysis/SortedJsonWriter.h"
#include "support/BenchSupport.h"
#include "workspace/ReviewDecisionRecorder.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Six digits, so that the paths of up to a million photos sort as their numbers do,
// and a file written in their order is in the writer's order.
AnalysisPhoto photoNumber(int i)
{
    AnalysisPhoto photo;
    photo.path = QStringLiteral("/Users/someone/Pictures/2024-06-15 Wedding/DSC_%1.NEF")
                     .arg(i, 6, 10, QLatin1Char('0'));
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

// A file as the writer leaves it, of at least `megabytes` MB, written entry by
// entry so that a 250 MB session needs no tree of it in memory; its entries.
// Beyond 200,000 photos (well inside the most a reader takes) the entries grow
// by their notes.
std::pair<QByteArray, int> reviewStateOfSize(qint64 megabytes)
{
    constexpr qint64 typicalEntryBytes = 450;
    const qint64 photos = std::min<qint64>(megabytes * 1000000 / typicalEntryBytes, 200000);
    const QString note(int(std::max<qint64>(0, megabytes * 1000000 / std::max<qint64>(photos, 1) -
                                                   typicalEntryBytes)),
                       QLatin1Char('n'));
    QByteArray bytes = "{\n";
    SortedJsonWriter::appendMember(bytes, "photos", QJsonObject(), 1);
    bytes.chop(2);
    bytes.append("{\n");
    int count = 0;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    while (bytes.size() < megabytes * 1000000) {
        if (count > 0)
            bytes.append(SortedJsonWriter::memberSeparator);
        const AnalysisPhoto photo = photoNumber(count);
        ReviewDecision decision;
        decision.rating = count % 6 == 0 ? std::nullopt : std::optional<qint64>(count % 6);
        QJsonObject payload = ReviewStateWriter::decisionPayload(decision, now);
        payload.insert(QStringLiteral("note"), note);
        SortedJsonWriter::appendMember(bytes, photo.path.toUtf8(),
                                       QJsonObject{{"path", photo.path},
                                                   {"fileSize", *photo.fileSize},
                                                   {"modifiedAt", *photo.modifiedAt},
                                                   {"takenAt", *photo.captureTime},
                                                   {"decision", payload}},
                                       2);
        ++count;
    }
    SortedJsonWriter::appendObjectClose(bytes, 1);
    bytes.append("\n}\n");
    return {bytes, count};
}

// The window's side of the recorder: the photos it shows, which take what the file took.
class BenchWorkspace final : public ReviewDecisionRecorder::Workspace
{
public:
    QList<AnalysisPhoto> photos;
    std::optional<QString> stateURL;
    std::optional<QString> root = QStringLiteral("/Users/someone/Pictures");
    ReviewDecisionHistory history;

    const QList<AnalysisPhoto> &reviewPhotos() const override { return photos; }
    const AnalysisPhoto *reviewPhoto(const QString &path) const override
    {
        for (const AnalysisPhoto &photo : photos) {
            if (photo.path == path)
                return &photo;
        }
        return nullptr;
    }
    const std::optional<QString> &reviewStateURL() const override { return stateURL; }
    const std::optional<QString> &sourceRoot() const override { return root; }
    const ReviewDecisionHistory &decisionHistory() const override { return history; }

    // Writes a session of `megabytes` MB at `path` and shows 64 of its photos;
    // gives the file's bytes and its entries.
    std::pair<QByteArray, int> openSessionOfSize(const QString &path, qint64 megabytes)
    {
        const auto [initial, entries] = reviewStateOfSize(megabytes);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(initial) != initial.size())
            std::abort();
        stateURL = path;
        for (int i = 0; i < 64; ++i)
            photos.append(photoNumber((i * 7919) % entries));
        return {initial, entries};
    }

    // The photo of the path reads `updated` now.
    void take(const AnalysisPhoto &updated)
    {
        for (AnalysisPhoto &photo : photos) {
            if (photo.path == updated.path)
                photo = updated;
        }
    }
};

// Runs the event loop until `done`, and gives the longest time in ms that the
// main thread stayed away from it (a 1 ms timer measures the gaps).
template <typename Done> double longestStallUntil(Done done, double startStall)
{
    double longest = startStall;
    QElapsedTimer gap;
    gap.start();
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, double(gap.nsecsElapsed()) / 1e6);
        gap.restart();
    });
    tick.start();
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        longest = std::max(longest, double(gap.nsecsElapsed()) / 1e6 - 1.0);
    }
    return longest;
}

void BM_DecisionFromTheWindow(benchmark::State &state)
{
    const qint64 megabytes = state.range(0);
    const bool onMainThread = state.range(1) != 0;
    QTemporaryDir folder(QStringLiteral("bench-reviewstate-XXXXXX"));
    const QString path = folder.filePath(QStringLiteral("review-state.json"));
    BenchWorkspace workspace;
    const auto [initial, entries] = workspace.openSessionOfSize(path, megabytes);
    ReviewDecisionRecorder recorder(workspace, &QDateTime::currentDateTimeUtc,
                                    FileSystemCalls::system(), nullptr,
                                    onMainThread ? ReviewDecisionWriteQueue::Thread::calling
                                                 : ReviewDecisionWriteQueue::Thread::own,
                                    qint64(1) << 40);
    // The window draws the photo as soon as it reads the decision: shown at once, then as
    // the file holds it.
    std::optional<Clock::time_point> drawn;
    const auto take = [&](const AnalysisPhoto &updated) {
        workspace.take(updated);
    };
    QObject::connect(&recorder, &ReviewDecisionRecorder::decisionShown,
                     [&](const AnalysisPhoto &shown) {
                         if (!drawn)
                             drawn = Clock::now();
                         take(shown);
                     });
    QObject::connect(&recorder, &ReviewDecisionRecorder::decisionAdopted, take);
    QObject::connect(&recorder, &ReviewDecisionRecorder::decisionRecorded,
                     [&](const ReviewDecisionChange &change) { workspace.history.record(change); });
    const QByteArray nativeFolder = QFile::encodeName(folder.path());
    std::fprintf(stderr,
                 "%lld MB session (%d entries), decisions %s; reference: plain write + fsync + "
                 "rename of the file's bytes in the same run\n",
                 static_cast<long long>(initial.size() / 1000000), entries,
                 onMainThread ? "written on the main thread" : "written by the recorder's thread");

    // The session opens: its file is read ahead (on the recorder's thread), and the first
    // decision is given at once, while that read is still under way.
    const auto openStart = Clock::now();
    recorder.openSession(path);
    const auto firstStart = Clock::now();
    recorder.setRating(workspace.photos.at(0), std::nullopt, 5);
    const double firstCallMs =
        std::chrono::duration<double, std::milli>(Clock::now() - firstStart).count();
    const double firstDrawnMs =
        drawn ? std::max(firstCallMs,
                         std::chrono::duration<double, std::milli>(*drawn - firstStart).count())
              : -1.0;
    const double firstStall = longestStallUntil([&] { return !recorder.isSaving(); }, firstCallMs);
    const double firstMs =
        std::chrono::duration<double, std::milli>(Clock::now() - openStart).count();

    // The file read as a window opening the session reads it.
    const auto readStart = Clock::now();
    if (!ReviewStateReader::loadDecisions(path, nullptr, qint64(1) << 40))
        std::abort();
    const double readMs =
        std::chrono::duration<double, std::milli>(Clock::now() - readStart).count();

    std::vector<double> decisionMs, drawnMs, stallMs, floorMs;
    int next = 1;
    for (auto _ : state) {
        const AnalysisPhoto photo = workspace.photos.at(next % workspace.photos.size());
        const qint64 rating = (photo.decision && photo.decision->rating)
                                  ? *photo.decision->rating % 5 + 1
                                  : next % 5 + 1;
        ++next;
        drawn.reset();
        const auto start = Clock::now();
        recorder.setRating(photo, std::nullopt, rating);
        const double callMs =
            std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        const double stall = longestStallUntil([&] { return !recorder.isSaving(); }, callMs);
        // Drawn once the key's handler has returned to the event loop, and not before the
        // photo reads the decision.
        drawnMs.push_back(
            drawn ? std::max(callMs,
                             std::chrono::duration<double, std::milli>(*drawn - start).count())
                  : -1.0);
        const auto written = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(written - start).count());
        decisionMs.push_back(std::chrono::duration<double, std::milli>(written - start).count());
        stallMs.push_back(stall);

        const QByteArray bytes = initial;
        settleDurableSaves(nativeFolder);
        const auto floorStart = Clock::now();
        ReplacedCopy replaced = plainDurableReplace(nativeFolder, bytes, false);
        floorMs.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - floorStart).count());
        settleDurableSaves(nativeFolder, std::move(replaced));
        // The floor's copy stands beside the session's file, which the next decision reads
        // again only if it was replaced: it was not.
    }
    const double decisionMedian = percentile(decisionMs, 0.5);
    const double floorMedian = percentile(floorMs, 0.5);
    state.counters["file_MB"] = double(QFileInfo(path).size()) / 1e6;
    state.counters["read_ms"] = readMs;
    state.counters["first_drawn_ms"] = firstDrawnMs;
    state.counters["first_with_read_ms"] = firstMs;
    state.counters["key_to_drawn_max_ms"] = *std::max_element(drawnMs.begin(), drawnMs.end());
    state.counters["first_stall_ms"] = firstStall;
    state.counters["key_to_file_median_ms"] = decisionMedian;
    state.counters["key_to_file_p95_ms"] = percentile(decisionMs, 0.95);
    state.counters["stall_max_ms"] = *std::max_element(stallMs.begin(), stallMs.end());
    state.counters["stall_median_ms"] = percentile(stallMs, 0.5);
    state.counters["floor_median_ms"] = floorMedian;
    state.counters["ratio_median"] = decisionMedian / floorMedian;
}

// The window goes with six decisions still waiting for the file, as a quit
// after quick keys on a session of 261 MB: the time from the last key to the
// decisions on disk (what the process lives after its window), against one
// plain write + fsync + rename of the file's bytes in the same run. The first
// key's save starts at once; the five keys after it wait for it.
void BM_QuitWithPendingDecisions(benchmark::State &state)
{
    const qint64 megabytes = state.range(0);
    const int pending = int(state.range(1));
    QTemporaryDir folder(QStringLiteral("bench-reviewstate-XXXXXX"));
    const QString path = folder.filePath(QStringLiteral("review-state.json"));
    BenchWorkspace workspace;
    const QByteArray initial = workspace.openSessionOfSize(path, megabytes).first;
    ReviewDecisionRecorder recorder(workspace, &QDateTime::currentDateTimeUtc,
                                    FileSystemCalls::system());
    const auto take = [&](const AnalysisPhoto &updated) {
        workspace.take(updated);
    };
    QObject::connect(&recorder, &ReviewDecisionRecorder::decisionShown, take);
    QObject::connect(&recorder, &ReviewDecisionRecorder::decisionAdopted, take);
    QObject::connect(&recorder, &ReviewDecisionRecorder::decisionRecorded,
                     [&](const ReviewDecisionChange &change) { workspace.history.record(change); });
    const QByteArray nativeFolder = QFile::encodeName(folder.path());
    std::fprintf(stderr,
                 "%lld MB session, %d decisions pending at the quit; reference: plain write + "
                 "fsync + rename of the file's bytes in the same run\n",
                 static_cast<long long>(initial.size() / 1000000), pending);
    // The session is open and read, as it is long before a quit.
    recorder.openSession(path);
    recorder.setRating(workspace.photos.at(0), std::nullopt, 1);
    recorder.finishWrites();

    std::vector<double> quitMs, floorMs;
    int next = 1;
    for (auto _ : state) {
        for (int i = 0; i < pending; ++i, ++next) {
            const AnalysisPhoto &photo = workspace.photos.at(next % workspace.photos.size());
            const qint64 rating = (photo.decision && photo.decision->rating)
                                      ? *photo.decision->rating % 5 + 1
                                      : next % 5 + 1;
            recorder.setRating(photo, std::nullopt, rating);
        }
        const auto start = Clock::now();
        recorder.finishWrites();
        const double elapsed =
            std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        state.SetIterationTime(elapsed / 1000.0);
        quitMs.push_back(elapsed);

        settleDurableSaves(nativeFolder);
        const auto floorStart = Clock::now();
        ReplacedCopy replaced = plainDurableReplace(nativeFolder, initial, false);
        floorMs.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - floorStart).count());
        settleDurableSaves(nativeFolder, std::move(replaced));
    }
    state.counters["file_MB"] = double(QFileInfo(path).size()) / 1e6;
    state.counters["quit_median_ms"] = percentile(quitMs, 0.5);
    state.counters["floor_median_ms"] = percentile(floorMs, 0.5);
    state.counters["quit_vs_floor"] = percentile(quitMs, 0.5) / percentile(floorMs, 0.5);
}

// A received state whose bulk is a member the application does not know:
// {"photos": {}, "bulk": [0,0,...]} of at least `megabytes` MB, compact.
QByteArray bulkStateOfSize(qint64 megabytes)
{
    QByteArray bytes = R"({"photos": {}, "bulk": [0)";
    const qint64 zeros = megabytes * 1000000 / 2;
    bytes.reserve(zeros * 2 + 64);
    for (qint64 i = 1; i < zeros; ++i)
        bytes.append(",0", 2);
    bytes.append("]}");
    return bytes;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
}

// What opening a session and quitting with one decision pending cost on a
// state of each size and shape, at the application's own limits: the window's
// read of the decisions (ReviewStateReader), the writer's read of the same
// file (what a first save waits for), and a first save from nothing read, key
// to file replaced (what quit waits for when the decision came before the
// read ended); against a plain write + fsync + rename of the file's bytes in
// the same run. A save the writer refuses counts as -1.
//
//   build-release/bench/bench_reviewstatewrite --benchmark_filter=ReadReviewState
void BM_ReadReviewState(benchmark::State &state)
{
    const qint64 megabytes = state.range(0);
    const bool bulk = state.range(1) != 0;
    QTemporaryDir folder(QStringLiteral("bench-reviewstate-XXXXXX"));
    const QString path = folder.filePath(QStringLiteral("review-state.json"));
    const QByteArray initial =
        bulk ? bulkStateOfSize(megabytes) : reviewStateOfSize(megabytes).first;
    const QByteArray nativeFolder = QFile::encodeName(folder.path());
    std::fprintf(stderr,
                 "%lld MB state (%s); reference: plain write + fsync + rename of the file's "
                 "bytes in the same run\n",
                 static_cast<long long>(initial.size() / 1000000),
                 bulk ? "an unknown member holding a list of zeros" : "photo entries");
    const AnalysisPhoto photo = photoNumber(7);
    std::vector<double> readerMs, decodeMs, writerReadMs, keyToFileMs, floorMs;
    bool saved = true;
    for (auto _ : state) {
        writeFile(path, initial);
        settleDurableSaves(nativeFolder);
        double start = nowMs();
        if (!ReviewStateReader::loadDecisions(path))
            std::abort();
        readerMs.push_back(nowMs() - start);
        // The same without reading the file: the parse alone.
        start = nowMs();
        if (!AnalysisDecoding::decodeReviewStateDecisions(initial, nullptr,
                                                          ReviewStateReader::maximumMembers))
            std::abort();
        decodeMs.push_back(nowMs() - start);

        {
            ReviewStateWriter writer;
            writer.openSession(path);
            start = nowMs();
            writer.readSession();
            writerReadMs.push_back(nowMs() - start);
        }

        ReviewStateWriter writer;
        writer.openSession(path);
        ReviewDecision decision;
        decision.rating = 4;
        start = nowMs();
        const bool ok =
            writer.updateDecision(path, photo, QStringLiteral("/Users/someone/Pictures"), decision)
                .ok();
        const double keyToFile = nowMs() - start;
        saved = saved && ok;
        keyToFileMs.push_back(ok ? keyToFile : -1.0);
        state.SetIterationTime(keyToFile / 1000.0);

        settleDurableSaves(nativeFolder);
        start = nowMs();
        ReplacedCopy replaced = plainDurableReplace(nativeFolder, initial, false);
        floorMs.push_back(nowMs() - start);
        settleDurableSaves(nativeFolder, std::move(replaced));
    }
    const double floorMedian = median(floorMs);
    state.counters["file_MB"] = double(initial.size()) / 1e6;
    state.counters["reader_ms"] = median(readerMs);
    state.counters["decode_ms"] = median(decodeMs);
    state.counters["writer_read_ms"] = median(writerReadMs);
    state.counters["key_to_file_ms"] = saved ? median(keyToFileMs) : -1.0;
    state.counters["floor_ms"] = floorMedian;
    state.counters["key_to_file_vs_floor"] = saved ? median(keyToFileMs) / floorMedian : -1.0;
}

} // namespace

BENCHMARK(BM_ReadReviewState)
    ->ArgNames({"MB", "bulk"})
    ->Args({2, 0})
    ->Args({13, 0})
    ->Args({45, 0})
    ->Args({250, 0})
    ->Args({260, 1})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_DecisionFromTheWindow)
    ->ArgNames({"MB", "main_thread"})
    ->Args({2, 0})
    ->Args({13, 0})
    ->Args({13, 1})
    ->Args({45, 0})
    ->Args({250, 0})
    ->Args({250, 1})
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_QuitWithPendingDecisions)
    ->ArgNames({"MB", "pending"})
    ->Args({261, 6})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_WriteOneDecision)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(50000)
    ->Arg(100000)
    ->Iterations(100)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // The recorder hands its results back through the event loop.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
