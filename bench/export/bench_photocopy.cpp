// Copying the selection: 200 photos of 8 MB into an empty folder on the same
// disk, against `cp` of the same files followed by `sync`, run alternately in
// the same process. Reports the medians (ours_ms, ref_ms), their ratio, and the
// longest stall of the main thread while our copy runs (a precise 1 ms timer on
// the main thread records the largest gap between its ticks; progress arrives
// there once per photo), split into the time the thread ran, waited for a CPU
// (the machine's load) and slept. Run: build/bench/bench_photocopy
#include "export/PhotoCopyExporter.h"
#include "export/PhotoExportStore.h"
#include "platform/SettingsStore.h"
#include "support/BenchSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int photoCount = 200;
constexpr qint64 photoBytes = 8 * 1024 * 1024;
constexpr int rounds = 3;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

QList<AnalysisPhoto> makePhotos(const QString &root)
{
    QDir().mkpath(root);
    QByteArray contents(photoBytes, Qt::Uninitialized);
    QList<AnalysisPhoto> photos;
    for (int i = 0; i < photoCount; ++i) {
        auto *words = reinterpret_cast<quint32 *>(contents.data());
        QRandomGenerator(i + 1).fillRange(words, contents.size() / 4);
        AnalysisPhoto photo;
        photo.path = root + QStringLiteral("/IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0'));
        photo.filename = QFileInfo(photo.path).fileName();
        QFile file(photo.path);
        file.open(QIODevice::WriteOnly);
        file.write(contents);
        photos.append(photo);
    }
    // The sources are written and settled before any timing starts.
    timeCommandMs(QStringLiteral("/usr/bin/sync"));
    return photos;
}

struct Stall
{
    double longestMs = 0;
    double runningMs = 0;
    double waitingForCpuMs = 0;
};

// One copy through the export store into its default destination, as the
// sheet starts it; returns the wall time and sets `stall` to the longest
// main-thread gap seen meanwhile.
double copyWithStore(const QList<AnalysisPhoto> &photos, const QString &root, Stall &stall)
{
    PhotoExportStore store;
    store.configure(root, std::nullopt, false);
    store.present(photos, root, std::nullopt);
    QEventLoop loop;
    QObject::connect(&store, &PhotoExportStore::isCopyRunningChanged, &loop, [&] {
        if (!store.isCopyRunning())
            loop.quit();
    });
    QElapsedTimer gap;
    SchedStat lastStat;
    stall = {};
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const double ms = gap.nsecsElapsed() / 1e6;
        const SchedStat stat = schedStat();
        if (ms > stall.longestMs)
            stall = {ms, (stat.running - lastStat.running) / 1e6,
                     (stat.waiting - lastStat.waiting) / 1e6};
        lastStat = stat;
        gap.restart();
    });
    QElapsedTimer wall;
    wall.start();
    lastStat = schedStat();
    gap.start();
    ticker.start();
    store.copy(photos, {});
    loop.exec();
    return wall.nsecsElapsed() / 1e6;
}

void BM_CopySelection(benchmark::State &state)
{
    QTemporaryDir settingsDir;
    SettingsStore::ScopedOverride settings(settingsDir.filePath(QStringLiteral("settings.ini")));
    QTemporaryDir work(QDir::currentPath() + QStringLiteral("/bench-photocopy-XXXXXX"));
    const QString root = work.filePath(QStringLiteral("Shoot"));
    const QList<AnalysisPhoto> photos = makePhotos(root);
    const QString ours = root + QStringLiteral("_bv_selected");
    const QString theirs = work.filePath(QStringLiteral("cp-target"));
    const QString reference =
        QStringLiteral("/usr/bin/mkdir %2 && /usr/bin/cp %1/* %2/ && /usr/bin/sync")
            .arg(root, theirs);
    std::fprintf(stderr, "reference: %s\n", qPrintable(reference));

    std::vector<double> oursMs, refMs, stalls;
    Stall worst;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            QDir(ours).removeRecursively();
            QDir(theirs).removeRecursively();
            timeCommandMs(QStringLiteral("/usr/bin/sync"));
            Stall stall;
            oursMs.push_back(copyWithStore(photos, root, stall));
            stalls.push_back(stall.longestMs);
            if (stall.longestMs > worst.longestMs)
                worst = stall;
            if (QDir(ours).entryList(QDir::Files).size() != photoCount)
                state.SkipWithError("the copy is incomplete");
            timeCommandMs(QStringLiteral("/usr/bin/sync"));
            refMs.push_back(timeCommandMs(reference));
        }
    }
    state.counters["ours_ms"] = median(oursMs);
    state.counters["ref_ms"] = median(refMs);
    state.counters["ratio"] = median(oursMs) / median(refMs);
    state.counters["max_stall_ms"] = *std::max_element(stalls.begin(), stalls.end());
    state.counters["median_stall_ms"] = median(stalls);
    // Of the longest stall: on a CPU, runnable but waiting for one, and asleep.
    state.counters["max_stall_running_ms"] = worst.runningMs;
    state.counters["max_stall_waiting_for_cpu_ms"] = worst.waitingForCpuMs;
    state.counters["max_stall_asleep_ms"] =
        worst.longestMs - worst.runningMs - worst.waitingForCpuMs;
}
BENCHMARK(BM_CopySelection)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
