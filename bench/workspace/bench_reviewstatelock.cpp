// Two processes save 500 decisions each into one review-state file at the same
// time, as two instances on one session do: how many decisions the file lost,
// and the time of one save. Against it, the price of the lock alone: taking
// and releasing the lock beside the file, as every save does, timed in the
// same run.

#include "analysis/ReviewStateReader.h"
#include "analysis/ReviewStateWriter.h"
#include "platform/FileLock.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <chrono>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kEach = 500;

AnalysisPhoto photoNamed(const QString &path)
{
    AnalysisPhoto photo;
    photo.path = path;
    return photo;
}

// In a child process: saves `count` decisions of its own photos, then exits.
pid_t startWriter(const QString &path, const QString &prefix)
{
    const pid_t child = ::fork();
    if (child != 0)
        return child;
    ReviewStateWriter writer;
    for (int i = 0; i < kEach; ++i) {
        ReviewDecision decision;
        decision.rating = i % 5 + 1;
        if (!writer
                 .updateDecision(path, photoNamed(prefix + QString::number(i)), std::nullopt,
                                 decision)
                 .ok())
            ::_exit(1);
    }
    ::_exit(0);
}

void BM_TwoProcessesOneFile(benchmark::State &state)
{
    double lost = 0, saveUs = 0, lockUs = 0;
    for (auto _ : state) {
        QTemporaryDir folder(QStringLiteral("bench-reviewstatelock-XXXXXX"));
        const QString path = folder.filePath(QStringLiteral("review-state.json"));
        const auto start = Clock::now();
        const pid_t one = startWriter(path, QStringLiteral("/one/"));
        const pid_t two = startWriter(path, QStringLiteral("/two/"));
        int status = 0;
        ::waitpid(one, &status, 0);
        ::waitpid(two, &status, 0);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        const auto decisions = ReviewStateReader::loadDecisions(path);
        lost += 2 * kEach - (decisions.ok() ? decisions.value().size() : 0);
        saveUs += seconds * 1e6 / (2 * kEach);

        // The lock alone, as often as the saves took it.
        const QString lockFile = folder.filePath(QStringLiteral(".review-state.json.lock"));
        const auto lockStart = Clock::now();
        for (int i = 0; i < 2 * kEach; ++i) {
            FileLock lock;
            benchmark::DoNotOptimize(lock.acquire(lockFile, true));
        }
        lockUs += std::chrono::duration<double, std::micro>(Clock::now() - lockStart).count() /
                  (2 * kEach);
    }
    const double n = double(state.iterations());
    state.counters["decisions_lost"] = lost / n;
    state.counters["save_us"] = saveUs / n;
    state.counters["lock_us_per_save"] = lockUs / n;
    state.counters["lock_share"] = lockUs / saveUs;
}

} // namespace

BENCHMARK(BM_TwoProcessesOneFile)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
