#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

// Runs a shell command and returns the wall time in milliseconds, so a
// benchmark can set its figure against a reference tool in the same run.
double timeCommandMs(const QString &command);

// The median of the values; 0 for none.
double median(std::vector<double> values);
// The median cost of starting an outside program that does nothing.
double spawnMs();
// A steady clock in milliseconds.
double nowMs();
// The calling thread's time on a CPU so far, in milliseconds; unlike the
// scheduler's figures below, it does not lag by a tick.
double threadCpuMs();

// The calling thread's time on a CPU and waiting for one, in nanoseconds, from
// /proc/thread-self/schedstat: a gap in which the thread was runnable but not
// running is the machine's load, not a block of ours.
struct SchedStat
{
    qint64 running = 0;
    qint64 waiting = 0;
};
SchedStat schedStat();
namespace benchmark {
class State;
}
// The counters of a comparison with an outside program, from the times of
// each iteration: the medians of ours and of the reference command (ours_ms,
// ref_ms), the cost of starting a program that does nothing (spawn_ms), and
// ours against the whole command and against the command less that cost.
void setReferenceCounters(benchmark::State &state, const std::vector<double> &oursMs,
                          const std::vector<double> &referenceMs);

// The previous copy of a file that plainDurableReplace renamed over, still open:
// the file system frees its blocks when this lets go of it (on destruction or
// release()), not inside the rename.
class ReplacedCopy
{
public:
    explicit ReplacedCopy(int fd = -1) : m_fd(fd) {}
    ReplacedCopy(ReplacedCopy &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    ReplacedCopy &operator=(ReplacedCopy &&other) noexcept;
    ~ReplacedCopy() { release(); }
    void release();

private:
    int m_fd;
};

// The floor for saving a file that holds the user's work: `bytes` written to a
// new file in `folder`, flushed, closed and renamed over its previous copy
// ("plain.tmp" to "plain.json"); with `flushFolder` the folder is flushed after
// the rename too. Aborts on any failure.
//
// The previous copy is held open across the rename and handed back, as the
// application's writer does (it lets go of the replaced file on another
// thread): a timing that ends before the returned copy is released counts the
// freeing of the old blocks on neither side.
[[nodiscard]] ReplacedCopy plainDurableReplace(const QByteArray &folder, const QByteArray &bytes,
                                               bool flushFolder);

// Lets the file system finish, untimed, what durable saves in `folder` left for
// later: the release of the files they replaced (the application writer's, on
// its thread, and `replaced`, a floor's) and the folder's pending changes, so
// that the next timed save of either kind does not pay for them.
void settleDurableSaves(const QByteArray &folder, ReplacedCopy replaced = ReplacedCopy());

// A picture with photographic detail: smooth gradients, edges and sensor-like
// noise, so that it compresses like a real photo.
QImage photoLikeImage(QSize size);
// `image` as a JPEG of quality 90.
QByteArray jpegBytes(const QImage &image);

// The seconds Python's json.load of the file takes (open, read and parse) as
// Python times it itself, free of the interpreter's start-up, which is slow
// and noisy on a loaded machine.
double pythonJsonLoadSeconds(const QString &path);

// The process's peak resident size (VmHWM) in KiB. Unlike ru_maxrss it
// starts afresh with every exec, so a measuring process is not charged with
// the peak of the benchmark process that started it.
long peakResidentKiB();
// The process's resident size now (VmRSS) in KiB.
long residentKiB();

// Keeps the medians so the ratios can be printed after the run.
class MedianReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override;
    std::map<std::string, double> medians; // milliseconds, by "function/args"
};
