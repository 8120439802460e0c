#pragma once

#include "analysis/AnalysisHelperInventoryBatch.h"
#include "analysis/AnalysisModels.h"
#include "analysis/AnalysisStorage.h"
#include "analysis/TessaroAnalysisHelper.h"
#include "analysis/WorkspaceState.h"
#include "common/AnalysisStorageMode.h"
#include "storage/SourceFolderChangeDetector.h"
#include "workspace/AnalysisDocumentOpener.h"
#include "workspace/AnalysisInventoryPresentationController.h"
#include "workspace/AnalysisRunSession.h"
#include "workspace/OpenedAnalysisIndexes.h"
#include "workspace/PhotoLocations.h"
#include "workspace/PreparedAnalysis.h"
#include "workspace/ReviewCollectionGroups.h"
#include "workspace/ReviewCollectionPresentationController.h"
#include "workspace/ReviewCollectionRemoval.h"
#include "workspace/ReviewDecisionHistory.h"
#include "workspace/ReviewDecisionRecorder.h"
#include "workspace/ReviewPhotoLists.h"
#include "workspace/ReviewSelectionController.h"
#include "workspace/ReviewSelectionMemory.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QProcessEnvironment>
#include <QString>
#include <QUuid>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class FileSystemCalls;
class ObservabilityReporting;
class QFileSystemWatcher;
class PhotoExportStore;
class QTimer;
class ReviewSessionController;

// The outside world a workspace store touches besides its collaborators; tests replace each
// part, and a part left empty is the running system's.
struct ReviewWorkspaceEnvironment
{
    // Where chosen folders are judged; empty: AnalysisRunSession::judgeFolderInBackground. Tests
    // hold the judgements or let them arrive at once.
    FolderJudging judgeFolder;
    // Where an opened analysis is indexed; empty: AnalysisDocumentOpener::indexInBackground.
    // Tests hold the indexes or let them arrive at once.
    AnalysisIndexing indexAnalysis;
    // Where an analysis being opened is read and decoded; empty:
    // AnalysisDocumentOpener::loadInBackground. Tests let it finish at once or hold it.
    AnalysisLoading loadAnalysis;
    // Puts a plain text on the general clipboard (replacing what it held).
    std::function<void(const QString &text)> copyText;
    // Shows a folder in the file manager.
    std::function<void(const QString &folderPath)> revealFolder;
    // Shows a file selected in the file manager, never opening it.
    std::function<void(const QString &filePath)> showItem;
    // The run controller's clock.
    std::function<QDateTime()> now;
    // How long a photo that left a smart collection stays in it with its notice.
    std::chrono::milliseconds collectionRemovalGracePeriod{1200};
    // The file calls under the review-state writer (a failing one makes writes fail).
    std::shared_ptr<FileSystemCalls> reviewStateFileCalls;
    // Where the review-state file is read and written: a thread of the store's own, so the
    // window never waits for it; tests that follow each decision step by step write at once.
    ReviewDecisionWriteQueue::Thread reviewStateWriteThread = ReviewDecisionWriteQueue::Thread::own;
    // Where the selection is remembered; the process's shared one when empty.
    std::shared_ptr<ReviewSelectionMemory> selectionMemory;
    // Where the launch file is named ("TESSARO_ANALYSIS_JSON").
    QProcessEnvironment processEnvironment = QProcessEnvironment::systemEnvironment();
};

// The observable store of one main window: what the window shows of an analysis, where the open
// session lives, the selection, the decision history and the smart-collection removals. It runs
// the helper through its run session, opens analysis files through its opener, shows what both
// report, and writes every decision to the review-state file before memory changes. Main thread
// only.
//
// Every stored field has its own change signal, emitted only when the new value differs; the
// selection, the history, the inventory presentation and the collection removals are changed in
// place and signal on every such change. Derived values (allPhotos, currentGroup, ...) change
// when the fields behind them do.
class ReviewWorkspaceStore final : public QObject
{
    Q_OBJECT

public:
    using Environment = ReviewWorkspaceEnvironment;

    ReviewWorkspaceStore(std::shared_ptr<TessaroAnalysisHelper> analysisHelper,
                         AnalysisStorageResolver analysisStorageResolver,
                         SourceFolderChangeDetector sourceFolderChangeDetector,
                         ReviewSessionController &sessionController,
                         PhotoExportStore &photoExportStore, ObservabilityReporting &observability,
                         bool defersInitialAnalysisLoad = true, Environment environment = {},
                         QObject *parent = nullptr);
    ~ReviewWorkspaceStore() override;

    // Stored fields.
    const WorkspaceState &state() const { return m_state; }
    const WorkspaceSummary &summary() const { return m_summary; }
    const std::optional<ScanDiagnostics> &scanDiagnostics() const { return m_scanDiagnostics; }
    const QList<AnalysisGroup> &groups() const { return m_lists.groups(); }
    const QList<AnalysisPhoto> &ungrouped() const { return m_lists.ungrouped(); }
    const QList<AnalysisGroup> &sidebarGroups() const { return m_lists.sidebarGroups(); }
    const QString &sourceLabel() const { return m_sourceLabel; }
    const std::optional<QString> &reviewStateURL() const { return m_reviewStateURL; }
    const std::optional<QString> &sourceRoot() const { return m_sourceRoot; }
    const std::optional<QString> &analysisURL() const { return m_analysisURL; }
    const std::optional<AnalysisCompletion> &analysisCompletion() const
    {
        return m_analysisCompletion;
    }
    const std::optional<AnalysisReviewStartPrompt> &analysisReviewStartPrompt() const
    {
        return m_analysisReviewStartPrompt;
    }
    const std::optional<QString> &pendingAnalysisSourceDirectory() const
    {
        return m_runSession.pendingSourceDirectory();
    }
    const QMap<AnalysisStorageMode, ExistingAnalysisStatus> &pendingAnalysisStatuses() const
    {
        return m_runSession.pendingStatuses();
    }
    // The folder chosen last while its storage modes are still being judged; the window shows
    // its preparing state meanwhile, and the storage choice once the judgement is in.
    const std::optional<QString> &judgingAnalysisSourceDirectory() const
    {
        return m_runSession.judgingSourceDirectory();
    }
    // The storage choice sheet writes both when it is dismissed.
    void setPendingAnalysisSourceDirectory(const std::optional<QString> &folder);
    void setPendingAnalysisStatuses(const QMap<AnalysisStorageMode, ExistingAnalysisStatus> &map);

    PhotoExportStore &photoExportStore() const { return m_photoExportStore; }
    ReviewSessionController &sessionController() const { return m_sessionController; }
    const AnalysisStorageResolver &analysisStorageResolver() const
    {
        return m_runSession.analysisStorageResolver();
    }

    // Projections of the selection, the removals and the history.
    const std::optional<QString> &selectedGroupID() const { return m_selection.selectedGroupID; }
    const std::optional<QString> &selectedPhotoID() const { return m_selection.selectedPhotoID; }
    const std::optional<ReviewNavigationNotice> &navigationNotice() const
    {
        return m_selection.navigationNotice;
    }
    const std::optional<ReviewCollectionRemoval> &collectionRemovalNotice() const
    {
        return m_collectionPresentation.notice;
    }
    const QHash<ReviewCollectionRemovalKey, ReviewCollectionRemoval> &
    pendingCollectionRemovals() const
    {
        return m_collectionPresentation.pendingRemovals;
    }
    QString undoDecisionTitle() const { return m_decisionHistory.undoTitle(); }
    QString redoDecisionTitle() const { return m_decisionHistory.redoTitle(); }
    const ReviewDecisionHistory &decisionHistory() const { return m_decisionHistory; }
    const AnalysisInventoryPresentationController &analysisPresentation() const
    {
        return m_analysisPresentation;
    }

    // Derived values.
    const QList<AnalysisPhoto> &allPhotos() const { return m_lists.allPhotos(); }
    const QList<AnalysisGroup> &smartCollectionGroups() const
    {
        return m_lists.smartCollectionGroups();
    }
    // smartCollectionGroups() followed by sidebarGroups(): the groups selection runs over.
    const QList<AnalysisGroup> &reviewGroups() const { return m_lists.reviewGroups(); }
    std::optional<AnalysisGroup> currentGroup() const;
    std::optional<AnalysisPhoto> currentPhoto() const;
    bool canReviewCurrentPhoto() const;
    bool canNavigateCurrentPhoto() const;
    bool canUndoDecision() const;
    bool canRedoDecision() const;
    QList<AnalysisPhoto> exportablePhotos() const;
    qint64 ratedPhotosCount() const;
    bool canRetryLastAnalysis() const;

    // Loading. The file is read and decoded off the main thread (a large session takes a
    // while); the store shows it, or its failure, when that is done, and then `loaded` runs with
    // the photo that was on screen just before. A later load, a new run or a cancel drops a load
    // still under way.
    using AnalysisLoaded = std::function<void(const std::optional<QString> &photoOnScreen)>;
    void loadAnalysisDocument(const QString &analysisURL, bool remember,
                              bool preservePhotoExportState, bool rememberSelection,
                              AnalysisLoaded loaded = {});
    bool isLoadingAnalysis() const { return m_opener.isLoading(); }
    // While a loaded analysis is put in place (and its `loaded` runs): the field signals
    // meanwhile are parts of one change, which loadedAnalysisShown() ends.
    bool isShowingLoadedAnalysis() const { return m_opener.isShowing(); }
    // Opens the launch file once, after one turn of the event loop; `finished` runs afterwards
    // (at once when there is nothing to open).
    void loadDeferredInitialAnalysisIfNeeded(std::function<void()> finished = {});
    const std::optional<QString> &deferredInitialAnalysisURL() const
    {
        return m_opener.launchAnalysisURL();
    }

    // Analysis flow.
    void prepareAnalysis(const QString &folder);
    void openPendingAnalysis(AnalysisStorageMode storageMode, bool rememberAsDefault);
    void startPendingAnalysis(AnalysisStorageMode storageMode, bool rememberAsDefault);
    void startAnalysis(const QString &folder, AnalysisStorageMode storageMode);
    void beginAnalysisSession(const QString &folder);
    void applyAnalysisInventory(const AnalysisHelperInventoryBatch &batch);
    // While an inventory batch is merged: the field signals meanwhile are parts of one change,
    // which inventoryBatchApplied() ends.
    bool isApplyingInventory() const { return m_applyingInventory; }
    void cancelAnalysis();
    void retryLastAnalysis();
    void startReviewFromFirstGroup();
    void continueReviewFromCurrentGroup();

    // Decisions, collections and export.
    void setRating(std::optional<qint64> rating);
    void togglePick();
    void undoLastDecision();
    // Decisions accepted and not all on disk yet (ReviewDecisionRecorder::isSaving).
    bool isSavingDecisions() const { return m_decisionRecorder.isSaving(); }
    // Blocks until every accepted decision is on disk (or refused).
    void finishSavingDecisions() { m_decisionRecorder.finishWrites(); }
    void redoLastDecision();
    void undoCollectionRemoval(const ReviewCollectionRemoval &removal);
    void dismissCollectionRemovalNotice(const QUuid &id);
    void copyExportablePhotosToDestination();

    // Navigation.
    void selectGroup(const std::optional<QString> &groupID);
    void selectPhoto(const std::optional<QString> &photoID);
    void selectNextPhoto();
    void selectPreviousPhoto();
    void selectNextGroup();
    void selectPreviousGroup();
    void dismissNavigationNotice();

    // Lifecycle services.
    void transitionToRecoverableFailure(const AnalysisFailure &failure);
    void refreshLocalizedState();
    void revealSourceFolder();
    void copyFailureDiagnostics();
    void rememberCurrentSessionSelection();

Q_SIGNALS:
    void stateChanged();
    void summaryChanged();
    void scanDiagnosticsChanged();
    void groupsChanged();
    void ungroupedChanged();
    void sidebarGroupsChanged();
    void sourceLabelChanged();
    void reviewStateURLChanged();
    void sourceRootChanged();
    void analysisURLChanged();
    void analysisCompletionChanged();
    void analysisReviewStartPromptChanged();
    void pendingAnalysisSourceDirectoryChanged();
    void pendingAnalysisStatusesChanged();
    void judgingAnalysisSourceDirectoryChanged();
    // isLoadingAnalysis() changed.
    void loadingAnalysisChanged();
    // In-place changes: emitted on every change, even one that leaves the value as it was.
    void selectionChanged();
    void decisionHistoryChanged();
    void savingDecisionsChanged();
    // See ReviewDecisionRecorder::saveReported.
    void decisionSaveReported(bool begins);
    void collectionPresentationChanged();
    void analysisPresentationChanged();
    // An inventory batch is about to be merged, and has been (whether or not it changed
    // anything).
    void inventoryBatchStarted();
    void inventoryBatchApplied();
    // A loaded analysis (or its failure) has been put in place.
    void loadedAnalysisShown();

private:
    // Field setters: store, and signal only on a real change.
    void setState(const WorkspaceState &state);
    void setSummary(const WorkspaceSummary &summary);
    void setScanDiagnostics(const std::optional<ScanDiagnostics> &diagnostics);
    void setGroups(QList<AnalysisGroup> groups);
    void setUngrouped(QList<AnalysisPhoto> ungrouped);
    void setSidebarGroups(QList<AnalysisGroup> groups);
    void setSourceLabel(const QString &label);
    void setReviewStateURL(const std::optional<QString> &url);
    void setSourceRoot(const std::optional<QString> &root);
    void setAnalysisURL(const std::optional<QString> &url);
    void setAnalysisCompletion(const std::optional<AnalysisCompletion> &completion);
    void setAnalysisReviewStartPrompt(const std::optional<AnalysisReviewStartPrompt> &prompt);

    // In-place changes of the four private values (each notifies).
    void changeSelection(const std::function<void(ReviewSelectionController &)> &change);
    void changeDecisionHistory(const std::function<void(ReviewDecisionHistory &)> &change);
    void changeCollectionPresentation(
        const std::function<void(ReviewCollectionPresentationController &)> &change);
    // A change that concerns one photo's removal: its collection membership is updated in place.
    void changeCollectionPresentation(
        const QString &photoID,
        const std::function<void(ReviewCollectionPresentationController &)> &change);
    void changeAnalysisPresentation(
        const std::function<void(AnalysisInventoryPresentationController &)> &change);
    // The presentation's part of the start of a run. A run that keeps the open groups or the
    // provisional photos keeps the review's photos, and what is derived from them with it.
    AnalysisInventorySessionDisposition
    beginPresentationSession(bool isSameSource, bool hasExistingGroups,
                             const QList<SkippedImageSample> &existingRawPreviewSamples);
    void invalidateDerivedPhotos();
    // Lets go of the sidebar's share of the stored lists before they change in place.
    void releaseDerivedShares();
    // The RAW preview samples of the finished scan, which the sidebar lists as a placeholder.
    QList<SkippedImageSample> finalizedRawPreviewSamples() const;
    // The sidebar group at the index holds the photo: see ReviewPhotoLists::sidebarGroupHolds.
    bool sidebarGroupHolds(qsizetype index, const AnalysisGroup &group, const QString &photoID,
                           std::optional<QList<PhotoLocations::Location>> &places) const
    {
        return m_lists.sidebarGroupHolds(index, group, photoID, places);
    }
    // The summary after the picked and rated counts moved by the given amounts.
    WorkspaceSummary summaryWithCountChange(std::pair<qint64, qint64> change) const;
    // One inventory batch merged into the stored lists in place; signals as each list changed.
    AnalysisInventoryMerge mergeInventory(const AnalysisHelperInventoryBatch &batch,
                                          std::pair<qint64, qint64> &countChange);

    // Loading.
    void showLoadedAnalysis(const QString &analysisURL, const Result<PreparedAnalysis> &loaded,
                            bool remember, bool preservePhotoExportState, bool rememberSelection);
    // Puts the lists in place; the derived lists prepared with them are taken over, not
    // built again.
    void load(const PreparedAnalysis &analysis, const std::optional<QString> &analysisURL,
              bool restoreSelection, bool preservePhotoExportState, bool rememberSelection);
    // Has the loaded lists indexed off the main thread; indexes that arrive after the lists
    // gained, lost or moved a photo are dropped.
    void indexLoadedLists();
    void restoreSessionSelection(const QString &analysisURL);

    // Lifecycle helpers.
    void rebuildSidebarGroups();
    void resetCollectionPresentation();

    // Analysis runs: what the run session reports, shown in the workspace.
    void showRunProgress(const AnalysisProgress &progress);
    // One batch of the open folder merged into the lists, its review-state file adopted.
    void mergeInventoryBatch(const AnalysisHelperInventoryBatch &batch,
                             const QString &reviewStateURL);
    // The counts a batch leaves, from the stored summary and what the batch changed.
    WorkspaceSummary provisionalSummary(qint64 total, std::pair<qint64, qint64> countChange) const;
    // The finished analysis is opened, then shown with its completion and the question whether
    // to stay with the photo that was on screen.
    void openCompletedAnalysis(const AnalysisRunResult &result, const QString &sourceDirectory);
    void showCompletedAnalysis(const AnalysisRunResult &result, const QString &sourceDirectory,
                               const std::optional<QString> &notedPhotoID);
    static QString noSessionLabel();
    // The name of a folder path, also when it ends with a separator.
    static QString folderName(const QString &path);

    // Decisions: the recorder writes them, and the workspace takes each one the file accepted.
    void connectDecisionRecorder();
    // The photo on screen when a decision can be made on it, and the smart collection on
    // screen.
    const AnalysisPhoto *photoToDecide(std::optional<ReviewCollectionKind> &collection) const;
    void adoptDecision(const AnalysisPhoto &updated);
    // The session's file as another window or process left it: each photo shows the decision
    // the file holds, except one with a save of this window under way (that save brings the
    // file's decision back with it).
    void adoptFileDecisions(const QHash<QString, ReviewDecision> &decisions);
    // Follows the session folder's changes, so that the file's replacement by another window
    // or process is read again.
    void watchReviewState();
    // Whether the sidebar changed, and the change of the picked and rated counts.
    std::pair<bool, std::pair<qint64, qint64>> replacePhotoInWorkspace(const AnalysisPhoto &photo);
    const AnalysisPhoto *photoInWorkspace(const QString &path) const;
    void scheduleCollectionRemoval(const ReviewCollectionRemoval &removal);
    void collectionRemovalGracePeriodElapsed(const ReviewCollectionRemoval &removal);
    void commitCollectionRemoval(const ReviewCollectionRemoval &removal);
    void cancelCollectionRemoval(const ReviewCollectionRemoval &removal);
    void cancelCollectionRemoval(ReviewCollectionKind collection, const QString &photoID);
    void cancelSatisfiedCollectionRemovals(const AnalysisPhoto &photo);
    void commitPendingRemovalWhenLeaving(const std::optional<QString> &groupID,
                                         const std::optional<QString> &photoID);

    // Navigation.
    void movePhoto(ReviewMoveDirection direction);
    // After a selection command: commits a removal the selection left, and notes the
    // collection it opened.
    void completeSelectionChange(const ReviewSelectionController::Mark &from);

    // Stored fields.
    WorkspaceState m_state = WorkspaceState::empty();
    WorkspaceSummary m_summary;
    std::optional<ScanDiagnostics> m_scanDiagnostics;
    QString m_sourceLabel;
    std::optional<QString> m_reviewStateURL;
    std::optional<QString> m_sourceRoot;
    std::optional<QString> m_analysisURL;
    std::optional<AnalysisCompletion> m_analysisCompletion;
    std::optional<AnalysisReviewStartPrompt> m_analysisReviewStartPrompt;

    PhotoExportStore &m_photoExportStore;
    ReviewSessionController &m_sessionController;
    ObservabilityReporting &m_observability;
    Environment m_environment;
    AnalysisRunSession m_runSession;
    AnalysisDocumentOpener m_opener;
    // What the decision recorder reads of the store.
    class DecisionWorkspace final : public ReviewDecisionRecorder::Workspace
    {
    public:
        explicit DecisionWorkspace(const ReviewWorkspaceStore &store) : m_store(store) {}
        const QList<AnalysisPhoto> &reviewPhotos() const override;
        const AnalysisPhoto *reviewPhoto(const QString &path) const override;
        const std::optional<QString> &reviewStateURL() const override;
        const std::optional<QString> &sourceRoot() const override;
        const ReviewDecisionHistory &decisionHistory() const override;

    private:
        const ReviewWorkspaceStore &m_store;
    };
    DecisionWorkspace m_decisionWorkspace{*this};
    ReviewDecisionRecorder m_decisionRecorder;
    // The session folder, watched: a save replaces the file by a rename there.
    QFileSystemWatcher *m_reviewStateWatcher = nullptr;

    ReviewSelectionController m_selection;
    ReviewDecisionHistory m_decisionHistory;
    ReviewCollectionPresentationController m_collectionPresentation;
    AnalysisInventoryPresentationController m_analysisPresentation;
    bool m_applyingInventory = false;

    // The photo lists and what is derived from them.
    ReviewPhotoLists m_lists{m_analysisPresentation, m_collectionPresentation};
};
