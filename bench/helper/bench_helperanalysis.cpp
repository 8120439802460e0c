// The analysis helper's figures, each against the named reference in the same
// run. Build in Release and run by hand:
//   build/bench/helper/bench_helperanalysis --benchmark_counters_tabular=true
// The whole run against an earlier build of the helper needs that build's
// program in $BRINVALE_PREVIOUS_HELPER (it is left out otherwise).
// Photos are generated once under $BRINVALE_BENCH_DATA (default
// /tmp/brinvale-helper-bench) from the photographs of lomiri-wallpapers-16.04;
// the references need djpeg (libjpeg-turbo-progs), heif-convert and heif-enc
// (libheif-examples) and exiv2. scripts/bootstrap.sh installs them all.
#include "HelperBenchPhotos.h"
#include "helper/BackgroundFileFlusher.h"
#include "helper/FolderScanner.h"
#include "helper/HelperStages.h"
#include "helper/JpegCodec.h"
#include "helper/OwnedFolder.h"
#include "helper/PhotoHeaderProbe.h"
#include "helper/judgement/CompressionMeter.h"
#include "helper/judgement/ExposureMeter.h"
#include "helper/judgement/FaceEyeAssessor.h"
#include "helper/judgement/LuminancePlane.h"
#include "helper/judgement/PhotoDescriptorExtractor.h"
#include "helper/judgement/PhotoJudge.h"
#include "helper/judgement/SharpnessMeter.h"
#include "platform/DurableFileWriter.h"
#include "support/BenchSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>

#include <benchmark/benchmark.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Passed to posix_spawn so that each child inherits this process's environment.
extern char **environ;

namespace {

// Where the generated photos and scratch runs live: $BRINVALE_BENCH_DATA when it is set and
// non-empty, the /tmp default otherwise.
QString dataRoot()
{
    const QByteArray configured = qgetenv("BRINVALE_BENCH_DATA");
    return configured.isEmpty() ? QStringLiteral("/tmp/brinvale-helper-bench")
                                : QString::fromLocal8Bit(configured);
}

// The 1000-photo, 24-megapixel shoot that main generates before any case runs.
QString shoot1000()
{
    return dataRoot() + QStringLiteral("/jpeg-24mp-1000");
}

// A started helper: pid holds the child once spawned, and output is a pipe's read end only when
// standard output was piped.
struct Launch
{
    pid_t pid = -1;
    int output = -1; // the read end of its standard output, or -1
};

// Starts the helper (`program`, this build's by default) on `folder` with
// fresh output and cache folders under `scratch` unless `keep` is set.
Launch startHelper(const QString &folder, const QString &scratch, bool keep, bool pipeOutput,
                   const QByteArray &program = QByteArrayLiteral(TESSARO_HELPER_PROGRAM))
{
    // Without keep the scratch folder is deleted, so the helper finds no output or cache from an
    // earlier run.
    if (!keep)
        QDir(scratch).removeRecursively();
    // argv below points into these byte arrays, so they must outlive the posix_spawn call, as they
    // do here.
    const QList<QByteArray> arguments{program,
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
    // Both pipe ends are close-on-exec; the dup2 action installs the write end as the child's
    // standard output, which does not carry that flag. When piping is off or pipe2 fails, standard
    // output goes to /dev/null and output stays -1.
    if (pipeOutput && ::pipe2(fds, O_CLOEXEC) == 0) {
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    // Standard error is discarded in every case.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    Launch launch;
    // A failed spawn aborts the whole benchmark program.
    if (::posix_spawn(&launch.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        std::abort();
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops its copy of the write end, so reads see end of file once the helper exits
    // and its output closes.
    if (fds[1] >= 0)
        ::close(fds[1]);
    launch.output = fds[0];
    return launch;
}

// What runHelper reports: wall time including the spawn, peak resident memory, the raw wait status
// and CPU time.
struct Finished
{
    double ms = 0;
    double peakRssMiB = 0;
    int status = -1;
    double cpuMs = 0; // user and system time
};

// Adds user and system time: e.g. 2 s + 300,000 us of user time and 500,000 us of system time give
// 2000 + 800 = 2800 ms.
double cpuMsOf(const rusage &usage)
{
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

// `refusalExpected`: a run that ends with a failure is measured too.
Finished runHelper(const QString &folder, const QString &scratch, bool keep = false,
                   const QByteArray &program = QByteArrayLiteral(TESSARO_HELPER_PROGRAM),
                   bool refusalExpected = false)
{
    // The clock starts before the spawn, so ms includes the process's start-up.
    const double start = nowMs();
    const Launch launch = startHelper(folder, scratch, keep, false, program);
    int status = 0;
    rusage usage{};
    ::wait4(launch.pid, &status, 0, &usage);
    Finished finished{nowMs() - start, double(usage.ru_maxrss) / 1024.0, status, cpuMsOf(usage)};
    // A helper killed by a signal always aborts the benchmark; a non-zero exit aborts it unless
    // refusalExpected is set.
    if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0 && !refusalExpected)) {
        std::fprintf(stderr, "tessaro failed on %s (status %d)\n", qPrintable(folder), status);
        std::abort();
    }
    return finished;
}

// Milliseconds from start to the first inventory line; the run is then stopped.
double firstInventoryMs(const QString &folder, const QString &scratch)
{
    // The scratch is cleared here and keep is passed as true, so startHelper does not clear it
    // again inside the timed span.
    QDir(scratch).removeRecursively();
    const double start = nowMs();
    const Launch launch = startHelper(folder, scratch, true, true);
    QByteArray seen;
    double at = -1;
    char buffer[65536];
    // Output is appended until a complete inventory line is seen, meaning the marker is followed
    // by a newline. If the helper closes its output first, read returns 0 and the result stays -1.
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
    // The stopped helper is reaped before returning; its status is not used.
    int status = 0;
    ::waitpid(launch.pid, &status, 0);
    return at;
}

// Milliseconds from start to the first inventory line and to the first line
// that names a photo as read (its width is known then); the run is then stopped.
std::pair<double, double> firstLineAndDecodeMs(const QString &folder, const QString &scratch)
{
    QDir(scratch).removeRecursively();
    const double start = nowMs();
    const Launch launch = startHelper(folder, scratch, true, true);
    QByteArray seen;
    double line = -1;
    double decoded = -1;
    char buffer[65536];
    // The start of the first line not yet examined; a partial last line stays in seen until a
    // later read completes it.
    qsizetype lookedAt = 0;
    while (decoded < 0) {
        const ssize_t got = ::read(launch.output, buffer, sizeof buffer);
        if (got <= 0)
            break;
        seen.append(buffer, got);
        for (qsizetype end = seen.indexOf('\n', lookedAt); end >= 0;
             end = seen.indexOf('\n', lookedAt)) {
            const QByteArrayView event = QByteArrayView(seen).sliced(lookedAt, end - lookedAt);
            lookedAt = end + 1;
            // Progress lines of other types are skipped.
            if (!event.contains("\"type\":\"inventory\""))
                continue;
            // line takes the first inventory line of any kind; decoded waits for one that also
            // carries a width key.
            if (line < 0)
                line = nowMs() - start;
            if (event.contains("\"width\":")) {
                decoded = nowMs() - start;
                // Leaves the line loop; decoded is now set, so the read loop ends too.
                break;
            }
        }
    }
    ::kill(launch.pid, SIGTERM);
    ::close(launch.output);
    int status = 0;
    ::waitpid(launch.pid, &status, 0);
    // Either value is -1 when the output ended before that line came.
    return {line, decoded};
}

// Milliseconds for `tessaro --version`: the helper's own start-up.
double versionMs()
{
    const double start = nowMs();
    // The same program and environment as the runs, with no folder to read.
    char *argv[] = {const_cast<char *>(TESSARO_HELPER_PROGRAM), const_cast<char *>("--version"),
                    nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ) != 0)
        std::abort();
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return nowMs() - start;
}

// The mean bytes the look before listing reads of each photo file of `folder`.
double checkBytesPerFile(const QString &folder)
{
    // Sums PhotoHeaderProbe's bytesRead over the folder's .jpg files and divides by their count;
    // an empty folder gives 0.
    qint64 bytes = 0;
    qint64 files = 0;
    for (const QString &name : QDir(folder).entryList({QStringLiteral("*.jpg")}, QDir::Files)) {
        bytes += PhotoHeaderProbe::probe(folder + u'/' + name, PhotoKind::jpeg).bytesRead;
        ++files;
    }
    return files > 0 ? double(bytes) / double(files) : 0;
}

// A scratch folder under the data root; cases that pass different names keep separate output and
// cache.
QString scratch(const char *name)
{
    return dataRoot() + QStringLiteral("/scratch-") + QString::fromLatin1(name);
}

QString nproc()
{
    // hardware_concurrency may return 0, so at least 1 is passed to xargs -P.
    return QString::number(std::max(1u, std::thread::hardware_concurrency()));
}

void analysisOf1000(benchmark::State &state)
{
    // The floor: djpeg decodes every photo at 1/8 scale, one file per process, as many processes
    // at once as cores, and discards the pixels.
    const QString reference =
        QStringLiteral("find %1 -name '*.jpg' -print0 | xargs -0 -P%2 -n 1 /usr/bin/djpeg -scale "
                       "1/8 -outfile /dev/null")
            .arg(shoot1000(), nproc());
    std::fprintf(stderr, "reference: %s\n", qPrintable(reference));
    std::vector<double> ours, theirs;
    for (auto _ : state) {
        // The helper and the reference run alternately in each iteration; only the helper's time
        // is the iteration time.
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
        // The first run starts fresh and fills the scratch; the second, with keep, starts from
        // what the first left there.
        first.push_back(runHelper(shoot1000(), scratch("second")).ms);
        const Finished again = runHelper(shoot1000(), scratch("second"), true);
        second.push_back(again.ms);
        state.SetIterationTime(again.ms / 1000);
    }
    state.counters["first_ms"] = median(first);
    state.counters["second_ms"] = median(second);
    // E.g. 2000 ms for the first run and 500 ms for the second give 0.25.
    state.counters["ratio"] = median(second) / median(first);
}

void firstInventoryLine(benchmark::State &state)
{
    const int files = int(state.range(0));
    // A folder of state.range(0) names, linked in turn to the 1000 shots.
    const QString folder = dataRoot() + QStringLiteral("/names-%1").arg(files);
    QStringList shots;
    for (const QString &name : QDir(shoot1000()).entryList({QStringLiteral("*.jpg")}))
        shots << shoot1000() + u'/' + name;
    if (!HelperBenchPhotos::linkNames(shots, folder, files, QStringLiteral("jpg")))
        std::abort();
    std::vector<double> times;
    for (auto _ : state) {
        // Each iteration starts from an empty scratch, and the helper is stopped after its first
        // inventory line.
        const double ms = firstInventoryMs(folder, scratch("inventory"));
        times.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
    state.counters["first_line_ms"] = median(times);
}

// Small real-photo JPEGs (1600 by 1067), many names of each.
QString smallShoot()
{
    return dataRoot() + QStringLiteral("/jpeg-small-200");
}

void firstLineAndFirstDecode(benchmark::State &state)
{
    // Static, so the medians of one size are still there when a larger size runs in the same
    // process; the _at_1000 ratios appear once the 1000-file case has run.
    static std::map<int, double> firstLineBySize;
    static std::map<int, double> firstDecodedBySize;
    const int files = int(state.range(0));
    const QString folder = dataRoot() + QStringLiteral("/small-names-%1").arg(files);
    QStringList shots;
    for (const QString &name : QDir(smallShoot()).entryList({QStringLiteral("*.jpg")}))
        shots << smallShoot() + u'/' + name;
    // Names are linked to the 200 small shots in turn, e.g. 100,000 names give each shot 500.
    if (!HelperBenchPhotos::linkNames(shots, folder, files, QStringLiteral("jpg")))
        std::abort();
    std::vector<double> version, line, decoded;
    for (auto _ : state) {
        // In turn, so that the machine's load weighs on all three alike.
        version.push_back(versionMs());
        const auto [lineMs, decodedMs] = firstLineAndDecodeMs(folder, scratch("first-line"));
        line.push_back(lineMs);
        decoded.push_back(decodedMs);
        // The manual iteration time is the first line, not the first decode.
        state.SetIterationTime(lineMs / 1000);
    }
    firstLineBySize[files] = median(line);
    firstDecodedBySize[files] = median(decoded);
    state.counters["version_ms"] = median(version);
    state.counters["first_line_ms"] = median(line);
    state.counters["first_decoded_ms"] = median(decoded);
    state.counters["line_vs_version"] = median(line) / median(version);
    state.counters["decoded_vs_version"] = median(decoded) / median(version);
    if (firstLineBySize.count(1000)) {
        state.counters["line_vs_at_1000"] = median(line) / firstLineBySize[1000];
        state.counters["decoded_vs_at_1000"] = median(decoded) / firstDecodedBySize[1000];
    }
    // The probe figure depends on the shots and not on the count, so it is measured in the 1000
    // case alone.
    if (files == 1000)
        state.counters["check_bytes_per_file"] = checkBytesPerFile(smallShoot());
}

// Ten names for each photo of the 24-megapixel shoot, in ten folders: ten
// thousand photos to read.
QString shoot10000()
{
    // Built on demand: ten copy folders, each with a further name for every photo of shoot1000.
    // Names already there are kept, and any failed link aborts.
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
    return folder;
}

// The whole run on the 24-megapixel shoot (state.range(0) photos: 1,000 or
// 10,000) against the earlier build's helper, in turn, each with fresh output
// and cache folders.
void wholeRunAgainstPrevious(benchmark::State &state)
{
    // Printed for the record; this case is registered only when the variable is set.
    const QByteArray previous = qgetenv("BRINVALE_PREVIOUS_HELPER");
    std::fprintf(stderr, "previous helper: %s\n", previous.constData());
    const QString folder = state.range(0) == 10000 ? shoot10000() : shoot1000();
    std::vector<double> ours, theirs, oursCpu, theirsCpu;
    for (auto _ : state) {
        // Ours first, then the earlier build's, each with its own fresh scratch, so both start
        // with no cache.
        const Finished run = runHelper(folder, scratch("whole-ours"));
        const Finished before = runHelper(folder, scratch("whole-previous"), false, previous);
        ours.push_back(run.ms);
        oursCpu.push_back(run.cpuMs);
        theirs.push_back(before.ms);
        theirsCpu.push_back(before.cpuMs);
        // Only our run's time is the iteration time; both builds appear in the counters.
        state.SetIterationTime(run.ms / 1000);
    }
    state.counters["ours_ms"] = median(ours);
    state.counters["previous_ms"] = median(theirs);
    state.counters["wall_ratio"] = median(ours) / median(theirs);
    state.counters["ours_cpu_ms"] = median(oursCpu);
    state.counters["previous_cpu_ms"] = median(theirsCpu);
    state.counters["cpu_ratio"] = median(oursCpu) / median(theirsCpu);
    state.counters["check_bytes_per_file"] = checkBytesPerFile(shoot1000());
}

// The CPU time of each stage for one photo of the 24-megapixel shoot, on one
// thread: the walk and the look before listing, the decode (with the file's
// reading and its EXIF), the thumbnail's encoding, each measure of the
// judgement (the working luminance, the look descriptor, noise, sharpness,
// blockiness, coarse sharpness, exposure, faces and eyes) and the scores
// made of them, and the output as a reading worker pays it: the thumbnail
// written, its write-back begun and the file handed to the flushing threads
// (whose time, mostly waiting on the disk, is left out).
void stagesPerPhoto(benchmark::State &state)
{
    const HelperStages stages = HelperStages::standard();
    const FaceEyeAssessor faces;
    // The face assessor is prepared before any timing, so that work is charged to no stage.
    faces.prepare();
    const QString out = scratch("stages");
    QDir().mkpath(out);
    QString error;
    // The output folder the thumbnails are written into; the benchmark aborts if it cannot be
    // opened.
    const std::optional<OwnedFolder> output = OwnedFolder::open(out, QString(), &error);
    if (!output)
        std::abort();
    BackgroundFileFlusher flusher(FileSystemCalls::system());
    QStringList photos;
    for (const QString &name : QDir(shoot1000()).entryList({QStringLiteral("*.jpg")}))
        photos << shoot1000() + u'/' + name;
    // At most the first 40 photos are measured.
    photos = photos.first(std::min<qsizetype>(photos.size(), 40));
    std::map<std::string, double> total;
    qint64 count = 0;
    for (auto _ : state) {
        double at = threadCpuMs();
        // lap charges the thread CPU time since the last mark to the named stage and moves the
        // mark.
        const auto lap = [&](const char *stage) {
            const double now = threadCpuMs();
            total[stage] += now - at;
            at = now;
        };
        qint64 walked = 0;
        // The walk covers the whole 1000-photo folder, and its time is scaled to the 40 photos
        // measured: e.g. 50 ms over 1000 walked photos charges 50 * 40 / 1000 = 2 ms. max(1,
        // walked) avoids a division by zero.
        FolderScanner scanner(shoot1000(), {[&](ScannedPhoto &&) { ++walked; },
                                            [](SkipCategory, const QString &, const QString &) {
                                            }});
        const std::atomic<bool> stop{false};
        scanner.run(stop);
        total["walk"] +=
            (threadCpuMs() - at) * double(photos.size()) / double(std::max<qint64>(1, walked));
        // Resets the mark so that the first lap does not count the walk again.
        at = threadCpuMs();
        for (const QString &path : std::as_const(photos)) {
            PhotoHeaderProbe::probe(path, PhotoKind::jpeg);
            lap("check");
            const PhotoReading reading = PhotoReader::read(path, PhotoKind::jpeg);
            lap("decode");
            const QByteArray thumbnail = JpegCodec::encode(reading.analysisImage, 85);
            lap("thumbnail");
            // The judgement's measures one by one, as PhotoJudge::measure makes them.
            PhotoFeatures features;
            // The luminance plane is made once, and every later measure reads it.
            const LuminancePlane luma =
                LuminancePlane::fromImage(reading.analysisImage, PhotoJudge::workingLongEdge);
            lap("j_luminance");
            PhotoDescriptorExtractor::extract(reading.analysisImage, luma, features);
            lap("j_descriptor");
            features.noise = SharpnessMeter::noise(luma);
            lap("j_noise");
            features.sharpness = SharpnessMeter::measure(luma, features.noise, &features.detail);
            lap("j_sharpness");
            features.blockiness = CompressionMeter::blockiness(luma);
            lap("j_blockiness");
            // Unlike the other measures, this one reads the reading's fullScaleBand rather than
            // the working plane.
            const CompressionMeter::FullScaleBlocks blocks =
                CompressionMeter::fullScaleBlocks(reading.fullScaleBand);
            features.fullScaleBlocks = blocks.strength;
            features.fullScaleBlockStep = blocks.step;
            lap("j_full_scale_blocks");
            features.coarseSharpness =
                SharpnessMeter::coarseMeasure(luma, &features.directionalSharpness);
            lap("j_coarse_sharpness");
            ExposureMeter::measure(luma, features);
            lap("j_exposure");
            const FaceFindings found = faces.assess(reading.analysisImage, luma);
            lap("j_faces_and_eyes");
            features.faceSharpness = SharpnessMeter::regionMeasure(
                luma, found.largestFace, found.largestFaceEyes, features.noise);
            lap("j_face_sharpness");
            // The record as the run keeps it, and the scores made of it.
            const QByteArray described = stages.embedder->describe(
                reading.analysisImage, reading.fullScaleBand, reading.saveQuality);
            at = threadCpuMs();
            stages.scorer->score(reading.analysisImage, described);
            lap("j_scores");
            // The last argument hands each descriptor it receives to the flusher, whose threads'
            // time is not on this thread's clock.
            output->replace(QStringLiteral("thumbnail.jpg"), thumbnail, OwnedFolder::Flush::later,
                            nullptr, {}, nullptr, [&](int fd) { flusher.add(fd, count); });
            lap("output");
            ++count;
        }
        // A token iteration time; the figures reported are the counters.
        state.SetIterationTime(0.001);
    }
    // Called after the last lap, so whatever it does falls outside every stage.
    flusher.finish();
    double sum = 0;
    for (const auto &[stage, ms] : total) {
        // Per photo: e.g. 40 photos with 2000 ms of decoding in total give decode_cpu_ms = 50.
        state.counters[stage + "_cpu_ms"] = ms / double(std::max<qint64>(1, count));
        sum += ms;
    }
    // The sum of all stages, divided by the same count.
    state.counters["all_cpu_ms"] = sum / double(std::max<qint64>(1, count));
}

void peakMemoryAt10000(benchmark::State &state)
{
    const QString folder = shoot10000();
    double peak = 0;
    for (auto _ : state) {
        const Finished run = runHelper(folder, scratch("memory"));
        // The highest peak over the iterations is reported.
        peak = std::max(peak, run.peakRssMiB);
        state.SetIterationTime(run.ms / 1000);
    }
    state.counters["peak_rss_MiB"] = peak;
}

// 34,000 small photos an hour apart (no groups) in folders of 250 characters
// that make 2 KB paths: together more text than the window reads of a
// session, though each path is an ordinary one.
QString longPathShoot()
{
    QString folder = dataRoot() + QStringLiteral("/long-paths-34000");
    // Eight levels of 250 letters, a through h, each adding 251 characters: 2008 characters of
    // folders below the root.
    for (int level = 0; level < 8; ++level)
        folder += u'/' + QString(250, QChar(u'a' + level));
    // When the last file exists, the whole shoot is taken as made.
    if (QFile::exists(folder + QStringLiteral("/IMG_33999.jpg")))
        return folder;
    QDir().mkpath(folder);
    for (int i = 0; i < 34000; ++i) {
        QImage image(64, 48, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, qRgb((x * 7 + i) & 0xFF, (y * 5 + i / 256) & 0xFF, i & 0xFF));
        }
        const QString path = folder + QStringLiteral("/IMG_%1.jpg").arg(i, 5, 10, QLatin1Char('0'));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(JpegCodec::encode(image, 85)) < 0)
            std::abort();
        file.close();
        // Modification times one hour apart, more than the helper's --max-time-gap-min 10, so that
        // no photos are grouped.
        const timespec taken{1'600'000'000 + time_t(i) * 3600, 0};
        const timespec times[2] = {taken, taken};
        ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
    }
    return folder;
}

// The helper's peak memory on the long paths, and the earlier build's when
// $BRINVALE_PREVIOUS_HELPER names one (which analysed them all).
void peakMemoryLongPaths(benchmark::State &state)
{
    const QString folder = longPathShoot();
    const QByteArray previous = qgetenv("BRINVALE_PREVIOUS_HELPER");
    double peak = 0;
    // The peaks of both builds are maxima over the iterations.
    double previousPeak = 0;
    for (auto _ : state) {
        // With refusalExpected, a non-zero exit is measured too, and its exit status is reported.
        const Finished run = runHelper(folder, scratch("long-paths"), false,
                                       QByteArrayLiteral(TESSARO_HELPER_PROGRAM), true);
        peak = std::max(peak, run.peakRssMiB);
        state.SetIterationTime(run.ms / 1000);
        // The last iteration's exit status.
        state.counters["exit_status"] = WEXITSTATUS(run.status);
        if (!previous.isEmpty()) {
            const Finished before =
                runHelper(folder, scratch("long-paths-previous"), false, previous, true);
            previousPeak = std::max(previousPeak, before.peakRssMiB);
            // Only the last iteration's time for the earlier build is kept.
            state.counters["previous_ms"] = before.ms;
        }
    }
    state.counters["peak_rss_MiB"] = peak;
    if (!previous.isEmpty())
        state.counters["previous_peak_rss_MiB"] = previousPeak;
}

// Runs the helper and the reference command alternately on folder and divides the medians by files
// for the per-file figures: e.g. 6400 ms over 64 files is 100 ms per file.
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
    // 64 names of one 12-megapixel HEIC, 4000 x 3000.
    const int files = 64;
    const QString original = dataRoot() + QStringLiteral("/heic-12mp.heic");
    const QString folder = dataRoot() + QStringLiteral("/heic-12mp-names");
    if (!HelperBenchPhotos::writeHeic(original, QSize(4000, 3000)) ||
        !HelperBenchPhotos::linkNames({original}, folder, files, QStringLiteral("heic")))
        std::abort();
    const QString out = scratch("heif-convert");
    QDir().mkpath(out);
    // The reference: heif-convert on each file at quality 90, as many at once as cores, writing
    // into the scratch folder.
    perFileAgainst(
        state, folder, files,
        QStringLiteral("find %1 -name '*.heic' -print0 | xargs -0 -P%2 -I{} sh -c "
                       "'heif-convert -q 90 \"{}\" %3/$(basename \"{}\").jpg >/dev/null'")
            .arg(folder, nproc(), out));
}

void cr3(benchmark::State &state)
{
    // 256 names of the one CR3 test file.
    const int files = 256;
    const QString folder = dataRoot() + QStringLiteral("/cr3-names");
    if (!HelperBenchPhotos::linkNames(
            {QStringLiteral(BRINVALE_TESTDATA_DIR "/raw/Canon-R6-pruned.CR3")}, folder, files,
            QStringLiteral("CR3")))
        std::abort();
    const QString out = scratch("exiv2");
    QDir().mkpath(out);
    // The reference: exiv2 extracting the previews of each file into the scratch folder, as many
    // at once as cores.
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
    // An optional count of distinct frames. When it is unset, all 1000 are distinct; e.g. 100
    // makes shots 100 to 999 further names of the first 100.
    const QByteArray unique = qgetenv("BRINVALE_BENCH_UNIQUE");
    if (!HelperBenchPhotos::writeJpegShoot(
            shoot1000(), 1000, unique.isEmpty() ? 1000 : unique.toInt(), QSize(6000, 4000))) {
        std::fprintf(stderr, "no source photographs: apt-get install lomiri-wallpapers-16.04 "
                             "(scripts/bootstrap.sh installs it)\n");
        return 1;
    }
    // Benchmarks run in the order they are registered, and each comes after the shoots it needs
    // are made.
    benchmark::RegisterBenchmark("analysis/1000_jpeg_24mp_vs_djpeg_floor", analysisOf1000)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("analysis/second_run_unchanged_1000", secondRunOf1000)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    // The small shoot: 200 distinct 1600 x 1067 frames, made before the scan cases that link names
    // to it.
    if (!HelperBenchPhotos::writeJpegShoot(smallShoot(), 200, 200, QSize(1600, 1067)))
        return 1;
    benchmark::RegisterBenchmark("scan/first_line_and_first_decode_vs_version",
                                 firstLineAndFirstDecode)
        ->Arg(1000)
        ->Arg(10000)
        ->Arg(100000)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    // The comparisons with an earlier build are registered only when its program is named.
    if (!qgetenv("BRINVALE_PREVIOUS_HELPER").isEmpty()) {
        benchmark::RegisterBenchmark("analysis/1000_jpeg_24mp_vs_previous_helper",
                                     wholeRunAgainstPrevious)
            ->Arg(1000)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
        // Most of a minute a run, three of each in turn: a single pair is as
        // likely to show what the machine did meanwhile as the helpers.
        benchmark::RegisterBenchmark("analysis/10000_jpeg_24mp_vs_previous_helper",
                                     wholeRunAgainstPrevious)
            ->Arg(10000)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    }
    benchmark::RegisterBenchmark("analysis/cpu_per_photo_by_stage", stagesPerPhoto)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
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
    benchmark::RegisterBenchmark("memory/peak_rss_34000_photos_2kb_paths", peakMemoryLongPaths)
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
    // Initialize reads the --benchmark_ flags, such as the filter that RunSpecifiedBenchmarks
    // applies to the registered cases.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
