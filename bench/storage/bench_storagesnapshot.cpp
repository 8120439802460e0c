// Listing and sizing 100 managed sessions that hold 200,000 files in all
// (the storage sheet's snapshot) against `du -s` of the same two roots, in the
// same run; and how long the main thread goes without handling its events
// while the storage store takes that snapshot in the background.

#include "support/BenchSupport.h"

#include "storage/AnalysisStorageManagementStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

#include <benchmark/benchmark.h>

namespace {

constexpr int sessionCount = 100;
constexpr int filesPerSession = 2000;
constexpr int filesPerFolder = 250;

struct Fixture
{
    QTemporaryDir dir;
    std::optional<AnalysisStorageManager> manager;
    QString duCommand;

    Fixture()
    {
        AnalysisStorageResolver roots(dir.filePath(QStringLiteral("data")),
                                      dir.filePath(QStringLiteral("cache")));
        // Half of each session's files are analysis data (thumbnails, manifests), half cache.
        for (int s = 0; s < sessionCount; ++s) {
            const QString id = QStringLiteral("Shoot %1-0123456789ab").arg(s);
            const QString data = roots.applicationSupportRoot() + QLatin1Char('/') + id;
            const QString cache = roots.cachesRoot() + QLatin1Char('/') + id;
            QDir().mkpath(data);
            QFile analysis(data + QStringLiteral("/analysis.json"));
            analysis.open(QIODevice::WriteOnly);
            analysis.write(
                QStringLiteral("{\"sourceRoot\": \"/photos/Shoot %1\"}").arg(s).toUtf8());
            analysis.close();
            for (int f = 1; f < filesPerSession; ++f) {
                const QString root = f % 2 ? data : cache;
                const QString folder = root + QStringLiteral("/part%1").arg(f / filesPerFolder);
                if (f < 2 * filesPerFolder || f % filesPerFolder < 2)
                    QDir().mkpath(folder);
                QFile file(folder + QStringLiteral("/%1.bin").arg(f));
                file.open(QIODevice::WriteOnly);
                file.write(QByteArray(200 + (f * 37) % 9000, 'x'));
            }
        }
        manager.emplace(roots);
        duCommand = QStringLiteral("/usr/bin/du -s '%1' '%2' > /dev/null")
                        .arg(roots.applicationSupportRoot(), roots.cachesRoot());
        std::printf("reference: %s\n", qPrintable(duCommand));
        // Both timings start from a warm metadata cache.
        timeCommandMs(duCommand);
        const auto warm = manager->snapshot(std::nullopt);
        std::printf("sessions: %lld, total bytes: %lld\n",
                    warm ? qint64(warm.value().sessions.size()) : -1LL,
                    warm ? warm.value().totalBytes() : -1LL);
    }
};

Fixture &fixture()
{
    static Fixture shared;
    return shared;
}

void BM_StorageSnapshot(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        const Result<AnalysisStorageSnapshot> snapshot = f.manager->snapshot(std::nullopt);
        if (!snapshot || snapshot.value().sessions.size() != sessionCount) {
            state.SkipWithError("the snapshot should list every session");
            break;
        }
        benchmark::DoNotOptimize(snapshot);
    }
}

void BM_DuReference(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state)
        state.SetIterationTime(timeCommandMs(f.duCommand) / 1000.0);
}

// The longest the main thread goes between two turns of its event loop while
// `work` runs, in nanoseconds, how much of that gap it spent running or
// waiting for a CPU, and how long `start` itself held the thread.
struct Stall
{
    qint64 longestGap = 0;
    qint64 gapRunning = 0;
    qint64 gapWaitingForCpu = 0;
    qint64 startCall = 0;
};

Stall longestStall(const std::function<void()> &start, const std::function<bool()> &busy)
{
    QElapsedTimer clock;
    clock.start();
    Stall stall;
    qint64 last = 0;
    SchedStat lastStat;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        const SchedStat stat = schedStat();
        if (now - last > stall.longestGap) {
            stall.longestGap = now - last;
            stall.gapRunning = stat.running - lastStat.running;
            stall.gapWaitingForCpu = stat.waiting - lastStat.waiting;
        }
        last = now;
        lastStat = stat;
    });
    tick.start();
    lastStat = schedStat();
    last = clock.nsecsElapsed();
    start();
    stall.startCall = clock.nsecsElapsed() - last;
    stall.longestGap = std::max(stall.longestGap, stall.startCall);
    while (busy())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return stall;
}

// The store's refresh as the sheet makes it, with the event loop running; the
// same loop left idle for as long is the machine's own share of every gap.
void BM_MainThreadLongestStallDuringRefresh(benchmark::State &state)
{
    Fixture &f = fixture();
    double longest = 0;
    double idle = 0;
    double call = 0;
    double running = 0;
    double waiting = 0;
    for (auto _ : state) {
        AnalysisStorageManagementStore::Environment environment;
        environment.protectedAnalysisURL = [] {
            return std::optional<QString>();
        };
        AnalysisStorageManagementStore store(*f.manager, environment);
        QElapsedTimer duration;
        duration.start();
        const Stall working =
            longestStall([&] { store.refresh(); }, [&] { return store.isWorking(); });
        const qint64 length = duration.nsecsElapsed();
        QElapsedTimer idleClock;
        const Stall resting = longestStall([&] { idleClock.start(); },
                                           [&] { return idleClock.nsecsElapsed() < length; });
        state.SetIterationTime(working.longestGap / 1e9);
        if (working.longestGap / 1e6 > longest) {
            longest = working.longestGap / 1e6;
            running = working.gapRunning / 1e6;
            waiting = working.gapWaitingForCpu / 1e6;
        }
        idle = std::max(idle, resting.longestGap / 1e6);
        call = std::max(call, working.startCall / 1e6);
    }
    state.counters["longest_stall_ms"] = longest;
    // Of the longest stall: the main thread on a CPU, and runnable but waiting
    // for one; the rest it slept (the 1 ms timer's own wait, or a block).
    state.counters["stall_running_ms"] = running;
    state.counters["stall_waiting_for_cpu_ms"] = waiting;
    state.counters["stall_asleep_ms"] = longest - running - waiting;
    state.counters["idle_loop_longest_gap_ms"] = idle;
    state.counters["refresh_call_ms"] = call;
}

} // namespace

BENCHMARK(BM_StorageSnapshot)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_DuReference)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_MainThreadLongestStallDuringRefresh)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
