#pragma once

#include "analysis/AnalysisHelperInventoryBatch.h"
#include "analysis/AnalysisStorage.h"
#include "analysis/TessaroAnalysisHelper.h"
#include "common/AnalysisStorageMode.h"
#include "storage/SourceFolderChangeDetector.h"
#include "workspace/AnalysisProcessController.h"

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class ObservabilityReporting;

// What each storage mode already holds for a chosen folder.
using FolderJudgement = QMap<AnalysisStorageMode, ExistingAnalysisStatus>;
// Runs a chosen folder's judgement (a walk of the folder and up to two analysis decodes) and
// hands the result to `done` on the main thread.
using FolderJudging = std::function<void(std::function<FolderJudgement()> judge,
                                         std::function<void(const FolderJudgement &)> done)>;

// Where a run of a folder keeps its files: the session folder the helper writes to, its
// analysis, and the review-state file beside it.
struct AnalysisRunFiles
{
    QString outputDirectory;
    QString analysisURL;
    QString reviewStateURL;
};

// The analysis runs of one workspace: the folder chosen for a run while its storage modes are
// judged and then offered, the helper run through the controller it owns, and which of the
// run's inventory batches belong to the open folder. It changes nothing of the workspace that
// shows the runs: the choice's fields signal their own changes, and what a run reports (its
// progress, batches, result and failure) comes out as signals for the workspace to show.
// Main thread only.
class AnalysisRunSession final : public QObject
{
    Q_OBJECT

public:
    AnalysisRunSession(std::shared_ptr<TessaroAnalysisHelper> analysisHelper,
                       AnalysisStorageResolver analysisStorageResolver,
                       SourceFolderChangeDetector sourceFolderChangeDetector,
                       FolderJudging judgeFolder, ObservabilityReporting &observability,
                       std::function<QDateTime()> now, QObject *parent = nullptr);

    // A judging for the constructor that works on a pool thread.
    static void judgeFolderInBackground(std::function<FolderJudgement()> judge,
                                        std::function<void(const FolderJudgement &)> done);

    // Two folder paths name the same folder when they agree once standardized and with symbolic
    // links resolved.
    static bool sameFolder(const QString &a, const QString &b);

    const AnalysisStorageResolver &analysisStorageResolver() const { return m_resolver; }

    // The folder choice: the folder chosen last while its storage modes are judged, then the
    // folder waiting for its storage choice with what each mode holds. Each signals on a real
    // change only.
    const std::optional<QString> &judgingSourceDirectory() const
    {
        return m_judgingSourceDirectory;
    }
    const std::optional<QString> &pendingSourceDirectory() const
    {
        return m_pendingSourceDirectory;
    }
    const FolderJudgement &pendingStatuses() const { return m_pendingStatuses; }
    void setPendingSourceDirectory(const std::optional<QString> &folder);
    void setPendingStatuses(const FolderJudgement &statuses);
    // Judges `folder` off the main thread and makes it the pending one; a judgement that
    // arrives after a later choice is dropped.
    void prepare(const QString &folder);
    // The pending folder's storage was chosen: it is no longer pending.
    void clearPending();

    // Where a run of `folder` in `storageMode` keeps its files.
    AnalysisRunFiles files(const QString &folder, AnalysisStorageMode storageMode) const;
    // Starts the helper on `folder`, replacing the run before; its inventory's state path is
    // trusted only inside that run's session folder.
    void start(const QString &folder, AnalysisStorageMode storageMode);
    // A run of a folder begins (started here or not): the open folder and its batches are
    // looked at anew.
    void beginSession();
    void cancel();
    // Forgets the active run without cancelling it: its later events are dropped.
    void stopFollowing();

    // Whether a batch belongs to the open folder `openSourceRoot`, and the review-state file it
    // names, kept inside the run's session folder; none when the batch is of another folder.
    // Both look at the disk, so they are worked out once per run and paths.
    std::optional<QString> batchReviewStateURL(const AnalysisHelperInventoryBatch &batch,
                                               const QString &openSourceRoot,
                                               AnalysisStorageMode storageMode);

Q_SIGNALS:
    void judgingSourceDirectoryChanged();
    void pendingSourceDirectoryChanged();
    void pendingStatusesChanged();
    // What the current run reports; nothing comes of a run that was replaced, cancelled or no
    // longer followed.
    void progressed(const AnalysisProgress &progress);
    void inventoryListed(const AnalysisHelperInventoryBatch &batch);
    void finished(const AnalysisRunResult &result, const QString &sourceDirectory);
    void failed(const ErrorPtr &error);

private:
    void judged(const QString &folder, const FolderJudgement &judgement);
    void setJudgingSourceDirectory(const std::optional<QString> &folder);

    AnalysisStorageResolver m_resolver;
    SourceFolderChangeDetector m_detector;
    FolderJudging m_judgeFolder;
    std::unique_ptr<AnalysisProcessController> m_processController;
    std::optional<QString> m_judgingSourceDirectory;
    std::optional<QString> m_pendingSourceDirectory;
    FolderJudgement m_pendingStatuses;
    // Counts folder choices: a judgement that arrives after a later choice is dropped.
    quint64 m_judgementTicket = 0;
    // The analysis file the running helper will write; confines the inventory's state path.
    std::optional<QString> m_runAnalysisURL;
    // What batchReviewStateURL worked out last, and from what; forgotten when a run begins.
    struct BatchPaths
    {
        QString batchSourceRoot;
        QString openSourceRoot;
        QString declaredStateURL;
        std::optional<QString> runAnalysisURL;
        AnalysisStorageMode storageMode;
        std::optional<QString> reviewStateURL;
    };
    std::optional<BatchPaths> m_batchPaths;
};
