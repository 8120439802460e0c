#pragma once

#include <QString>

#include <atomic>
#include <chrono>

// What keeps the helper from outliving its reason to run: the kernel sends it
// SIGTERM when the process that started it dies, SIGTERM, SIGINT and SIGHUP
// only raise the stop flag (the pipeline then winds down, within the stop
// deadline), and a closed output pipe gives a write error instead of killing
// it.
namespace HelperProcessGuard {

// First thing in main(): asks for the parent-death signal, installs the
// handlers, and raises the stop flag at once when the parent that started us
// has already gone.
void install();

// Raised by a signal, by the parent's death, or by requestStop().
const std::atomic<bool> &stopFlag();
bool stopRequested();
void requestStop();

// Whether the process that started the helper is gone (re-parented since).
bool parentGone();

// Bounds every stop: once the stop flag is raised, the run has `grace` to end
// by itself, after which the process ends at once with stoppedExitStatus
// (_exit: no destructor runs, so no thread still decoding can touch what a
// returning frame freed, and a write blocked on a full pipe cannot hold the
// process). Call once, after install().
void armStopDeadline(std::chrono::milliseconds grace);

// Keeps standard output for the events alone: gives a private duplicate of
// fd 1 (close-on-exec) to write the events to, and points fd 1 at standard
// error, so whatever a library prints to standard output goes to standard
// error, never between two event lines. -1 when fd 1 cannot be duplicated.
int takeEventOutput();

// The exit status of a run that was told to stop.
inline constexpr int stoppedExitStatus = 143;

} // namespace HelperProcessGuard

// The run's hold on its output folder: an exclusive flock on the folder
// itself (no lock file is created), held until the process ends. The
// application probes the same lock to see that a helper still works there.
class OutputFolderLock
{
public:
    OutputFolderLock() = default;
    OutputFolderLock(const OutputFolderLock &) = delete;
    OutputFolderLock &operator=(const OutputFolderLock &) = delete;
    ~OutputFolderLock();

    enum class Outcome
    {
        held,
        folderRefused, // a link, not a folder, or cannot be made or opened
        heldElsewhere, // another process holds it
        failed
    };

    // Opens the output folder `folder` as the run's writes open it (made
    // when missing, never through a link: see OwnedFolder::open, with
    // `photoFolder` as the run's photo folder) and locks that folder; when
    // not held, `*error` says why in one line. So the lock is never taken on
    // a folder a link leads to, which is not the one the run writes in.
    Outcome acquire(const QString &folder, const QString &photoFolder, QString *error);

    // The locked folder while held, else -1.
    int descriptor() const { return m_fd; }

private:
    int m_fd = -1;
};
