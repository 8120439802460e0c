/*
 * Measurement helpers for the benchmarks. They cover wall time of shell commands, medians, CPU and
 * scheduler time of the calling thread, resident memory read from /proc, and a baseline durable
 * save to set against the application's writer. spawnMs measures the start-up cost once per
 * process, and setReferenceCounters uses it to report a comparison with the start-up taken out.
 * plainDurableReplace hands the old copy of the file back as a ReplacedCopy, so the caller decides
 * when its blocks are freed; settleDurableSaves releases it untimed. MedianReporter keeps the
 * median runs while still printing to the console.
 */
#include "support/BenchSupport.h"

#include "platform/DurableFileWriter.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImageWriter>
#include <QProcess>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

// The figure includes starting /bin/sh, the cost that spawnMs measures with a command that does
// nothing.
double timeCommandMs(const QString &command)
{
    QElapsedTimer timer;
    timer.start();
    QProcess::execute(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    return timer.nsecsElapsed() / 1e6;
}

// Takes the vector by value so the sort leaves the caller's data alone. For example, {3,1,2} sorts
// to 1,2,3 and gives 2, while {4,1,3,2} gives (2+3)/2 = 2.5.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

double spawnMs()
{
    // The lambda runs once per process, on first use. An odd count of 21 makes the median a single
    // real run.
    static const double ms = [] {
        std::vector<double> runs;
        for (int i = 0; i < 21; ++i)
            runs.push_back(timeCommandMs("true"));
        return median(runs);
    }();
    return ms;
}

double nowMs()
{
    using namespace std::chrono;
    // The epoch of steady_clock is arbitrary, so only differences between two calls mean anything.
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

SchedStat schedStat()
{
    // The first field is nanoseconds spent on a CPU and the second is nanoseconds spent runnable
    // on a run queue. A missing file or a short line yields zeros.
    QFile file(QStringLiteral("/proc/thread-self/schedstat"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // simplified() strips the trailing newline and collapses the spacing, so the split gives clean
    // fields.
    const QList<QByteArray> fields = file.readAll().simplified().split(' ');
    if (fields.size() < 2)
        return {};
    return {fields[0].toLongLong(), fields[1].toLongLong()};
}

void setReferenceCounters(benchmark::State &state, const std::vector<double> &oursMs,
                          const std::vector<double> &referenceMs)
{
    const double ours = median(oursMs), reference = median(referenceMs), spawn = spawnMs();
    state.counters["ours_ms"] = ours;
    state.counters["ref_ms"] = reference;
    state.counters["spawn_ms"] = spawn;
    state.counters["ratio"] = ours / reference;
    // Reference minus start-up is floored at 0.001 ms, so a reference no slower than spawning
    // cannot divide by zero or a negative. For example, ours 5, ref 12 and spawn 2 give ratio
    // 0.417 and ratio_less_spawn 0.5.
    state.counters["ratio_less_spawn"] = ours / std::max(0.001, reference - spawn);
}

ReplacedCopy &ReplacedCopy::operator=(ReplacedCopy &&other) noexcept
{
    // Without this guard, self-assignment would close its own descriptor, and the exchange would
    // then store -1.
    if (this != &other) {
        release();
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

void ReplacedCopy::release()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // Resetting to -1 makes release idempotent, so the destructor does not close the descriptor a
    // second time.
    m_fd = -1;
}

ReplacedCopy plainDurableReplace(const QByteArray &folder, const QByteArray &bytes,
                                 bool flushFolder)
{
    const QByteArray temporary = folder + "/plain.tmp";
    const QByteArray target = folder + "/plain.json";
    // O_TRUNC overwrites a plain.tmp left by an earlier iteration. A short write counts as
    // failure.
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size() ||
        ::fsync(fd) != 0 || ::close(fd) != 0)
        std::abort();
    // O_PATH opens the current target without reading it, keeping its inode alive past the rename.
    // On the first save there is no target, and the copy holds -1.
    ReplacedCopy previous(::open(target.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (::rename(temporary.constData(), target.constData()) != 0)
        std::abort();
    // Without the folder flush, the renamed entry itself may not yet be on disk.
    if (!flushFolder)
        return previous;
    const int folderFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0 || ::fsync(folderFd) != 0 || ::close(folderFd) != 0)
        std::abort();
    return previous;
}

void settleDurableSaves(const QByteArray &folder, ReplacedCopy replaced)
{
    // The application writer's pending releases are waited for first, then this floor's copy is
    // released, then the folder is flushed. This leaves no deferred work of either kind for the
    // next timed save.
    DurableFileWriter::waitForPendingReleases();
    replaced.release();
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0 || ::close(fd) != 0)
        std::abort();
}

QImage photoLikeImage(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    // The fixed seed makes every image of the same size identical. bounded(24) - 12 gives noise
    // from -12 to 11.
    QRandomGenerator random(42);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const double u = double(x) / size.width(), v = double(y) / size.height();
            const int noise = int(random.bounded(24)) - 12;
            const int r = int(128 + 100 * std::sin(u * 9 + v * 3)) + noise;
            const int g = int(128 + 90 * std::cos(v * 11 - u * 2)) + noise;
            // The blue channel forms a checkerboard of 150-pixel squares. For example, x=160, y=10
            // gives 1+0, which is odd, so the value is 200.
            const int b = ((x / 150 + y / 150) % 2 ? 200 : 60) + noise;
            line[x] = qRgb(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
        }
    }
    return image;
}

QByteArray jpegBytes(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    writer.write(image);
    return bytes;
}

double pythonJsonLoadSeconds(const QString &path)
{
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import json,sys,time\n"
                                 "t=time.perf_counter(); json.load(open(sys.argv[1]))\n"
                                 "print(time.perf_counter()-t)"),
                  path});
    python.waitForFinished(-1);
    return python.readAllStandardOutput().trimmed().toDouble();
}

namespace {

long statusKiB(QByteArrayView field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // A line reads like "VmHWM:   12345 kB". Dropping the field name, trimming and taking the
    // first word leaves 12345. An unreadable file or an absent field gives -1.
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

} // namespace

long peakResidentKiB()
{
    return statusKiB("VmHWM:");
}

long residentKiB()
{
    return statusKiB("VmRSS:");
}

void MedianReporter::ReportRuns(const std::vector<Run> &runs)
{
    for (const Run &run : runs) {
        // Only the median aggregate is stored, which exists only when repetitions are run. Its key
        // is "function/args".
        if (run.aggregate_name == "median")
            medians[run.run_name.function_name + '/' + run.run_name.args] =
                run.GetAdjustedRealTime();
    }
    // Passing the runs on keeps the usual console output.
    ConsoleReporter::ReportRuns(runs);
}
