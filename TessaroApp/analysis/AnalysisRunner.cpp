#include "analysis/AnalysisRunner.h"

#include "analysis/AnalysisHelperEventParser.h"
#include "analysis/AnalysisRunnerError.h"
#include "analysis/WorkspaceState.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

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

struct AnalysisRunner::RunState
{
    std::shared_ptr<Launcher> launcher;
    quint64 sequence = 0;
    QString helper;
    QString sourceDirectory;
    AnalysisStorageMode storageMode = AnalysisStorageMode::managed;
    AnalysisStorageResolver resolver;
    std::chrono::milliseconds outputGrace{0};
    QList<QByteArray> environment;

    // Main thread only.
    ProgressHandler progress;
    InventoryHandler inventory;
    CompletionHandler completion;
    std::weak_ptr<AnalysisRunTask> task;

    // Guarded by launcher->mutex.
    bool cancelRequested = false;
    pid_t pid = -1;
    bool processRunning = false;

    // Every line of output in arrival order (valid UTF-8), and the decoded events.
    QMutex outputLock;
    QByteArray output;
    std::unique_ptr<AnalysisHelperEventParser> parser =
        std::make_unique<AnalysisHelperEventParser>();

    // Progress and inventory waiting for the main thread.
    QMutex channelLock;
    QList<AnalysisHelperEvent> pending;
    bool drainPosted = false;

    // The reader's end.
    std::mutex readerMutex;
    std::condition_variable readerChanged;
    bool readerDone = false;
    int stopFd = -1;

    RunState(AnalysisStorageResolver r) : resolver(std::move(r)) {}

    void requestCancel()
    {
        std::lock_guard lock(launcher->mutex);
        cancelRequested = true;
        if (processRunning)
            ::kill(pid, SIGTERM);
        launcher->changed.notify_all();
    }

    void releaseSlot()
    {
        std::lock_guard lock(launcher->mutex);
        launcher->unfinished.removeAll(sequence);
        launcher->changed.notify_all();
    }

    // Main thread: every event the reader has passed on so far, in order.
    void drain()
    {
        QList<AnalysisHelperEvent> events;
        {
            QMutexLocker locker(&channelLock);
            events.swap(pending);
            drainPosted = false;
        }
        for (const AnalysisHelperEvent &event : events) {
            if (const AnalysisHelperProgress *value = event.progress()) {
                if (progress)
                    progress(*value);
            } else if (const AnalysisHelperInventoryBatch *value = event.inventory()) {
                if (inventory)
                    inventory(*value);
            }
        }
    }

    void pass(const QList<AnalysisHelperEvent> &events, const std::shared_ptr<RunState> &self)
    {
        bool post = false;
        {
            QMutexLocker locker(&channelLock);
            for (const AnalysisHelperEvent &event : events) {
                const auto kind = event.kind();
                if (kind == AnalysisHelperEvent::Kind::progress ||
                    kind == AnalysisHelperEvent::Kind::inventory)
                    pending.append(event);
            }
            if (!pending.isEmpty() && !drainPosted) {
                drainPosted = true;
                post = true;
            }
        }
        if (post) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [self] { self->drain(); }, Qt::QueuedConnection);
        }
    }

    // Reader thread: one piece of output that ends a line (or the rest at the end).
    void consume(QByteArrayView bytes, const std::shared_ptr<RunState> &self)
    {
        QByteArray repaired;
        if (!bytes.isValidUtf8()) {
            // Cut at line feeds only, so a sequence split across two reads was
            // joined before this; what is still invalid becomes U+FFFD.
            repaired = QString::fromUtf8(bytes).toUtf8();
            bytes = repaired;
        }
        {
            QMutexLocker locker(&outputLock);
            output.append(bytes);
        }
        pass(parser->appendUtf8(bytes), self);
    }

    void readToEnd(int readFd, const std::shared_ptr<RunState> &self)
    {
        constexpr qsizetype chunkSize = 1 << 18;
        QByteArray chunk(chunkSize, Qt::Uninitialized);
        QByteArray rest;
        pollfd fds[2] = {{readFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        for (;;) {
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            if (fds[1].revents != 0)
                break;
            const ssize_t count = ::read(readFd, chunk.data(), chunkSize);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                break;
            const QByteArrayView data(chunk.constData(), count);
            const qsizetype lastFeed = data.lastIndexOf('\n');
            if (lastFeed < 0) {
                rest.append(data);
                continue;
            }
            if (rest.isEmpty()) {
                consume(data.first(lastFeed + 1), self);
            } else {
                rest.append(data.first(lastFeed + 1));
                consume(rest, self);
                rest.clear();
            }
            rest.append(data.sliced(lastFeed + 1));
        }
        if (!rest.isEmpty())
            consume(rest, self);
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
            return makeError<AnalysisRunnerError>(
                AnalysisRunnerError::failed(status, QString::fromUtf8(output)));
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
            QFile file(*last->diagnosticsURL);
            if (file.open(QIODevice::ReadOnly)) {
                Result<AnalysisFailureDiagnostics> decoded =
                    AnalysisFailureDiagnostics::decode(file.readAll());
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
                self->drain();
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

    void body(const std::shared_ptr<RunState> &self);
};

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

    int pipeFds[2] = {-1, -1};
    if (::pipe2(pipeFds, O_CLOEXEC) != 0 || (stopFd = ::eventfd(0, EFD_CLOEXEC)) < 0) {
        const int error = errno;
        closeQuietly(pipeFds[0]);
        closeQuietly(pipeFds[1]);
        releaseSlot();
        complete(makeError<AnalysisRunnerError>(
                     AnalysisRunnerError::launchFailed(systemErrorText(error))),
                 self);
        return;
    }
    // Fewer, larger reads when the helper writes fast; best effort.
    ::fcntl(pipeFds[0], F_SETPIPE_SZ, 1 << 20);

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
    const QByteArray workingDirectory = QFile::encodeName(locations.outputDirectory);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.constData());
    // The helper starts with the default signal dispositions and mask, whatever
    // this process set for itself.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t allSignals, noSignals;
    sigfillset(&allSignals);
    sigemptyset(&noSignals);
    posix_spawnattr_setsigdefault(&attributes, &allSignals);
    posix_spawnattr_setsigmask(&attributes, &noSignals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    int launchError = 0;
    bool skipped = false;
    {
        std::unique_lock lock(launcher->mutex);
        launcher->changed.wait(
            lock, [&] { return cancelRequested || !launcher->earlierUnfinished(sequence); });
        if (cancelRequested) {
            skipped = true;
        } else {
            pid_t child = -1;
            launchError =
                ::posix_spawn(&child, argv[0], &actions, &attributes, argv.data(), envp.data());
            if (launchError == 0) {
                pid = child;
                processRunning = true;
            }
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    closeQuietly(pipeFds[1]);

    if (skipped || launchError != 0) {
        closeQuietly(pipeFds[0]);
        closeQuietly(stopFd);
        releaseSlot();
        complete(skipped ? Result<AnalysisRunResult>(makeError<CancellationError>())
                         : Result<AnalysisRunResult>(makeError<AnalysisRunnerError>(
                               AnalysisRunnerError::launchFailed(systemErrorText(launchError)))),
                 self);
        return;
    }

    std::thread reader([this, self, readFd = pipeFds[0]] { readToEnd(readFd, self); });

    // Wait for the exit without reaping, so the process id stays ours until
    // cancellation can no longer signal it.
    siginfo_t info;
    while (::waitid(P_PID, pid, &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    {
        std::lock_guard lock(launcher->mutex);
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
    closeQuietly(stopFd);

    Result<AnalysisRunResult> outcome = mapExit(exitStatus, locations.outputDirectory);
    // The run's output and decoded events can be large; free them here rather
    // than on the main thread when the completion lets go of the run.
    parser.reset();
    {
        QMutexLocker locker(&outputLock);
        output = QByteArray();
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
    std::thread([state] { state->body(state); }).detach();
    return task;
}
