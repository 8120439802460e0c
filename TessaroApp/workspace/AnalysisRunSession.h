#pragma once

#include "analysis/AnalysisHelperInventoryBatch.h"
#include "analysis/AnalysisStorage.h"
#include "analysis/TessaroAnalysisHelper.h"
#include "common/AnalysisStorageMode.h"
#include "storage/SourceFolderChangeDetector.h"
#include "workspace/AnalysisProcessController.h"

#include <QDateTime>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class ObservabilityReporting;
class ReviewWorkspaceStore;
using FolderJudgement = QMap<AnalysisStorageMode, ExistingAnalysisStatus>;

// The analysis runs of one workspace: the storage choice for a dropped folder,
// opening an existing analysis or starting the helper through the run
// controller it owns, the photos the helper lists while it runs, the finished
// analysis, cancelling and retrying. Part of the workspace store, whose fields
// it changes through the store's own setters; main thread only.
class AnalysisRunSession final
{
public:
    AnalysisRunSession(ReviewWorkspaceStore &store,
                       std::shared_ptr<TessaroAnalysisHelper> analysisHelper,
                       AnalysisStorageResolver analysisStorageResolver,
                       SourceFolderChangeDetector sourceFolderChangeDetector,
                       ObservabilityReporting &observability, std::function<QDateTime()> now);

    const AnalysisStorageResolver &analysisStorageResolver() const { return m_resolver; }

    void prepare(const QString &folder);
    void openPending(AnalysisStorageMode storageMode, bool rememberAsDefault);
    void startPending(AnalysisStorageMode storageMode, bool rememberAsDefault);
    void start(const QString &folder, AnalysisStorageMode storageMode);
    void beginSession(const QString &folder);
    void applyInventory(const AnalysisHelperInventoryBatch &batch);
    void cancel();
    void retry();
    // Forgets the active run without cancelling it: its later events are dropped.
    void stopFollowing();

private:
    void complete(const AnalysisRunResult &result, const QString &sourceDirectory);
    // The finished analysis is shown: the completion, and the question whether to stay with
    // the photo that was on screen.
    void showCompleted(const AnalysisRunResult &result, const QString &sourceDirectory,
                       const std::optional<QString> &notedPhotoID);
    // applyInventory's work, inside the store's grouped change.
    void mergeInventory(const AnalysisHelperInventoryBatch &batch);
    void handleProgress(const AnalysisProgress &progress);
    void handleFailure(const ErrorPtr &error);
    void judged(const QString &folder, const FolderJudgement &judgement);
    // The counts a batch leaves, from the stored summary and what the batch changed.
    WorkspaceSummary provisionalSummary(qint64 total, std::pair<qint64, qint64> countChange) const;
    // Whether a batch of `batch`'s folder belongs to the open one, and the review-state file
    // it names, kept inside the run's session folder; none when the batch is of another
    // folder. Both look at the disk, so they are worked out once per run and paths.
    std::optional<QString> batchReviewStateURL(const AnalysisHelperInventoryBatch &batch);

    ReviewWorkspaceStore &m_store;
    AnalysisStorageResolver m_resolver;
    SourceFolderChangeDetector m_detector;
    std::unique_ptr<AnalysisProcessController> m_processController;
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
    // Counts folder choices: a judgement that arrives after a later choice is dropped.
    quint64 m_judgementTicket = 0;
};
