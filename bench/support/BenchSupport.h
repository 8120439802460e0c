#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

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

// The floor for saving a file that holds the user's work: `bytes` written to a
// new file in `folder`, flushed, closed and renamed over its previous copy
// ("plain.tmp" to "plain.json"); with `flushFolder` the folder is flushed after
// the rename too. Aborts on any failure.
void plainDurableReplace(const QByteArray &folder, const QByteArray &bytes, bool flushFolder);

// A picture with photographic detail: smooth gradients, edges and sensor-like
// noise, so that it compresses like a real photo.
QImage photoLikeImage(QSize size);
// `image` as a JPEG of quality 90.
QByteArray jpegBytes(const QImage &image);
