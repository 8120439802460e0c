// The analysis helper's figures, each against the named reference in the same
// run. Build in Release and run by hand:
//   build/bench/helper/bench_helperanalysis --benchmark_counters_tabular=true
// Photos are generated once under $BRINVALE_BENCH_DATA (default
// /tmp/brinvale-helper-bench) from the photographs of gnome-backgrounds and
// ukui-wallpapers (apt-get install gnome-backgrounds ukui-wallpapers); the
// references need djpeg (libjpeg-turbo-progs), heif-convert and heif-enc
// (libheif-examples) and exiv2.
#include "HelperBenchPhotos.h"
#include "support/BenchSupport.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <benchmark/benchmark.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace {

QString dataRoot()
{
    const QByteArray configured = qgetenv("BRINVALE_BENCH_DATA");
    return configured.isEmpty() ? QStringLiteral("/tmp/brinvale-helper-bench")
                                : QString::fromLocal8Bit(configured);
}

QString shoot1000()
{
    return dataRoot() + QStringLiteral("/jpeg-24mp-1000");
}

struct Launch
{
    pid_t pid = -1;
    int output = -1; // the read end of its standard output, or -1
};

// Starts the helper on `folder` with fresh output and cache folders under `scratch`
// unless `keep` is set.
Launch startHelper(const QString &folder, const QString &scratch, bool keep, bool pipeOutput)
{
    if (!keep)
        QDir(scratch).removeRecursively();
    const QList<QByteArray> arguments{QByteArrayLiteral(TESSARO_HELPER_PROGRAM),
                                      "group",
                                      QFile::encodeName(folder),
                                      "--output",
                                      QFile::encodeName(scratch + QStringLiteral("/output")),
                                      "--cache-root",
                                      QFile::encodeName(scratch + QStringLiteral("/cache")),
                                      "--max-time-gap-min",
                                      "10",
                                      "--thumbnail-workers",
                                      "8",
                                      "--progress-format",
                                      "jsonl"};
    std::vector<char *> argv;
    for (const QByteArray &a : arguments)
        argv.push_back(const_cast<char *>(a.constData()));
    argv.push_back(nullptr);
    int fds[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (pipeOutput && ::pipe2(fds, O_CLOEXEC) == 0) {
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    Launch launch;
    if (::posix_spawn(&launch.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        std::abort();
    posix_spawn_file_actions_destroy(&actions);
    if (fds[1] >= 0)
        ::close(fds[1]);
    launch.output = fds[0];
    return launch;
}

struct Finished
{
    double ms = 0;
    double peakRssMiB = 0;
    int status = -1;
};

Finished runHelper(const QString &folder, const QString &scratch, bool keep = false)
{
    const double start = nowMs();
    const Launch launch = startHelper(folder, scratch, keep, false);
    int status = 0;
    rusage usage{};
    ::wait4(launch.pid, &status, 0, &usage);
    Finished finished{nowMs() - start, double(usage.ru_maxrss) / 1024.0, status};
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "tessaro failed on %s (status %d)\n", qPrintable(folder), status);
        std::abort();
    }
    return finished;
}

// Milliseconds from start to the first inventory line; the run is then stopped.
double firstInventoryMs(const QString &folder, const QString &scratch)
{
    QDir(scratch).removeRecursively();
    const double start = nowMs();
    const Launch launch = startHelper(folder, scratch, true, true);
    QByteArray seen;
    double at = -1;
    char buffer[65536];
    while (at < 0) {
        const ssize_t got = ::read(launch.output, buffer, sizeof buffer);
        if (got <= 0)
            break;
        seen.append(buffer, got);
        const qsizetype found = seen.indexOf("\"type\":\"inventory\"");
        if (found >= 0 && seen.indexOf('\n', found) >= 0)
            at = nowMs() - start;
    }
    ::kill(launch.pid, SIGTERM);
    ::close(launch.output);
    int status = 0;
    ::waitpid(launch.pid, &status, 0);
    return at;
}

QString scratch(const char *name)
{
    return dataRoot() + QStringLiteral("/scratch-") + QString::fromLatin1(name);
}

QString nproc()
{
    return QString::number(std::max(1u, std::thread::hardware_concurrency()));
}

void analysisOf1000(benchmark::State &state)
{
    const QString reference =
        QStringLiteral("find %1 -name '*.jpg' -print0 | xargs -0 -P%2 -n 1 /usr/bin/djpeg -scale "
                       "1/8 -outfile /dev/null")
            .arg(shoot1000(), nproc());
    std::fprintf(stderr, "reference: %s\n", qPrintable(reference));
    std::vector<double> ours, theirs;
    for (auto _ : state) {
        const Finished run = runHelper(shoot1000(), scratch("first"));
        ours.push_back(run.ms);
        state.SetIterationTime(run.ms / 1000);
        theirs.push_back(timeCommandMs(reference));
    }
    setReferenceCounters(state, ours, theirs);
}

void secondRunOf1000(benchmark::State &state)
{
    std::vector<double> first, second;
    for (auto _ : state) {
        first.push_back(runHelper(shoot1000(), scratch("second")).ms);
        const Finished again = runHelper(shoot1000(), scratch("second"), true);
        second.push_back(again.ms);
        state.SetIterationTime(again.ms / 1000);
    }
    state.counters["first_ms"] = median(first);
    state.counters["second_ms"] = median(second);
    state.counters["ratio"] = median(second) / median(first);
}

void firstInventoryLine(benchmark::State &state)
{
    const int files = int(state.range(0));
    const QString folder = dataRoot() + QStringLiteral("/names-%1").arg(files);
    QStringList shots;
    for (const QString &name : QDir(shoot1000()).entryList({QStringLiteral("*.jpg")}))
        shots << shoot1000() + u'/' + name;
    if (!HelperBenchPhotos::linkNames(shots, folder, files, QStringLiteral("jpg")))
        std::abort();
    std::vector<double> times;
    for (auto _ : state) {
        const double ms = firstInventoryMs(folder, scratch("inventory"));
        times.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
    state.counters["first_line_ms"] = median(times);
}

void peakMemoryAt10000(benchmark::State &state)
{
    // Ten names for each of the thousand photos: ten thousand photos to read.
    const QString folder = dataRoot() + QStringLiteral("/jpeg-24mp-10000");
    for (int copy = 0; copy < 10; ++copy) {
        const QString sub = folder + QStringLiteral("/copy%1").arg(copy);
        QDir().mkpath(sub);
        for (const QString &name : QDir(shoot1000()).entryList({QStringLiteral("*.jpg")})) {
            const QString target = sub + u'/' + name;
            if (!QFile::exists(target) &&
                ::link(QFile::encodeName(shoot1000() + u'/' + name).constData(),
                       QFile::encodeName(target).constData()) != 0)
                std::abort();
        }
    }
    double peak = 0;
    for (auto _ : state) {
        const Finished run = runHelper(folder, scratch("memory"));
        peak = std::max(peak, run.peakRssMiB);
        state.SetIterationTime(run.ms / 1000);
    }
    state.counters["peak_rss_MiB"] = peak;
}

void perFileAgainst(benchmark::State &state, const QString &folder, int files,
                    const QString &reference)
{
    std::fprintf(stderr, "reference: %s\n", qPrintable(reference));
    std::vector<double> ours, theirs;
    for (auto _ : state) {
        const Finished run = runHelper(folder, scratch("per-file"));
        ours.push_back(run.ms);
        state.SetIterationTime(run.ms / 1000);
        theirs.push_back(timeCommandMs(reference));
    }
    setReferenceCounters(state, ours, theirs);
    state.counters["ours_per_file_ms"] = median(ours) / files;
    state.counters["ref_per_file_ms"] = median(theirs) / files;
}

void heic12mp(benchmark::State &state)
{
    const int files = 64;
    const QString original = dataRoot() + QStringLiteral("/heic-12mp.heic");
    const QString folder = dataRoot() + QStringLiteral("/heic-12mp-names");
    if (!HelperBenchPhotos::writeHeic(original, QSize(4000, 3000)) ||
        !HelperBenchPhotos::linkNames({original}, folder, files, QStringLiteral("heic")))
        std::abort();
    const QString out = scratch("heif-convert");
    QDir().mkpath(out);
    perFileAgainst(
        state, folder, files,
        QStringLiteral("find %1 -name '*.heic' -print0 | xargs -0 -P%2 -I{} sh -c "
                       "'heif-convert -q 90 \"{}\" %3/$(basename \"{}\").jpg >/dev/null'")
            .arg(folder, nproc(), out));
}

void cr3(benchmark::State &state)
{
    const int files = 256;
    const QString folder = dataRoot() + QStringLiteral("/cr3-names");
    if (!HelperBenchPhotos::linkNames(
            {QStringLiteral(BRINVALE_TESTDATA_DIR "/raw/Canon-R6-pruned.CR3")}, folder, files,
            QStringLiteral("CR3")))
        std::abort();
    const QString out = scratch("exiv2");
    QDir().mkpath(out);
    perFileAgainst(state, folder, files,
                   QStringLiteral("find %1 -name '*.CR3' -print0 | xargs -0 -P%2 -n 1 exiv2 -f "
                                  "-ep -l %3 >/dev/null 2>&1")
                       .arg(folder, nproc(), out));
}

} // namespace

int main(int argc, char **argv)
{
    std::fprintf(stderr, "data: %s; generating the 24-megapixel shoot where missing...\n",
                 qPrintable(dataRoot()));
    const QByteArray unique = qgetenv("BRINVALE_BENCH_UNIQUE");
    if (!HelperBenchPhotos::writeJpegShoot(
            shoot1000(), 1000, unique.isEmpty() ? 1000 : unique.toInt(), QSize(6000, 4000))) {
        std::fprintf(stderr, "no source photographs: apt-get install gnome-backgrounds "
                             "ukui-wallpapers\n");
        return 1;
    }
    benchmark::RegisterBenchmark("analysis/1000_jpeg_24mp_vs_djpeg_floor", analysisOf1000)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("analysis/second_run_unchanged_1000", secondRunOf1000)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("scan/first_inventory_line", firstInventoryLine)
        ->Arg(1000)
        ->Arg(100000)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    benchmark::RegisterBenchmark("memory/peak_rss_10000_photos", peakMemoryAt10000)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark("convert/heic_12mp_vs_heif_convert", heic12mp)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("convert/cr3_vs_exiv2_ep", cr3)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
