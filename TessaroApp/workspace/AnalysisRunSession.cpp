#include "workspace/AnalysisRunSession.h"

#include "analysis/AnalysisFailureCatalogue.h"
#include "analysis/ReviewStateLocation.h"
#include "common/TessaroLocalization.h"
#include "export/PhotoExportStore.h"
#include "platform/FilePaths.h"
#include "workspace/ReviewSessionController.h"
#include "workspace/ReviewWorkspaceStore.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

namespace {

// Two folder paths name the same folder when they agree once standardized and with symbolic
// links resolved.
QString resolvedFolder(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? FilePaths::standardized(QDir::cleanPath(path)) : canonical;
}

bool sameFolder(const QString &a, const QString &b)
{
    return resolvedFolder(a) == resolvedFolder(b);
}

} // namespace

AnalysisRunSession::AnalysisRunSession(ReviewWorkspaceStore &store,
                                       std::shared_ptr<TessaroAnalysisHelper> analysisHelper,
                                       AnalysisStorageResolver analysisStorageResolver,
                                       SourceFolderChangeDetector sourceFolderChangeDetector,
                                       ObservabilityReporting &observability,
                                       std::function<QDateTime()> now)
    : m_store(store), m_resolver(std::move(analysisStorageResolver)),
      m_detector(std::move(sourceFolderChangeDetector)),
      m_processController(std::make_unique<AnalysisProcessController>(
          std::move(analysisHelper), observability, std::move(now)))
{}

void AnalysisRunSession::stopFollowing()
{
    m_processController->stopFollowing();
    m_runAnalysisURL.reset();
    m_batchPaths.reset();
}

void AnalysisRunSession::prepare(const QString &folder)
{
    const quint64 ticket = ++m_judgementTicket;
    m_store.setJudgingAnalysisSourceDirectory(folder);
    // The judgement works on its own copies: the walk and the decodes may run on any thread.
    const QPointer<ReviewWorkspaceStore> store(&m_store);
    m_store.m_environment.judgeFolder(
        [detector = m_detector, resolver = m_resolver, folder] {
            return detector.existingAnalysisStatuses(resolver, folder);
        },
        [store, this, ticket, folder](const FolderJudgement &judgement) {
            // The session lives as long as its store.
            if (store && ticket == m_judgementTicket)
                judged(folder, judgement);
        });
}

void AnalysisRunSession::judged(const QString &folder, const FolderJudgement &judgement)
{
    // The statuses go first: the window opens the storage choice as soon as a folder is pending,
    // and a judgement from the background arrives outside any grouped change of the window.
    m_store.setPendingAnalysisStatuses(judgement);
    m_store.setJudgingAnalysisSourceDirectory(std::nullopt);
    m_store.setPendingAnalysisSourceDirectory(folder);
}

void AnalysisRunSession::openPending(AnalysisStorageMode storageMode, bool rememberAsDefault)
{
    if (!m_store.m_pendingAnalysisSourceDirectory)
        return;
    const QString folder = *m_store.m_pendingAnalysisSourceDirectory;
    const std::optional<QString> existing = m_resolver.existingAnalysisURL(folder, storageMode);
    if (!existing) {
        startPending(storageMode, rememberAsDefault);
        return;
    }
    m_store.m_sessionController.rememberStorageChoice(folder, storageMode, rememberAsDefault);
    m_store.setPendingAnalysisSourceDirectory(std::nullopt);
    m_store.setPendingAnalysisStatuses({});
    m_store.loadAnalysisDocument(*existing, true, false, true);
}

void AnalysisRunSession::startPending(AnalysisStorageMode storageMode, bool rememberAsDefault)
{
    if (!m_store.m_pendingAnalysisSourceDirectory)
        return;
    const QString folder = *m_store.m_pendingAnalysisSourceDirectory;
    m_store.m_sessionController.rememberStorageChoice(folder, storageMode, rememberAsDefault);
    m_store.setPendingAnalysisSourceDirectory(std::nullopt);
    m_store.setPendingAnalysisStatuses({});
    start(folder, storageMode);
}

void AnalysisRunSession::start(const QString &folder, AnalysisStorageMode storageMode)
{
    // An analysis still being opened is not shown over the new run.
    m_store.dropPendingLoad();
    m_store.m_sessionController.setLastSourceDirectory(folder);
    m_store.m_sessionController.setStorageMode(storageMode);
    beginSession(folder);
    const AnalysisStorageLocations locations = m_resolver.locations(folder, storageMode);
    m_store.m_sessionController.holdSession(locations.outputDirectory);
    m_runAnalysisURL =
        FilePaths::appending(locations.outputDirectory, QStringLiteral("analysis.json"));
    m_store.setReviewStateURL(
        FilePaths::appending(locations.outputDirectory, QStringLiteral("review-state.json")));
    m_store.m_photoExportStore.configure(folder, m_store.m_reviewStateURL, false);
    // The session lives as long as its store, so a live store means a live session.
    const QPointer<ReviewWorkspaceStore> store(&m_store);
    m_processController->start(
        folder, storageMode,
        [store, this](const AnalysisProgress &progress) {
            if (store)
                handleProgress(progress);
        },
        [store, this](const AnalysisHelperInventoryBatch &batch) {
            if (store)
                applyInventory(batch);
        },
        [store, this, folder](const AnalysisRunResult &result) {
            if (store)
                complete(result, folder);
        },
        [store, this](const ErrorPtr &error) {
            if (store)
                handleFailure(error);
        });
}

void AnalysisRunSession::handleProgress(const AnalysisProgress &progress)
{
    if (m_store.m_state.isAnalyzing())
        m_store.setState(WorkspaceState::analyzing(progress));
}

void AnalysisRunSession::handleFailure(const ErrorPtr &error)
{
    m_store.transitionToRecoverableFailure(AnalysisFailures::analysis(error));
}

void AnalysisRunSession::beginSession(const QString &folder)
{
    ReviewWorkspaceStore &store = m_store;
    m_batchPaths.reset();
    // Compared before sourceRoot changes.
    const bool isSameSource = store.m_sourceRoot && sameFolder(*store.m_sourceRoot, folder);
    const QList<SkippedImageSample> rawSamples = store.m_scanDiagnostics
                                                     ? store.m_scanDiagnostics->rawPreviewSamples
                                                     : QList<SkippedImageSample>();
    const bool hasExistingGroups = !store.sidebarGroups().isEmpty();
    const AnalysisInventorySessionDisposition disposition =
        store.beginPresentationSession(isSameSource, hasExistingGroups, rawSamples);
    store.changeDecisionHistory([](ReviewDecisionHistory &history) { history.clear(); });
    if (disposition == AnalysisInventorySessionDisposition::startFresh) {
        store.setSummary({});
        store.setScanDiagnostics(std::nullopt);
        store.setGroups({});
        store.setUngrouped({});
        store.setSidebarGroups({});
        store.resetCollectionPresentation();
        store.setReviewStateURL(std::nullopt);
        store.setAnalysisURL(std::nullopt);
        store.changeSelection([](ReviewSelectionController &selection) { selection = {}; });
        store.m_photoExportStore.reset();
    }
    store.setSourceRoot(folder);
    store.setAnalysisCompletion(std::nullopt);
    store.setAnalysisReviewStartPrompt(std::nullopt);
    store.setSourceLabel(ReviewWorkspaceStore::folderName(folder));
    AnalysisProgress starting;
    starting.stage = AnalysisStage::scanning;
    starting.completed = 0;
    starting.total = 1;
    starting.isDeterminate = true;
    starting.message = TessaroLocalization::format(QStringLiteral("Starting analysis for %@"),
                                                   {ReviewWorkspaceStore::folderName(folder)});
    store.setState(WorkspaceState::analyzing(starting));
}

void AnalysisRunSession::applyInventory(const AnalysisHelperInventoryBatch &batch)
{
    ReviewWorkspaceStore &store = m_store;
    Q_EMIT store.inventoryBatchStarted();
    store.m_applyingInventory = true;
    mergeInventory(batch);
    store.m_applyingInventory = false;
    Q_EMIT store.inventoryBatchApplied();
}

void AnalysisRunSession::mergeInventory(const AnalysisHelperInventoryBatch &batch)
{
    ReviewWorkspaceStore &store = m_store;
    const std::optional<QString> batchStateURL = batchReviewStateURL(batch);
    if (!batchStateURL)
        return;
    const QString &reviewStateURL = *batchStateURL;
    const std::optional<QString> notedPhotoID = store.m_selection.selectedPhotoID;
    if (store.m_reviewStateURL != reviewStateURL) {
        store.setReviewStateURL(reviewStateURL);
        store.m_photoExportStore.configure(batch.sourceRoot, reviewStateURL, false);
    }
    // A batch into a loaded analysis starts the provisional view: everything is built anew.
    // Later batches change the lists in place, at the cost of the batch.
    const bool startsProvisionalView =
        store.m_analysisPresentation.mode() == AnalysisInventoryPresentationController::Mode::none;
    std::pair<qint64, qint64> countChange{0, 0};
    bool sidebarChanged = false;
    if (startsProvisionalView) {
        AnalysisInventoryWorkspaceUpdate update;
        store.changeAnalysisPresentation(
            [&](AnalysisInventoryPresentationController &presentation) {
                update = presentation.apply(batch.photos, batch.rawPreviewSamples, store.groups(),
                                            store.ungrouped());
            });
        store.setGroups(std::move(update.groups));
        store.setUngrouped(std::move(update.ungrouped));
    } else {
        sidebarChanged = store.mergeInventory(batch, countChange).changesSidebar();
    }
    // Provisional diagnostics while the folder is listed.
    ScanDiagnostics diagnostics;
    diagnostics.supportedCount = batch.total;
    diagnostics.rawPreviewSamples = store.m_analysisPresentation.provisionalRawPreviewSamples();
    diagnostics.skippedTotalCount = diagnostics.rawPreviewSamples.size();
    diagnostics.skippedRawCount = diagnostics.rawPreviewSamples.size();
    store.setScanDiagnostics(diagnostics);
    if (startsProvisionalView) {
        store.rebuildSidebarGroups();
        store.setSummary(
            store.m_analysisPresentation.summary(batch.total, store.groups(), store.ungrouped()));
    } else {
        if (sidebarChanged)
            Q_EMIT store.sidebarGroupsChanged();
        store.setSummary(provisionalSummary(batch.total, countChange));
    }
    // Keep the photo on screen, else start at the first provisional photo.
    store.changeSelection([&](ReviewSelectionController &selection) {
        std::optional<QList<PhotoLocations::Location>> places;
        const auto holds = [&store, &places](qsizetype index, const AnalysisGroup &group,
                                             const QString &photoID) {
            return store.sidebarGroupHolds(index, group, photoID, places);
        };
        if (notedPhotoID && selection.selectPhoto(*notedPhotoID, store.sidebarGroups(), holds))
            return;
        selection.reset(store.sidebarGroups());
    });
}

std::optional<QString>
AnalysisRunSession::batchReviewStateURL(const AnalysisHelperInventoryBatch &batch)
{
    const ReviewWorkspaceStore &store = m_store;
    if (!store.m_sourceRoot)
        return std::nullopt;
    const AnalysisStorageMode storageMode = store.m_sessionController.storageMode();
    if (m_batchPaths && m_batchPaths->batchSourceRoot == batch.sourceRoot &&
        m_batchPaths->openSourceRoot == *store.m_sourceRoot &&
        m_batchPaths->declaredStateURL == batch.stateURL &&
        m_batchPaths->runAnalysisURL == m_runAnalysisURL &&
        m_batchPaths->storageMode == storageMode)
        return m_batchPaths->reviewStateURL;
    BatchPaths paths{batch.sourceRoot, *store.m_sourceRoot, batch.stateURL,
                     m_runAnalysisURL, storageMode,         std::nullopt};
    // Only batches of the open folder, in any state.
    if (sameFolder(batch.sourceRoot, *store.m_sourceRoot)) {
        // The helper's state path is trusted only inside the session folder of the run.
        const QString anchor = m_runAnalysisURL.value_or(FilePaths::appending(
            m_resolver.locations(batch.sourceRoot, storageMode).outputDirectory,
            QStringLiteral("analysis.json")));
        paths.reviewStateURL = ReviewStateLocation::confined(batch.stateURL, anchor);
    }
    m_batchPaths = std::move(paths);
    return m_batchPaths->reviewStateURL;
}

WorkspaceSummary AnalysisRunSession::provisionalSummary(qint64 total,
                                                        std::pair<qint64, qint64> countChange) const
{
    const ReviewWorkspaceStore &store = m_store;
    WorkspaceSummary summary = store.summaryWithCountChange(countChange);
    summary.totalPhotos = std::max<qint64>(total, store.allPhotos().size());
    summary.groupedCount = 0;
    summary.ungroupedCount = 0;
    if (store.m_analysisPresentation.mode() ==
        AnalysisInventoryPresentationController::Mode::existingGroups) {
        for (const AnalysisGroup &group : store.groups())
            summary.groupedCount += group.photos.size();
        summary.ungroupedCount = store.ungrouped().size();
    }
    return summary;
}

void AnalysisRunSession::complete(const AnalysisRunResult &result, const QString &sourceDirectory)
{
    // The analysis is read and decoded off the main thread; the run's state shows meanwhile.
    // The session lives as long as its store, which drops the continuation with its load.
    m_store.loadAnalysisDocument(
        result.analysisURL, true, true, false,
        [this, result, sourceDirectory](const std::optional<QString> &photoOnScreen) {
            showCompleted(result, sourceDirectory, photoOnScreen);
        });
}

void AnalysisRunSession::showCompleted(const AnalysisRunResult &result,
                                       const QString &sourceDirectory,
                                       const std::optional<QString> &notedPhotoID)
{
    ReviewWorkspaceStore &store = m_store;
    if (store.m_state.kind() != WorkspaceState::Kind::ready)
        return;
    // Ask whether to stay with the photo on screen.
    bool asked = false;
    if (notedPhotoID) {
        bool found = false;
        store.changeSelection([&](ReviewSelectionController &selection) {
            found = selection.selectPhoto(*notedPhotoID, store.sidebarGroups());
        });
        const AnalysisGroup *group =
            found ? store.m_selection.currentGroup(store.reviewGroups()) : nullptr;
        if (group) {
            store.setAnalysisReviewStartPrompt(
                AnalysisReviewStartPrompt{*notedPhotoID, group->id, group->displayName()});
            asked = true;
        }
    }
    if (!asked) {
        store.changeSelection([&store](ReviewSelectionController &selection) {
            selection.reset(store.sidebarGroups());
        });
        store.rememberCurrentSessionSelection();
    }
    store.setAnalysisCompletion(AnalysisCompletion{sourceDirectory, result.outputDirectory,
                                                   result.analysisURL, store.m_summary});
}

void AnalysisRunSession::cancel()
{
    m_store.dropPendingLoad();
    m_processController->cancel();
    if (m_store.canReviewCurrentPhoto()) {
        m_store.setState(WorkspaceState::interrupted(AnalysisFailure::cancelled()));
        return;
    }
    m_store.setState(WorkspaceState::empty());
    m_store.setSourceLabel(ReviewWorkspaceStore::noSessionLabel());
}

void AnalysisRunSession::retry()
{
    const std::optional<QString> folder =
        m_store.m_analysisCompletion
            ? std::optional<QString>(m_store.m_analysisCompletion->sourceDirectory)
            : m_store.m_sessionController.lastSourceDirectory();
    if (!folder)
        return;
    start(*folder, m_store.m_sessionController.storageMode());
}
