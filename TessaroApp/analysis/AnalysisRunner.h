#pragma once

#include "analysis/AnalysisStorage.h"
#include "analysis/TessaroAnalysisHelper.h"

#include <QString>

#include <chrono>
#include <memory>
#include <optional>

// Where the helper is looked for when the application is not installed with it.
namespace ProjectPaths {

// The installed tree: the folder that holds bin/ (the running program's folder's parent).
QString bundleLocation();

// The bundle's grandparent when it holds "pyproject.toml" (a development
// checkout), else "Brinvale" in the user's data folder. Computed afresh on every
// call; nothing is created.
QString projectRoot(const QString &bundleLocation);
QString projectRoot();

} // namespace ProjectPaths

// Starts the analysis helper on one photo folder and follows it to its end: a
// fixed command line, a pipe for each output stream, read on a background
// thread line by line (events from standard output alone; standard error is
// kept, with the output, for a failure's diagnostics), events handed to the
// main thread as they come (at most
// once a frame: only the latest progress, consecutive batches merged), the exit
// mapped to a result or an AnalysisRunnerError once every line is read and
// delivered. One runner serves one window; its runs never overlap on the pipe:
// a run launches its helper only once every helper started earlier by this
// runner has exited (the window's controller stops earlier runs first), and
// meanwhile reports the "stopping" stage.
class AnalysisRunner final : public TessaroAnalysisHelper
{
public:
    // bundleLocation: the folder that holds bin/ and libexec/; projectRoot: the
    // folder whose ".venv/bin/tessaro" is the last candidate.
    AnalysisRunner(QString projectRoot, QString bundleLocation, AnalysisStorageResolver resolver);
    ~AnalysisRunner() override;

    // The first executable file of libexec/brinvale/tessaro/tessaro and
    // libexec/brinvale/tessaro under the bundle; else <project root>/.venv/bin/tessaro,
    // untested.
    QString helperExecutableURL() const;

    std::shared_ptr<AnalysisRunTask> run(const QString &sourceDirectory,
                                         AnalysisStorageMode storageMode, ProgressHandler progress,
                                         InventoryHandler inventory,
                                         CompletionHandler completion) override;

    // How long a run keeps reading after its helper has exited, for output that
    // something the helper started may still hold open; what was read by then
    // counts and the exit is mapped as usual.
    void setOutputGraceAfterExit(std::chrono::milliseconds grace) { m_outputGrace = grace; }
    static constexpr std::chrono::milliseconds defaultOutputGraceAfterExit{3000};

    // Stopping a helper (cancel, quit) sends SIGTERM to its process group, and
    // SIGKILL to whatever of it is still there after this grace.
    void setStopGrace(std::chrono::milliseconds grace) { m_stopGrace = grace; }
    static constexpr std::chrono::milliseconds defaultStopGrace{3000};

    // A helper holds its output folder (an flock on the folder itself) while it
    // runs; a run on a folder still held, say by a helper that outlived a
    // crashed application, waits this long for it to let go and is then
    // refused rather than start a second helper there.
    void setHeldFolderWait(std::chrono::milliseconds wait) { m_heldFolderWait = wait; }
    static constexpr std::chrono::milliseconds defaultHeldFolderWait{3000};

    // Where the lock files live that keep a second helper off an output folder
    // while one runs on it (never inside the output folder, which is the
    // helper's); empty takes no lock. By default in the user's runtime folder.
    void setRunLockFolder(const QString &folder) { m_runLockFolder = folder; }
    static QString defaultRunLockFolder();
    // The lock file a run on `outputDirectory` holds in `lockFolder` from its
    // launch until the helper is gone.
    static QString runLockFile(const QString &lockFolder, const QString &outputDirectory);

    // Why the output folder `folder` cannot be the helper's: the error of
    // opening it (never through a link) or of the check that this user may
    // list, enter and write in it, `errorNumber`.
    static ErrorPtr outputFolderError(const QString &folder, int errorNumber);

    // Stops the helpers of every run of every runner, each as a cancel does,
    // and returns once they and their process groups are gone and each run's
    // thread has handed back its outcome (or their graces and a little more
    // have passed). For quitting: no helper outlives the application, and no
    // run's thread still works while the application object goes.
    static void stopAllRuns();

    struct Launcher;
    struct RunState;

private:
    QString m_projectRoot;
    QString m_bundleLocation;
    AnalysisStorageResolver m_resolver;
    std::chrono::milliseconds m_outputGrace = defaultOutputGraceAfterExit;
    std::chrono::milliseconds m_stopGrace = defaultStopGrace;
    std::chrono::milliseconds m_heldFolderWait = defaultHeldFolderWait;
    std::optional<QString> m_runLockFolder; // none: the default, found at the first run
    std::shared_ptr<Launcher> m_launcher;
};
