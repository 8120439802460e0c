#include "analysis/AnalysisRunner.h"

#include "analysis/AnalysisHelperEventParser.h"
#include "analysis/AnalysisRunnerError.h"
#include "analysis/HelperOutputCapture.h"
#include "analysis/WorkspaceState.h"
#include "common/TessaroLocalization.h"
#include "platform/CrashSignalHandler.h"
#include "platform/FileLock.h"
#include "platform/UntrustedFolder.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>
#include <QTimer>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

// The largest diagnostics file read: a line for each of 100,000 skipped photos
// with the longest paths comes well within it.
constexpr qint64 maximumDiagnosticsSize = qint64(256) << 20;

QString systemErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool isExecutableFile(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info;
    return ::stat(native.constData(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(native.constData(), X_OK) == 0;
}

// mkdir -p, keeping the system's own reason when a folder cannot be made.
ErrorPtr createFolder(const QString &path)
{
    const QByteArray native = QFile::encodeName(QDir::cleanPath(path));
    for (qsizetype slash = native.indexOf('/', 1);; slash = native.indexOf('/', slash + 1)) {
        const QByteArray prefix = slash < 0 ? native : native.first(slash);
        if (::mkdir(prefix.constData(), 0777) != 0 && errno != EEXIST) {
            const int error = errno;
            return makeError<PlatformError>(
                QStringLiteral("%1: %2").arg(QFile::decodeName(prefix), systemErrorText(error)),
                error);
        }
        if (slash < 0)
            break;
    }
    struct stat info;
    if (::stat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return makeError<PlatformError>(
            QStringLiteral("%1: %2").arg(path, systemErrorText(ENOTDIR)), ENOTDIR);
    }
    return nullptr;
}

// The calling process's environment with KMP_DUPLICATE_LIB_OK forced to TRUE.
QList<QByteArray> helperEnvironment()
{
    QList<QByteArray> entries;
    for (char **entry = environ; entry && *entry; ++entry) {
        if (std::strncmp(*entry, "KMP_DUPLICATE_LIB_OK=", 21) != 0)
            entries.append(QByteArray(*entry));
    }
    entries.append(QByteArrayLiteral("KMP_DUPLICATE_LIB_OK=TRUE"));
    return entries;
}

void closeQuietly(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// A pipe whose ends are numbered above the standard streams (this process may
// have closed its own), so that setting up the helper's streams never
// overwrites one of its ends. Gives 0 or the errno.
int makePipe(int fds[2])
{
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return errno;
    for (int i = 0; i < 2; ++i) {
        if (fds[i] > STDERR_FILENO)
            continue;
        const int moved = ::fcntl(fds[i], F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        const int error = errno;
        ::close(fds[i]);
        fds[i] = moved;
        if (moved < 0) {
            closeQuietly(fds[0]);
            closeQuietly(fds[1]);
            return error;
        }
    }
    // Fewer, larger reads when the helper writes fast; best effort.
    ::fcntl(fds[0], F_SETPIPE_SZ, 1 << 20);
    return 0;
}

// Starts the helper with `outputFd` as its standard output and `errorFd` as its
// standard error (both above the standard streams' numbers), in the folder
// held open as `workingFolderFd`, in a process group of its own (so stopping it stops
// whatever it started too), with default signal dispositions and an empty mask
// whatever this process set for itself, and bound to this process's life: the
// kernel kills it when this thread ends, which is only after the helper has
// exited or when the application dies, however it dies. Gives 0 and the child,
// or the errno of the step that failed.
//
// vfork, as posix_spawn does: the child borrows this process's memory until it
// execs, so nothing is copied and no other thread waits on the copy (a fork of
// a large window holds its page tables, and so the main thread, for a while).
int spawnHelper(char *const argv[], char *const envp[], int outputFd, int errorFd,
                int workingFolderFd, pid_t &spawned)
{
    const pid_t parent = ::getpid();
    // Written by the child in the memory it shares with this thread; read once
    // it has exec'd or exited.
    volatile int childError = 0;
    // No handler of this process may run in the child while it borrows the
    // memory: every signal is blocked until its dispositions are the defaults.
    sigset_t all, previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t child = ::vfork();
    if (child == 0) {
        // Only plain system calls from here to exec.
        int error = 0;
        struct sigaction standard = {};
        standard.sa_handler = SIG_DFL;
        for (int signal = 1; signal < NSIG; ++signal) {
            if (signal != SIGKILL && signal != SIGSTOP)
                ::sigaction(signal, &standard, nullptr);
        }
        ::setpgid(0, 0);
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0)
            error = errno;
        else if (::getppid() != parent)
            ::_exit(127); // the application died before the signal was armed
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        if (error == 0 &&
            (::dup2(outputFd, STDOUT_FILENO) < 0 || ::dup2(errorFd, STDERR_FILENO) < 0))
            error = errno;
        if (error == 0 && ::fchdir(workingFolderFd) != 0)
            error = errno;
        if (error == 0) {
            ::execve(argv[0], argv, envp);
            error = errno;
        }
        childError = error;
        ::_exit(127);
    }
    const int forkError = child < 0 ? errno : 0;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (child < 0)
        return forkError;
    if (const int error = childError) {
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
        return error;
    }
    spawned = child;
    return 0;
}

// Whether a helper still holds the output folder: every helper holds an
// exclusive flock on the folder itself for its whole run, also one that
// outlived an application that crashed before it could stop it. Waits up to
// `patience` for it to let go, looking every few milliseconds whether `stop`
// says to give up. Gives 0 when the folder is free, EWOULDBLOCK when it stays
// held, or -1 when stopped.
int waitForFolderRelease(int folderFd, std::chrono::milliseconds patience,
                         const std::function<bool()> &stop)
{
    // A lock of its own on the folder: the flock of the helper is on another
    // opening of it.
    const int fd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 0; // a folder that cannot be opened is no helper's either
    QElapsedTimer waited;
    waited.start();
    int result = 0;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            ::flock(fd, LOCK_UN);
            break;
        }
        if (errno != EWOULDBLOCK && errno != EINTR)
            break;
        if (stop()) {
            result = -1;
            break;
        }
        if (waited.elapsed() >= patience.count()) {
            result = EWOULDBLOCK;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::close(fd);
    return result;
}

} // namespace

// The runs of one runner: which of them may still have a helper running, so a
// later run never launches beside an earlier one. Its mutex also guards every
// run's process id, so a cancellation never signals a process id that was
// already reaped (and perhaps reused).
struct AnalysisRunner::Launcher
{
    std::mutex mutex;
    std::condition_variable changed;
    quint64 nextSequence = 0;
    // Sequences of the runs whose helper has not been reaped yet (or not launched yet).
    QList<quint64> unfinished;

    bool earlierUnfinished(quint64 sequence) const
    {
        for (quint64 other : unfinished) {
            if (other < sequence)
                return true;
        }
        return false;
    }
};

namespace {

// Every run of every runner that may still have a helper, so that quitting can
// stop them all.
struct LiveRuns
{
    std::mutex mutex;
    std::vector<std::weak_ptr<AnalysisRunner::RunState>> runs;
};

LiveRuns &liveRuns()
{
    static LiveRuns runs;
    return runs;
}

// Set by a run's thread once nothing of the run runs on it any more: its
// outcome is handed to the main thread and the run let go. Apart from the run,
// so that whoever waits for it never depends on the run's own lifetime.
struct RunThreadEnd
{
    std::mutex mutex;
    std::condition_variable changed;
    bool ended = false;

    void markEnded()
    {
        std::lock_guard lock(mutex);
        ended = true;
        changed.notify_all();
    }
};

} // namespace

struct AnalysisRunner::RunState
{
    std::shared_ptr<Launcher> launcher;
    std::shared_ptr<RunThreadEnd> threadEnd = std::make_shared<RunThreadEnd>();
    quint64 sequence = 0;
    QString helper;
    QString sourceDirectory;
    AnalysisStorageMode storageMode = AnalysisStorageMode::managed;
    AnalysisStorageResolver resolver;
    std::chrono::milliseconds outputGrace{0};
    std::chrono::milliseconds stopGrace{0};
    std::chrono::milliseconds heldFolderWait{0};
    QString runLockFolder;
    QList<QByteArray> environment;

    // Main thread only.
    ProgressHandler progress;
    InventoryHandler inventory;
    CompletionHandler completion;
    std::weak_ptr<AnalysisRunTask> task;
    QElapsedTimer sinceDrain;

    // Guarded by launcher->mutex. While processRunning the helper is not
    // reaped, so its process id (and the id of its process group) is still its.
    bool cancelRequested = false;
    pid_t pid = -1;
    bool processRunning = false;
    // The helper and its group are gone (or never started).
    bool finished = false;
    // Wakes the run thread when a cancellation asks it to stop the helper.
    int cancelFd = -1;

    // The output in arrival order (valid UTF-8), its start and its last part;
    // the parser keeps only the result and error events, which decide the
    // outcome.
    QMutex outputLock;
    HelperOutputCapture output;
    // The end of standard error alone: the two streams are read side by side,
    // so a helper's last words there can arrive while its standard output is
    // still draining, and a failure must still end with them.
    QByteArray errorTail;
    static constexpr qsizetype errorTailBytes = 4096;
    std::unique_ptr<AnalysisHelperEventParser> parser =
        std::make_unique<AnalysisHelperEventParser>(AnalysisHelperEventParser::Retention::outcomes);

    // Progress and inventory waiting for the main thread: only the latest
    // progress matters, and consecutive batches of one folder are merged, so a
    // helper that floods its output never floods the main thread or memory.
    QMutex channelLock;
    std::optional<AnalysisHelperProgress> pendingProgress;
    QList<AnalysisHelperInventoryBatch> pendingInventory;
    bool drainPosted = false;

    // The reader's end.
    std::mutex readerMutex;
    std::condition_variable readerChanged;
    bool readerDone = false;
    int stopFd = -1;

    // Held from the launch until the helper and its process group are gone.
    FileLock runLock;

    RunState(AnalysisStorageResolver r) : resolver(std::move(r)) {}

    // The helper runs in a process group of its own, so one signal reaches
    // whatever it started too. Call with launcher->mutex held.
    void signalGroup(int signal) const
    {
        if (processRunning)
            ::kill(-pid, signal);
    }

    void requestCancel()
    {
        std::lock_guard lock(launcher->mutex);
        cancelRequested = true;
        signalGroup(SIGTERM);
        if (cancelFd >= 0) {
            const quint64 one = 1;
            [[maybe_unused]] const ssize_t written = ::write(cancelFd, &one, sizeof one);
        }
        launcher->changed.notify_all();
    }

    void releaseSlot()
    {
        runLock.release();
        std::lock_guard lock(launcher->mutex);
        launcher->unfinished.removeAll(sequence);
        finished = true;
        launcher->changed.notify_all();
    }

    // Main thread: the events the reader has passed on so far. The batches
    // first, until the turn's time budget is spent (the rest waits for the next
    // turn) unless `everything`, then the latest progress, once.
    void drain(const std::shared_ptr<RunState> &self, bool everything)
    {
        constexpr qint64 budgetMs = 8;
        QElapsedTimer turn;
        turn.start();
        sinceDrain.start();
        for (;;) {
            AnalysisHelperInventoryBatch batch;
            {
                QMutexLocker locker(&channelLock);
                if (pendingInventory.isEmpty())
                    break;
                if (!everything && turn.elapsed() >= budgetMs) {
                    locker.unlock();
                    scheduleDrain(self);
                    return;
                }
                batch = pendingInventory.takeFirst();
            }
            if (inventory)
                inventory(batch);
        }
        std::optional<AnalysisHelperProgress> latest;
        bool again = false;
        {
            QMutexLocker locker(&channelLock);
            latest = std::exchange(pendingProgress, std::nullopt);
            again = !pendingInventory.isEmpty();
            drainPosted = again;
        }
        if (latest && progress)
            progress(*latest);
        if (again)
            scheduleDrain(self);
    }

    // Main thread: at most one delivery per frame, however fast events come.
    void scheduleDrain(const std::shared_ptr<RunState> &self)
    {
        constexpr qint64 frameMs = 16;
        const qint64 wait =
            sinceDrain.isValid() ? std::max<qint64>(0, frameMs - sinceDrain.elapsed()) : 0;
        QTimer::singleShot(std::chrono::milliseconds(wait), QCoreApplication::instance(),
                           [self] { self->drain(self, false); });
    }

    void pass(const QList<AnalysisHelperEvent> &events, const std::shared_ptr<RunState> &self)
    {
        bool post = false;
        {
            QMutexLocker locker(&channelLock);
            for (const AnalysisHelperEvent &event : events) {
                if (const AnalysisHelperProgress *value = event.progress()) {
                    pendingProgress = *value;
                    // A window shows a line of it; a helper that writes megabytes
                    // there must not make the main thread lay them out.
                    constexpr qsizetype longestShown = 1000;
                    for (QString *text : {&pendingProgress->stage, &pendingProgress->message}) {
                        if (text->size() <= longestShown)
                            continue;
                        qsizetype cut = longestShown;
                        if (text->at(cut - 1).isHighSurrogate())
                            --cut;
                        *text = text->first(cut) + QStringLiteral("…");
                    }
                } else if (const AnalysisHelperInventoryBatch *value = event.inventory()) {
                    AnalysisHelperInventoryBatch *last =
                        pendingInventory.isEmpty() ? nullptr : &pendingInventory.last();
                    if (last && last->sourceRoot == value->sourceRoot &&
                        last->stateURL == value->stateURL) {
                        last->photos.append(value->photos);
                        last->rawPreviewSamples.append(value->rawPreviewSamples);
                        last->current = value->current;
                        last->total = value->total;
                        last->isComplete = value->isComplete;
                    } else {
                        pendingInventory.append(*value);
                    }
                }
            }
            if ((pendingProgress || !pendingInventory.isEmpty()) && !drainPosted) {
                drainPosted = true;
                post = true;
            }
        }
        if (post) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [self] { self->scheduleDrain(self); },
                Qt::QueuedConnection);
        }
    }

    // Reader thread: one piece of standard output that ends a line (or the rest at the end).
    void consume(QByteArrayView bytes, const std::shared_ptr<RunState> &self)
    {
        QByteArray repaired;
        if (!bytes.isValidUtf8()) {
            // Cut at line feeds only, so a sequence split across two reads was
            // joined before this; what is still invalid becomes U+FFFD.
            repaired = QString::fromUtf8(bytes).toUtf8();
            bytes = repaired;
        }
        keep(bytes);
        pass(parser->appendUtf8(bytes), self);
    }

    // Reader thread: output kept for a failure, lines of either stream in the
    // order they were read.
    void keep(QByteArrayView bytes)
    {
        QMutexLocker locker(&outputLock);
        output.append(bytes);
    }

    // Reader thread: one piece of standard error; never an event.
    void keepError(QByteArrayView bytes)
    {
        const QByteArray text =
            bytes.isValidUtf8() ? bytes.toByteArray() : QString::fromUtf8(bytes).toUtf8();
        keep(text);
        QMutexLocker locker(&outputLock);
        errorTail += text;
        if (!errorTail.endsWith('\n'))
            errorTail += '\n';
        if (errorTail.size() > errorTailBytes)
            errorTail = QString::fromUtf8(errorTail.last(errorTailBytes)).toUtf8();
    }

    // Reader thread: the helper's standard output (its events) and standard
    // error (its messages), each cut into lines of its own, until both end or
    // the run says to stop reading.
    void readToEnd(int readFd, int errorFd, const std::shared_ptr<RunState> &self)
    {
        constexpr qsizetype chunkSize = 1 << 18;
        // A message this long without a line feed is kept in pieces.
        constexpr qsizetype longestErrorLine = 64 * 1024;
        QByteArray chunk(chunkSize, Qt::Uninitialized);
        QByteArray rest;
        QByteArray errorRest;
        pollfd fds[3] = {{readFd, POLLIN, 0}, {errorFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        while (fds[0].fd >= 0 || fds[1].fd >= 0) {
            if (::poll(fds, 3, -1) < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            if (fds[2].revents != 0)
                break;
            for (int stream = 0; stream < 2; ++stream) {
                if (fds[stream].fd < 0 || fds[stream].revents == 0)
                    continue;
                const ssize_t count = ::read(fds[stream].fd, chunk.data(), chunkSize);
                if (count < 0 && errno == EINTR)
                    continue;
                if (count <= 0) {
                    fds[stream].fd = -1; // poll passes over it from now on
                    continue;
                }
                const QByteArrayView data(chunk.constData(), count);
                QByteArray &pending = stream == 0 ? rest : errorRest;
                const qsizetype lastFeed = data.lastIndexOf('\n');
                if (lastFeed < 0) {
                    pending.append(data);
                    if (stream == 1 && pending.size() >= longestErrorLine) {
                        qsizetype cut = pending.size();
                        while (cut > 0 &&
                               (static_cast<unsigned char>(pending[cut - 1]) & 0xC0) == 0x80)
                            --cut;
                        if (cut > 0 && (static_cast<unsigned char>(pending[cut - 1]) & 0x80))
                            --cut; // the lead byte of a sequence that may go on
                        keepError(QByteArrayView(pending).first(cut));
                        pending.remove(0, cut);
                    }
                    continue;
                }
                const auto take = [&](QByteArrayView lines) {
                    if (stream == 0)
                        consume(lines, self);
                    else
                        keepError(lines);
                };
                if (pending.isEmpty()) {
                    take(data.first(lastFeed + 1));
                } else {
                    pending.append(data.first(lastFeed + 1));
                    take(pending);
                    pending.clear();
                }
                pending.append(data.sliced(lastFeed + 1));
            }
        }
        if (!rest.isEmpty())
            consume(rest, self);
        if (!errorRest.isEmpty())
            keepError(errorRest);
        if (std::optional<AnalysisHelperEvent> last = parser->finish())
            pass({*last}, self);

        std::lock_guard lock(readerMutex);
        readerDone = true;
        readerChanged.notify_all();
    }

    // Run thread, after the reader has finished: the outcome of an exit status.
    Result<AnalysisRunResult> mapExit(int status, const QString &outputDirectory)
    {
        const QList<AnalysisHelperEvent> events = parser->parsedEvents();
        if (status != 0) {
            if (ErrorPtr error = noAnalyzableImagesError(events))
                return error;
            QMutexLocker locker(&outputLock);
            QString text = output.text();
            // What the helper said last on standard error closes the output, as
            // it would have had both streams shared one pipe.
            const QString lastWords = QString::fromUtf8(errorTail).trimmed();
            if (!lastWords.isEmpty() && !text.trimmed().endsWith(lastWords))
                text += u'\n' + lastWords;
            return makeError<AnalysisRunnerError>(AnalysisRunnerError::failed(status, text));
        }
        const AnalysisHelperResult *result = nullptr;
        for (const AnalysisHelperEvent &event : events) {
            if (event.result())
                result = event.result();
        }
        const QString analysisPath =
            result ? QFileInfo(result->analysisURL).absoluteFilePath()
                   : QDir(outputDirectory).filePath(QStringLiteral("analysis.json"));
        if (!QFileInfo::exists(analysisPath))
            return makeError<AnalysisRunnerError>(
                AnalysisRunnerError::missingAnalysis(analysisPath));
        return AnalysisRunResult{result ? QFileInfo(analysisPath).absolutePath() : outputDirectory,
                                 analysisPath};
    }

    static ErrorPtr noAnalyzableImagesError(const QList<AnalysisHelperEvent> &events)
    {
        const AnalysisHelperErrorEvent *last = nullptr;
        for (const AnalysisHelperEvent &event : events) {
            if (event.error())
                last = event.error();
        }
        if (!last || last->kind != QStringLiteral("no_analyzable_images"))
            return nullptr;
        // A diagnostics file that is missing, unreadable or does not decode
        // leaves the error without diagnostics; it is no failure of its own.
        std::shared_ptr<const AnalysisFailureDiagnostics> diagnostics;
        if (last->diagnosticsURL) {
            // In the session folder, as every file the window reads there:
            // never a link, a FIFO or a file larger than any diagnostics.
            const auto read = UntrustedFolder::readFileAt(
                AT_FDCWD, QFile::encodeName(*last->diagnosticsURL), *last->diagnosticsURL,
                maximumDiagnosticsSize, nullptr, false);
            if (read && read.value()) {
                Result<AnalysisFailureDiagnostics> decoded =
                    AnalysisFailureDiagnostics::decode(read.value()->bytes);
                if (decoded)
                    diagnostics =
                        std::make_shared<const AnalysisFailureDiagnostics>(decoded.takeValue());
            }
        }
        return makeError<AnalysisRunnerError>(
            AnalysisRunnerError::noAnalyzableImages(last->message, std::move(diagnostics)));
    }

    void complete(Result<AnalysisRunResult> outcome, const std::shared_ptr<RunState> &self)
    {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, outcome = std::move(outcome)] {
                self->drain(self, true);
                CompletionHandler completion = std::exchange(self->completion, {});
                const std::shared_ptr<AnalysisRunTask> task = self->task.lock();
                const bool cancelled = task && task->isCancelled();
                self->progress = {};
                self->inventory = {};
                if (completion)
                    completion(cancelled ? Result<AnalysisRunResult>(makeError<CancellationError>())
                                         : outcome);
            },
            Qt::QueuedConnection);
    }

    // Under launcher->mutex: the exclusive lock of the output folder, so no
    // second helper (of this window, another window or another instance) ever
    // runs on it. Gives 0, EWOULDBLOCK when another run holds it, or an errno.
    int takeRunLock(const QString &outputDirectory)
    {
        if (runLockFolder.isEmpty())
            return 0;
        if (ErrorPtr error = createFolder(runLockFolder))
            return EACCES;
        return runLock.acquire(AnalysisRunner::runLockFile(runLockFolder, outputDirectory), false);
    }

    void closeWakeFd()
    {
        std::lock_guard lock(launcher->mutex);
        closeQuietly(cancelFd);
    }

    // Run thread: returns once the helper has exited, leaving it unreaped. A
    // cancellation has sent SIGTERM to its group; a helper that is still there
    // after the grace gets SIGKILL.
    void waitForExit()
    {
        using Clock = std::chrono::steady_clock;
        const int pidFd = int(::syscall(SYS_pidfd_open, pid, 0));
        int wakeFd = -1;
        {
            std::lock_guard lock(launcher->mutex);
            wakeFd = cancelFd;
            if (cancelRequested)
                signalGroup(SIGTERM);
        }
        std::optional<Clock::time_point> killAt;
        bool killed = false;
        for (;;) {
            siginfo_t info{};
            if (::waitid(P_PID, pid, &info, WEXITED | WNOWAIT | WNOHANG) == 0 && info.si_pid == pid)
                break;
            {
                std::lock_guard lock(launcher->mutex);
                if (cancelRequested && !killAt)
                    killAt = Clock::now() + stopGrace;
            }
            // Without a process descriptor the exit is looked for now and then.
            int timeout = pidFd >= 0 ? -1 : 20;
            if (killed) {
                timeout = 20;
            } else if (killAt) {
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(*killAt - Clock::now());
                timeout = timeout < 0 ? int(std::max<qint64>(0, left.count()))
                                      : std::min(timeout, int(std::max<qint64>(0, left.count())));
            }
            pollfd fds[2] = {{wakeFd, POLLIN, 0}, {pidFd, POLLIN, 0}};
            const int ready = ::poll(fds, pidFd >= 0 ? 2 : 1, timeout);
            if (ready < 0 && errno != EINTR)
                break;
            if (fds[0].revents & POLLIN) {
                quint64 count;
                [[maybe_unused]] const ssize_t got = ::read(wakeFd, &count, sizeof count);
            }
            if (killAt && !killed && Clock::now() >= *killAt) {
                std::lock_guard lock(launcher->mutex);
                signalGroup(SIGKILL);
                killed = true;
            }
        }
        if (pidFd >= 0)
            ::close(pidFd);
    }

    void body(const std::shared_ptr<RunState> &self);
};

ErrorPtr AnalysisRunner::outputFolderError(const QString &folder, int errorNumber)
{
    const QString shown = QDir::toNativeSeparators(folder);
    if (errorNumber == ELOOP || errorNumber == ENOTDIR)
        return makeError<PlatformError>(
            TessaroLocalization::format(
                QStringLiteral("The analysis folder %@ is a symbolic link or not a folder of its "
                               "own, so the analysis was not started."),
                {shown}),
            errorNumber);
    if (errorNumber == EACCES || errorNumber == EPERM)
        return makeError<PlatformError>(
            TessaroLocalization::format(
                QStringLiteral("You do not have permission to use the analysis folder %@, so "
                               "the analysis was not started. Check the folder's permissions."),
                {shown}),
            errorNumber);
    return makeError<PlatformError>(
        TessaroLocalization::format(
            QStringLiteral("The analysis folder %@ cannot be used (%@), so the analysis was not "
                           "started."),
            {shown, systemErrorText(errorNumber)}),
        errorNumber);
}

void AnalysisRunner::RunState::body(const std::shared_ptr<RunState> &self)
{
    if (!isExecutableFile(helper)) {
        releaseSlot();
        complete(makeError<AnalysisRunnerError>(AnalysisRunnerError::missingTessaro(helper)), self);
        return;
    }
    const AnalysisStorageLocations locations = resolver.locations(sourceDirectory, storageMode);
    if (ErrorPtr error = createFolder(locations.outputDirectory)) {
        releaseSlot();
        complete(error, self);
        return;
    }
    // The helper starts in the folder opened here, so a session folder that
    // is a link, or that this user cannot use, is refused in the window's own
    // words before anything starts; and one swapped for a link after this
    // check cannot lead the helper elsewhere.
    auto outputFolder = UntrustedFolder::open(locations.outputDirectory);
    int outputFolderProblem = 0;
    if (!outputFolder) {
        const auto *platform = errorAs<PlatformError>(outputFolder.error());
        outputFolderProblem = platform && platform->code() != 0 ? platform->code() : EIO;
    } else if (::faccessat(outputFolder.value().descriptor(), ".", R_OK | W_OK | X_OK,
                           AT_EACCESS) != 0) {
        outputFolderProblem = errno;
    }
    if (outputFolderProblem != 0) {
        releaseSlot();
        complete(AnalysisRunner::outputFolderError(locations.outputDirectory, outputFolderProblem),
                 self);
        return;
    }
    if (const VoidResult allowed = outputFolder.value().mayWriteAs(::geteuid()); !allowed) {
        releaseSlot();
        complete(allowed.error(), self);
        return;
    }

    // Events come on standard output alone. Standard error has a pipe of its
    // own: what a library writes there, with or without a line feed, can never
    // join an event line; it is kept with the output for a failure.
    int pipeFds[2] = {-1, -1};
    int errorFds[2] = {-1, -1};
    int wakeFd = -1;
    int setupError = makePipe(pipeFds);
    if (setupError == 0)
        setupError = makePipe(errorFds);
    if (setupError == 0 && ((stopFd = ::eventfd(0, EFD_CLOEXEC)) < 0 ||
                            (wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) < 0))
        setupError = errno;
    if (setupError != 0) {
        for (int *fd : {&pipeFds[0], &pipeFds[1], &errorFds[0], &errorFds[1], &stopFd})
            closeQuietly(*fd);
        releaseSlot();
        complete(makeError<AnalysisRunnerError>(
                     AnalysisRunnerError::launchFailed(systemErrorText(setupError))),
                 self);
        return;
    }

    const QList<QByteArray> arguments{
        QFile::encodeName(helper),
        QByteArrayLiteral("group"),
        QFile::encodeName(sourceDirectory),
        QByteArrayLiteral("--output"),
        QFile::encodeName(locations.outputDirectory),
        QByteArrayLiteral("--cache-root"),
        QFile::encodeName(locations.embeddingCacheRoot),
        QByteArrayLiteral("--max-time-gap-min"),
        QByteArrayLiteral("10"),
        QByteArrayLiteral("--thumbnail-workers"),
        QByteArrayLiteral("8"),
        QByteArrayLiteral("--progress-format"),
        QByteArrayLiteral("jsonl"),
    };
    std::vector<char *> argv;
    for (const QByteArray &argument : arguments)
        argv.push_back(const_cast<char *>(argument.constData()));
    argv.push_back(nullptr);
    std::vector<char *> envp;
    for (const QByteArray &entry : environment)
        envp.push_back(const_cast<char *>(entry.constData()));
    envp.push_back(nullptr);

    int launchError = 0;
    bool skipped = false;
    {
        std::unique_lock lock(launcher->mutex);
        cancelFd = wakeFd;
        if (!cancelRequested && launcher->earlierUnfinished(sequence)) {
            // An earlier helper of this window is still being stopped: say so
            // rather than sit silently at the start.
            AnalysisHelperProgress line;
            line.stage = QStringLiteral("stopping");
            pass({AnalysisHelperEvent(line)}, self);
        }
        launcher->changed.wait(
            lock, [&] { return cancelRequested || !launcher->earlierUnfinished(sequence); });
        if (cancelRequested)
            skipped = true;
        else
            launchError = takeRunLock(locations.outputDirectory);
    }
    if (!skipped && launchError == 0) {
        // A helper that no run lock knows of (left by an application that
        // crashed) may still be writing there: wait for it a little, never
        // start a second one beside it.
        const int held =
            waitForFolderRelease(outputFolder.value().descriptor(), heldFolderWait, [&] {
                std::lock_guard lock(launcher->mutex);
                return cancelRequested;
            });
        if (held < 0)
            skipped = true;
        else
            launchError = held;
    }
    if (!skipped && launchError == 0) {
        std::lock_guard lock(launcher->mutex);
        if (cancelRequested) {
            skipped = true;
        } else {
            pid_t child = -1;
            launchError = spawnHelper(argv.data(), envp.data(), pipeFds[1], errorFds[1],
                                      outputFolder.value().descriptor(), child);
            if (launchError == 0) {
                pid = child;
                processRunning = true;
            }
        }
    }
    closeQuietly(pipeFds[1]);
    closeQuietly(errorFds[1]);

    if (skipped || launchError != 0) {
        closeQuietly(pipeFds[0]);
        closeQuietly(errorFds[0]);
        closeQuietly(stopFd);
        releaseSlot();
        closeWakeFd();
        const QString reason = launchError == EWOULDBLOCK
                                   ? TessaroLocalization::string(QStringLiteral(
                                         "Another analysis of this folder is already running."))
                                   : systemErrorText(launchError);
        complete(skipped ? Result<AnalysisRunResult>(makeError<CancellationError>())
                         : Result<AnalysisRunResult>(makeError<AnalysisRunnerError>(
                               AnalysisRunnerError::launchFailed(reason))),
                 self);
        return;
    }

    std::thread reader([this, self, readFd = pipeFds[0], errorFd = errorFds[0]] {
        CrashSignalHandler::installThreadAlternateStack();
        readToEnd(readFd, errorFd, self);
    });

    waitForExit();
    // A helper that was asked to stop takes what it started along with it.
    {
        std::lock_guard lock(launcher->mutex);
        if (cancelRequested)
            signalGroup(SIGKILL);
        processRunning = false;
    }
    int status = 0;
    int exitStatus = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status))
        exitStatus = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        exitStatus = WTERMSIG(status);
    releaseSlot();
    closeWakeFd();

    // Something the helper started may still hold the pipe open: read on for a
    // short while, then keep what came.
    {
        std::unique_lock lock(readerMutex);
        if (!readerChanged.wait_for(lock, outputGrace, [&] { return readerDone; })) {
            const quint64 one = 1;
            [[maybe_unused]] const ssize_t written = ::write(stopFd, &one, sizeof one);
        }
    }
    reader.join();
    closeQuietly(pipeFds[0]);
    closeQuietly(errorFds[0]);
    closeQuietly(stopFd);

    Result<AnalysisRunResult> outcome = mapExit(exitStatus, locations.outputDirectory);
    // The run's output and decoded events can be large; free them here rather
    // than on the main thread when the completion lets go of the run.
    parser.reset();
    {
        QMutexLocker locker(&outputLock);
        output = HelperOutputCapture();
        errorTail.clear();
    }
    complete(std::move(outcome), self);
}

namespace ProjectPaths {

QString bundleLocation()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/.."));
}

QString projectRoot(const QString &bundleLocation)
{
    const QString grandparent = QDir::cleanPath(bundleLocation + QStringLiteral("/../.."));
    if (QFileInfo::exists(grandparent + QStringLiteral("/pyproject.toml")))
        return grandparent;
    QString dataRoot = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataRoot.isEmpty())
        dataRoot = QDir::homePath() + QStringLiteral("/.local/share");
    return dataRoot + QStringLiteral("/Brinvale");
}

QString projectRoot()
{
    return projectRoot(bundleLocation());
}

} // namespace ProjectPaths

AnalysisRunner::AnalysisRunner(QString projectRoot, QString bundleLocation,
                               AnalysisStorageResolver resolver)
    : m_projectRoot(std::move(projectRoot)), m_bundleLocation(std::move(bundleLocation)),
      m_resolver(std::move(resolver)), m_launcher(std::make_shared<Launcher>())
{}

AnalysisRunner::~AnalysisRunner() = default;

QString AnalysisRunner::runLockFile(const QString &lockFolder, const QString &outputDirectory)
{
    const QString canonical = QFileInfo(outputDirectory).canonicalFilePath();
    const QByteArray name =
        QCryptographicHash::hash(
            QFile::encodeName(canonical.isEmpty() ? outputDirectory : canonical),
            QCryptographicHash::Sha256)
            .toHex();
    return lockFolder + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".lock");
}

QString AnalysisRunner::defaultRunLockFolder()
{
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        runtime = QDir::tempPath() + QStringLiteral("/brinvale-%1").arg(::getuid());
    return runtime + QStringLiteral("/brinvale/runs");
}

void AnalysisRunner::stopAllRuns()
{
    std::vector<std::shared_ptr<RunState>> running;
    {
        LiveRuns &live = liveRuns();
        std::lock_guard lock(live.mutex);
        for (const std::weak_ptr<RunState> &run : live.runs) {
            if (std::shared_ptr<RunState> state = run.lock())
                running.push_back(std::move(state));
        }
    }
    for (const std::shared_ptr<RunState> &state : running) {
        if (const std::shared_ptr<AnalysisRunTask> task = state->task.lock())
            task->cancel();
        else
            state->requestCancel();
    }
    // Each run needs at most its grace and the moment SIGKILL takes.
    for (const std::shared_ptr<RunState> &state : running) {
        std::unique_lock lock(state->launcher->mutex);
        state->launcher->changed.wait_for(lock, state->stopGrace + std::chrono::seconds(2),
                                          [&] { return state->finished; });
    }
    // Then its thread reads what the helper's children still write, for the
    // output's grace, and hands the outcome to the application object. The
    // application object and the process's statics go right after this
    // returns, so the threads must be done with them first.
    for (const std::shared_ptr<RunState> &state : running) {
        RunThreadEnd &end = *state->threadEnd;
        std::unique_lock lock(end.mutex);
        end.changed.wait_for(lock, state->outputGrace + std::chrono::seconds(1),
                             [&] { return end.ended; });
    }
}

QString AnalysisRunner::helperExecutableURL() const
{
    const QString folder = m_bundleLocation + QStringLiteral("/libexec/brinvale/tessaro");
    const QString file = folder + QStringLiteral("/tessaro");
    if (isExecutableFile(file))
        return file;
    if (isExecutableFile(folder))
        return folder;
    return m_projectRoot + QStringLiteral("/.venv/bin/tessaro");
}

std::shared_ptr<AnalysisRunTask> AnalysisRunner::run(const QString &sourceDirectory,
                                                     AnalysisStorageMode storageMode,
                                                     ProgressHandler progress,
                                                     InventoryHandler inventory,
                                                     CompletionHandler completion)
{
    auto state = std::make_shared<RunState>(m_resolver);
    state->launcher = m_launcher;
    state->helper = helperExecutableURL();
    state->sourceDirectory = sourceDirectory;
    state->storageMode = storageMode;
    state->outputGrace = m_outputGrace;
    state->stopGrace = m_stopGrace;
    state->heldFolderWait = m_heldFolderWait;
    if (!m_runLockFolder)
        m_runLockFolder = defaultRunLockFolder();
    state->runLockFolder = *m_runLockFolder;
    state->environment = helperEnvironment();
    state->progress = std::move(progress);
    state->inventory = std::move(inventory);
    state->completion = std::move(completion);
    {
        std::lock_guard lock(m_launcher->mutex);
        state->sequence = m_launcher->nextSequence++;
        m_launcher->unfinished.append(state->sequence);
    }

    auto task = std::make_shared<AnalysisRunTask>([state] { state->requestCancel(); });
    state->task = task;
    {
        LiveRuns &live = liveRuns();
        std::lock_guard lock(live.mutex);
        std::erase_if(live.runs, [](const std::weak_ptr<RunState> &run) { return run.expired(); });
        live.runs.push_back(state);
    }
    std::thread([state]() mutable {
        CrashSignalHandler::installThreadAlternateStack();
        state->body(state);
        const std::shared_ptr<RunThreadEnd> end = state->threadEnd;
        state.reset();
        end->markEnded();
    }).detach();
    return task;
}
