#include "workspace/ReviewWorkspaceStore.h"

#include "analysis/AnalysisDocumentLoader.h"
#include "analysis/AnalysisFailureCatalogue.h"
#include "analysis/ReviewStateLocation.h"
#include "common/AppSettings.h"
#include "common/TessaroLocalization.h"
#include "diagnostics/ObservabilityReporting.h"
#include "export/PhotoExportMatching.h"
#include "export/PhotoExportStore.h"
#include "platform/DurableFileWriter.h"
#include "platform/FileManager.h"
#include "platform/FilePaths.h"
#include "workspace/ReviewSessionController.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTimer>
#include <QUrl>

namespace {

ReviewWorkspaceStore::Environment withDefaults(ReviewWorkspaceStore::Environment environment)
{
    if (!environment.copyText) {
        environment.copyText = [](const QString &text) {
            if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
                return;
            QClipboard *clipboard = QGuiApplication::clipboard();
            clipboard->clear();
            clipboard->setText(text);
        };
    }
    if (!environment.revealFolder) {
        environment.revealFolder = [](const QString &folderPath) {
            QDesktopServices::openUrl(QUrl::fromLocalFile(folderPath));
        };
    }
    if (!environment.showItem)
        environment.showItem = &FileManager::showItem;
    if (!environment.now)
        environment.now = &QDateTime::currentDateTimeUtc;
    if (!environment.reviewStateFileCalls)
        environment.reviewStateFileCalls = FileSystemCalls::system();
    return environment;
}

QString noSessionLabel()
{
    return TessaroLocalization::string(QStringLiteral("No session"));
}

// The name of a folder path, also when it ends with a separator.
QString folderName(const QString &path)
{
    return QFileInfo(QDir::cleanPath(path)).fileName();
}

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

// What a command compares against and records as the previous decision: the rating and the
// pick, never the loaded reject and delete flags.
ReviewDecision currentChoice(const AnalysisPhoto &photo)
{
    ReviewDecision choice;
    if (photo.decision) {
        choice.rating = photo.decision->rating;
        choice.pick = photo.decision->pick;
    }
    return choice;
}

bool hasRating(const std::optional<ReviewDecision> &decision)
{
    return decision && decision->rating && *decision->rating > 0;
}

bool isReviewable(const WorkspaceState &state)
{
    switch (state.kind()) {
    case WorkspaceState::Kind::analyzing:
    case WorkspaceState::Kind::interrupted:
    case WorkspaceState::Kind::ready:
        return true;
    case WorkspaceState::Kind::failed:
    case WorkspaceState::Kind::empty:
        return false;
    }
    return false;
}

const AnalysisPhoto *findPhoto(const QList<AnalysisPhoto> &photos, const QString &path)
{
    for (const AnalysisPhoto &photo : photos) {
        if (photo.path == path)
            return &photo;
    }
    return nullptr;
}

template <typename Value> bool assignIfChanged(Value &field, const Value &value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

} // namespace

ReviewWorkspaceStore::ReviewWorkspaceStore(std::shared_ptr<TessaroAnalysisHelper> analysisHelper,
                                           AnalysisStorageResolver analysisStorageResolver,
                                           SourceFolderChangeDetector sourceFolderChangeDetector,
                                           ReviewSessionController &sessionController,
                                           PhotoExportStore &photoExportStore,
                                           ObservabilityReporting &observability,
                                           bool defersInitialAnalysisLoad, Environment environment,
                                           QObject *parent)
    : QObject(parent), m_sourceLabel(noSessionLabel()), m_photoExportStore(photoExportStore),
      m_resolver(std::move(analysisStorageResolver)),
      m_detector(std::move(sourceFolderChangeDetector)), m_sessionController(sessionController),
      m_observability(observability), m_environment(withDefaults(std::move(environment))),
      m_processController(std::make_unique<AnalysisProcessController>(
          std::move(analysisHelper), observability, m_environment.now)),
      m_reviewStateWriter(m_environment.now, m_environment.reviewStateFileCalls)
{
    if (defersInitialAnalysisLoad)
        m_deferredInitialAnalysisURL =
            AppSettings::launchAnalysisURL(m_environment.processEnvironment);
}

ReviewWorkspaceStore::~ReviewWorkspaceStore() = default;

// MARK: - Field setters

void ReviewWorkspaceStore::setState(const WorkspaceState &state)
{
    if (assignIfChanged(m_state, state))
        Q_EMIT stateChanged();
}

void ReviewWorkspaceStore::setSummary(const WorkspaceSummary &summary)
{
    if (assignIfChanged(m_summary, summary))
        Q_EMIT summaryChanged();
}

void ReviewWorkspaceStore::setScanDiagnostics(const std::optional<ScanDiagnostics> &diagnostics)
{
    if (assignIfChanged(m_scanDiagnostics, diagnostics))
        Q_EMIT scanDiagnosticsChanged();
}

void ReviewWorkspaceStore::setGroups(QList<AnalysisGroup> groups)
{
    if (m_groups == groups)
        return;
    m_groups = std::move(groups);
    invalidateDerivedPhotos();
    Q_EMIT groupsChanged();
}

void ReviewWorkspaceStore::setUngrouped(QList<AnalysisPhoto> ungrouped)
{
    if (m_ungrouped == ungrouped)
        return;
    m_ungrouped = std::move(ungrouped);
    invalidateDerivedPhotos();
    Q_EMIT ungroupedChanged();
}

void ReviewWorkspaceStore::setSidebarGroups(QList<AnalysisGroup> groups)
{
    if (m_sidebarGroups == groups)
        return;
    m_sidebarGroups = std::move(groups);
    m_reviewGroupsCache.reset();
    Q_EMIT sidebarGroupsChanged();
}

void ReviewWorkspaceStore::setSourceLabel(const QString &label)
{
    if (assignIfChanged(m_sourceLabel, label))
        Q_EMIT sourceLabelChanged();
}

void ReviewWorkspaceStore::setReviewStateURL(const std::optional<QString> &url)
{
    if (!assignIfChanged(m_reviewStateURL, url))
        return;
    if (m_reviewStateURL)
        m_reviewStateWriter.openSession(*m_reviewStateURL);
    Q_EMIT reviewStateURLChanged();
}

void ReviewWorkspaceStore::setSourceRoot(const std::optional<QString> &root)
{
    if (assignIfChanged(m_sourceRoot, root))
        Q_EMIT sourceRootChanged();
}

void ReviewWorkspaceStore::setAnalysisURL(const std::optional<QString> &url)
{
    if (assignIfChanged(m_analysisURL, url))
        Q_EMIT analysisURLChanged();
}

void ReviewWorkspaceStore::setAnalysisCompletion(
    const std::optional<AnalysisCompletion> &completion)
{
    if (assignIfChanged(m_analysisCompletion, completion))
        Q_EMIT analysisCompletionChanged();
}

void ReviewWorkspaceStore::setAnalysisReviewStartPrompt(
    const std::optional<AnalysisReviewStartPrompt> &prompt)
{
    if (assignIfChanged(m_analysisReviewStartPrompt, prompt))
        Q_EMIT analysisReviewStartPromptChanged();
}

void ReviewWorkspaceStore::setPendingAnalysisSourceDirectory(const std::optional<QString> &folder)
{
    if (assignIfChanged(m_pendingAnalysisSourceDirectory, folder))
        Q_EMIT pendingAnalysisSourceDirectoryChanged();
}

void ReviewWorkspaceStore::setPendingAnalysisStatuses(
    const QMap<AnalysisStorageMode, ExistingAnalysisStatus> &statuses)
{
    if (assignIfChanged(m_pendingAnalysisStatuses, statuses))
        Q_EMIT pendingAnalysisStatusesChanged();
}

void ReviewWorkspaceStore::changeSelection(
    const std::function<void(ReviewSelectionController &)> &change)
{
    change(m_selection);
    Q_EMIT selectionChanged();
}

void ReviewWorkspaceStore::changeDecisionHistory(
    const std::function<void(ReviewDecisionHistory &)> &change)
{
    change(m_decisionHistory);
    Q_EMIT decisionHistoryChanged();
}

void ReviewWorkspaceStore::changeCollectionPresentation(
    const std::function<void(ReviewCollectionPresentationController &)> &change)
{
    change(m_collectionPresentation);
    m_smartCollectionGroupsCache.reset();
    m_reviewGroupsCache.reset();
    Q_EMIT collectionPresentationChanged();
}

void ReviewWorkspaceStore::changeAnalysisPresentation(
    const std::function<void(AnalysisInventoryPresentationController &)> &change)
{
    change(m_analysisPresentation);
    invalidateDerivedPhotos();
    Q_EMIT analysisPresentationChanged();
}

void ReviewWorkspaceStore::invalidateDerivedPhotos()
{
    m_allPhotosCache.reset();
    m_smartCollectionGroupsCache.reset();
    m_reviewGroupsCache.reset();
}

// MARK: - Derived values

const QList<AnalysisPhoto> &ReviewWorkspaceStore::allPhotos() const
{
    if (!m_allPhotosCache)
        m_allPhotosCache = m_analysisPresentation.allPhotos(m_groups, m_ungrouped);
    return *m_allPhotosCache;
}

const QList<AnalysisGroup> &ReviewWorkspaceStore::smartCollectionGroups() const
{
    if (!m_smartCollectionGroupsCache)
        m_smartCollectionGroupsCache = m_collectionPresentation.collectionGroups(allPhotos());
    return *m_smartCollectionGroupsCache;
}

const QList<AnalysisGroup> &ReviewWorkspaceStore::reviewGroups() const
{
    if (!m_reviewGroupsCache)
        m_reviewGroupsCache = smartCollectionGroups() + m_sidebarGroups;
    return *m_reviewGroupsCache;
}

std::optional<AnalysisGroup> ReviewWorkspaceStore::currentGroup() const
{
    const AnalysisGroup *group = m_selection.currentGroup(reviewGroups());
    return group ? std::optional<AnalysisGroup>(*group) : std::nullopt;
}

std::optional<AnalysisPhoto> ReviewWorkspaceStore::currentPhoto() const
{
    const AnalysisPhoto *photo = m_selection.currentPhoto(reviewGroups());
    return photo ? std::optional<AnalysisPhoto>(*photo) : std::nullopt;
}

bool ReviewWorkspaceStore::canNavigateCurrentPhoto() const
{
    return isReviewable(m_state) && m_selection.currentPhoto(reviewGroups()) != nullptr;
}

bool ReviewWorkspaceStore::canReviewCurrentPhoto() const
{
    if (!canNavigateCurrentPhoto())
        return false;
    const AnalysisGroup *group = m_selection.currentGroup(reviewGroups());
    return !group || group->id != AnalysisInventoryPresentationController::rawPreviewGroupID;
}

bool ReviewWorkspaceStore::canUndoDecision() const
{
    return isReviewable(m_state) && m_decisionHistory.canUndo();
}

bool ReviewWorkspaceStore::canRedoDecision() const
{
    return isReviewable(m_state) && m_decisionHistory.canRedo();
}

QList<AnalysisPhoto> ReviewWorkspaceStore::exportablePhotos() const
{
    const PhotoExportRule rule = m_photoExportStore.selectedRule();
    QList<AnalysisPhoto> photos;
    for (const AnalysisPhoto &photo : allPhotos()) {
        if (PhotoExportRules::matches(rule, photo))
            photos.append(photo);
    }
    return photos;
}

qint64 ReviewWorkspaceStore::ratedPhotosCount() const
{
    return std::count_if(allPhotos().cbegin(), allPhotos().cend(),
                         [](const AnalysisPhoto &photo) { return hasRating(photo.decision); });
}

bool ReviewWorkspaceStore::canRetryLastAnalysis() const
{
    return m_analysisCompletion.has_value() ||
           m_sessionController.lastSourceDirectory().has_value();
}

// MARK: - Lifecycle

void ReviewWorkspaceStore::rebuildSidebarGroups()
{
    setSidebarGroups(m_analysisPresentation.sidebarGroups(
        m_groups, m_ungrouped,
        m_scanDiagnostics ? m_scanDiagnostics->rawPreviewSamples : QList<SkippedImageSample>()));
}

WorkspaceSummary ReviewWorkspaceStore::summaryWithCurrentPhotos() const
{
    WorkspaceSummary summary = m_summary;
    summary.pickedCount = 0;
    summary.ratedCount = 0;
    for (const AnalysisPhoto &photo : allPhotos()) {
        summary.pickedCount += photo.decision && photo.decision->pick ? 1 : 0;
        summary.ratedCount += hasRating(photo.decision) ? 1 : 0;
    }
    return summary;
}

WorkspaceSummary
ReviewWorkspaceStore::summaryWithReviewCounts(const AnalysisDocument &document) const
{
    WorkspaceSummary summary = document.summary;
    summary.pickedCount = 0;
    summary.ratedCount = 0;
    const auto count = [&summary](const AnalysisPhoto &photo) {
        summary.pickedCount += photo.decision && photo.decision->pick ? 1 : 0;
        summary.ratedCount += hasRating(photo.decision) ? 1 : 0;
    };
    for (const AnalysisGroup &group : document.groups)
        std::for_each(group.photos.cbegin(), group.photos.cend(), count);
    std::for_each(document.ungrouped.cbegin(), document.ungrouped.cend(), count);
    return summary;
}

void ReviewWorkspaceStore::resetCollectionPresentation()
{
    for (const QPointer<QTimer> &task : std::as_const(m_collectionRemovalTasks)) {
        if (task) {
            task->stop();
            task->deleteLater();
        }
    }
    m_collectionRemovalTasks.clear();
    changeCollectionPresentation(
        [](ReviewCollectionPresentationController &presentation) { presentation.reset(); });
}

void ReviewWorkspaceStore::transitionToRecoverableFailure(const AnalysisFailure &failure)
{
    if (m_selection.currentPhoto(reviewGroups()))
        setState(WorkspaceState::interrupted(failure));
    else
        setState(WorkspaceState::failed(failure));
}

void ReviewWorkspaceStore::refreshLocalizedState()
{
    // 1. An empty window has no session.
    if (m_state.kind() == WorkspaceState::Kind::empty) {
        setSourceLabel(noSessionLabel());
        return;
    }
    // 2. A known photo folder names the session.
    if (m_sourceRoot) {
        setSourceLabel(folderName(*m_sourceRoot));
        return;
    }
    // 3. A failure keeps whatever label it showed.
    if (m_state.kind() == WorkspaceState::Kind::failed)
        return;
    // 4. An analysis without a folder.
    setSourceLabel(TessaroLocalization::string(QStringLiteral("Loaded analysis")));
}

void ReviewWorkspaceStore::revealSourceFolder()
{
    if (!m_sourceRoot || m_sourceRoot->isEmpty() || !QFileInfo::exists(*m_sourceRoot))
        return;
    // The analysis names its source; only a folder is ever opened, since a file
    // would go to whatever application the desktop picks for it.
    if (QFileInfo(QFileInfo(*m_sourceRoot).canonicalFilePath()).isDir())
        m_environment.revealFolder(*m_sourceRoot);
    else
        m_environment.showItem(*m_sourceRoot);
}

void ReviewWorkspaceStore::copyFailureDiagnostics()
{
    const auto kind = m_state.kind();
    if (kind != WorkspaceState::Kind::interrupted && kind != WorkspaceState::Kind::failed)
        return;
    if (m_state.failure())
        m_environment.copyText(m_state.failure()->diagnostics);
}

void ReviewWorkspaceStore::rememberCurrentSessionSelection()
{
    const auto kind = m_state.kind();
    if (kind == WorkspaceState::Kind::failed || kind == WorkspaceState::Kind::empty)
        return;
    if (m_analysisReviewStartPrompt || !m_analysisURL)
        return;
    AppSettings::rememberSessionSelection(*m_analysisURL, m_selection.selectedGroupID,
                                          m_selection.selectedPhotoID);
}

void ReviewWorkspaceStore::restoreSessionSelection(const QString &analysisURL)
{
    const std::optional<RecentSessionSelection> remembered =
        AppSettings::restoreSessionSelection(analysisURL);
    if (!remembered)
        return;
    const QList<AnalysisGroup> &groups = reviewGroups();
    changeSelection([&](ReviewSelectionController &selection) {
        selection.restore(remembered->selectedGroupID, remembered->selectedPhotoID, groups);
    });
}

// MARK: - Loading

void ReviewWorkspaceStore::loadAnalysisDocument(const QString &analysisURL, bool remember,
                                                bool preservePhotoExportState,
                                                bool rememberSelection)
{
    // 1. Load with saved decisions and render sources applied.
    Result<AnalysisDocument> loaded = AnalysisDocumentLoader::load(analysisURL);

    // 2. A failure changes nothing but the state (and lets Retry find a damaged session's
    //    folder).
    if (!loaded) {
        const auto *loadError = errorAs<AnalysisDocumentLoadError>(loaded.error());
        if (loadError && loadError->kind() == AnalysisDocumentLoadError::Kind::reviewState &&
            loadError->sourceRoot())
            m_sessionController.setLastSourceDirectory(QDir::cleanPath(*loadError->sourceRoot()));
        setState(
            WorkspaceState::failed(AnalysisFailures::documentLoad(analysisURL, loaded.error())));
        return;
    }
    const AnalysisDocument &document = loaded.value();

    // 3. Remember the session (storage mode, last folder, bookmark).
    m_sessionController.registerLoadedAnalysis(analysisURL, document.sourceRoot, remember);

    // 4. Install it.
    load(document, analysisURL, true, preservePhotoExportState, rememberSelection);

    // 5. Label it.
    setSourceLabel(document.sourceRoot ? folderName(*document.sourceRoot)
                                       : QFileInfo(analysisURL).absoluteDir().dirName());
}

void ReviewWorkspaceStore::load(const AnalysisDocument &document,
                                const std::optional<QString> &analysisURL, bool restoreSelection,
                                bool preservePhotoExportState, bool rememberSelection)
{
    // 1. Forget the active run without cancelling it: its later events are dropped.
    m_processController->stopFollowing();
    m_runAnalysisURL.reset();
    // 2.
    changeDecisionHistory([](ReviewDecisionHistory &history) { history.clear(); });
    // 3.
    changeAnalysisPresentation([](AnalysisInventoryPresentationController &presentation) {
        presentation = AnalysisInventoryPresentationController();
    });
    // 4.
    resetCollectionPresentation();
    // 5.
    setAnalysisCompletion(std::nullopt);
    setAnalysisReviewStartPrompt(std::nullopt);
    // 6.
    setSummary(summaryWithReviewCounts(document));
    // 7.
    setScanDiagnostics(document.scanDiagnostics);
    setGroups(document.groups);
    setUngrouped(document.ungrouped);
    // 8.
    rebuildSidebarGroups();
    // 9. The declared location is trusted only inside the session folder.
    std::optional<QString> stateURL;
    if (document.reviewStatePath)
        stateURL = analysisURL
                       ? ReviewStateLocation::confined(*document.reviewStatePath, *analysisURL)
                       : *document.reviewStatePath;
    setReviewStateURL(stateURL);
    // 10.
    setSourceRoot(document.sourceRoot);
    setAnalysisURL(analysisURL);
    // 11.
    m_photoExportStore.configure(document.sourceRoot, m_reviewStateURL, preservePhotoExportState);
    // 12.
    changeSelection(
        [this](ReviewSelectionController &selection) { selection.reset(m_sidebarGroups); });
    if (restoreSelection && analysisURL)
        restoreSessionSelection(*analysisURL);
    // 13.
    setState(WorkspaceState::ready());
    // 14.
    if (rememberSelection)
        rememberCurrentSessionSelection();
    // 15.
    m_observability.track(
        TessaroAnalyticsEvent::reviewOpened(document.summary.totalPhotos, m_sidebarGroups.size()));
}

void ReviewWorkspaceStore::loadDeferredInitialAnalysisIfNeeded(std::function<void()> finished)
{
    // 1.
    if (!m_deferredInitialAnalysisURL) {
        if (finished)
            finished();
        return;
    }
    // 2. Cleared before the yield, so a second call meanwhile finds nothing to open.
    const QString url = *m_deferredInitialAnalysisURL;
    m_deferredInitialAnalysisURL.reset();
    // 3. Yield the main thread once.
    QTimer::singleShot(0, this, [this, url, finished = std::move(finished)] {
        // 4. The launch file is remembered like any other loaded analysis.
        const bool remember =
            AppSettings::launchAnalysisURL(m_environment.processEnvironment).has_value();
        // 5.
        loadAnalysisDocument(url, remember, false, true);
        if (finished)
            finished();
    });
}

// MARK: - Analysis flow

void ReviewWorkspaceStore::prepareAnalysis(const QString &folder)
{
    // 1.
    setPendingAnalysisSourceDirectory(folder);
    // 2. and 3.
    setPendingAnalysisStatuses(m_detector.existingAnalysisStatuses(m_resolver, folder));
}

void ReviewWorkspaceStore::openPendingAnalysis(AnalysisStorageMode storageMode,
                                               bool rememberAsDefault)
{
    // 1.
    if (!m_pendingAnalysisSourceDirectory)
        return;
    const QString folder = *m_pendingAnalysisSourceDirectory;
    // 2.
    const std::optional<QString> existing = m_resolver.existingAnalysisURL(folder, storageMode);
    if (!existing) {
        startPendingAnalysis(storageMode, rememberAsDefault);
        return;
    }
    // 3.
    m_sessionController.rememberStorageChoice(folder, storageMode, rememberAsDefault);
    // 4.
    setPendingAnalysisSourceDirectory(std::nullopt);
    setPendingAnalysisStatuses({});
    // 5.
    loadAnalysisDocument(*existing, true, false, true);
}

void ReviewWorkspaceStore::startPendingAnalysis(AnalysisStorageMode storageMode,
                                                bool rememberAsDefault)
{
    // 1.
    if (!m_pendingAnalysisSourceDirectory)
        return;
    const QString folder = *m_pendingAnalysisSourceDirectory;
    // 2.
    m_sessionController.rememberStorageChoice(folder, storageMode, rememberAsDefault);
    // 3.
    setPendingAnalysisSourceDirectory(std::nullopt);
    setPendingAnalysisStatuses({});
    // 4.
    startAnalysis(folder, storageMode);
}

void ReviewWorkspaceStore::startAnalysis(const QString &folder, AnalysisStorageMode storageMode)
{
    // 1.
    m_sessionController.setLastSourceDirectory(folder);
    m_sessionController.setStorageMode(storageMode);
    // 2.
    beginAnalysisSession(folder);
    // 3.
    const AnalysisStorageLocations locations = m_resolver.locations(folder, storageMode);
    m_runAnalysisURL =
        FilePaths::appending(locations.outputDirectory, QStringLiteral("analysis.json"));
    // 4.
    setReviewStateURL(
        FilePaths::appending(locations.outputDirectory, QStringLiteral("review-state.json")));
    // 5.
    m_photoExportStore.configure(folder, m_reviewStateURL, false);
    // 6.
    const QPointer<ReviewWorkspaceStore> self(this);
    m_processController->start(
        folder, storageMode,
        [self](const AnalysisProgress &progress) {
            if (self)
                self->handleRunProgress(progress);
        },
        [self](const AnalysisHelperInventoryBatch &batch) {
            if (self)
                self->applyAnalysisInventory(batch);
        },
        [self, folder](const AnalysisRunResult &result) {
            if (self)
                self->completeAnalysis(result, folder);
        },
        [self](const ErrorPtr &error) {
            if (self)
                self->handleRunFailure(error);
        });
}

void ReviewWorkspaceStore::handleRunProgress(const AnalysisProgress &progress)
{
    if (m_state.isAnalyzing())
        setState(WorkspaceState::analyzing(progress));
}

void ReviewWorkspaceStore::handleRunFailure(const ErrorPtr &error)
{
    transitionToRecoverableFailure(AnalysisFailures::analysis(error));
}

void ReviewWorkspaceStore::beginAnalysisSession(const QString &folder)
{
    // 1. Compared before sourceRoot changes.
    const bool isSameSource = m_sourceRoot && sameFolder(*m_sourceRoot, folder);
    // 2.
    AnalysisInventorySessionDisposition disposition{};
    const QList<SkippedImageSample> rawSamples =
        m_scanDiagnostics ? m_scanDiagnostics->rawPreviewSamples : QList<SkippedImageSample>();
    const bool hasExistingGroups = !m_sidebarGroups.isEmpty();
    changeAnalysisPresentation([&](AnalysisInventoryPresentationController &presentation) {
        disposition = presentation.beginSession(isSameSource, hasExistingGroups, rawSamples);
    });
    // 3.
    changeDecisionHistory([](ReviewDecisionHistory &history) { history.clear(); });
    // 4.
    if (disposition == AnalysisInventorySessionDisposition::startFresh) {
        setSummary({});
        setScanDiagnostics(std::nullopt);
        setGroups({});
        setUngrouped({});
        setSidebarGroups({});
        resetCollectionPresentation();
        setReviewStateURL(std::nullopt);
        setAnalysisURL(std::nullopt);
        changeSelection([](ReviewSelectionController &selection) { selection = {}; });
        m_photoExportStore.reset();
    }
    // 5.
    setSourceRoot(folder);
    setAnalysisCompletion(std::nullopt);
    setAnalysisReviewStartPrompt(std::nullopt);
    setSourceLabel(folderName(folder));
    // 6.
    AnalysisProgress starting;
    starting.stage = AnalysisStage::scanning;
    starting.completed = 0;
    starting.total = 1;
    starting.isDeterminate = true;
    starting.message = TessaroLocalization::format(QStringLiteral("Starting analysis for %@"),
                                                   {folderName(folder)});
    setState(WorkspaceState::analyzing(starting));
}

void ReviewWorkspaceStore::applyAnalysisInventory(const AnalysisHelperInventoryBatch &batch)
{
    // 1. Only batches of the open folder, in any state.
    if (!m_sourceRoot || !sameFolder(batch.sourceRoot, *m_sourceRoot))
        return;
    // 2.
    const std::optional<QString> notedPhotoID = m_selection.selectedPhotoID;
    // 3. The helper's state path is trusted only inside the session folder of the run.
    const QString anchor = m_runAnalysisURL.value_or(FilePaths::appending(
        m_resolver.locations(batch.sourceRoot, m_sessionController.storageMode()).outputDirectory,
        QStringLiteral("analysis.json")));
    const QString stateURL = ReviewStateLocation::confined(batch.stateURL, anchor);
    if (m_reviewStateURL != stateURL) {
        setReviewStateURL(stateURL);
        m_photoExportStore.configure(batch.sourceRoot, stateURL, false);
    }
    // 4.
    AnalysisInventoryWorkspaceUpdate update;
    changeAnalysisPresentation([&](AnalysisInventoryPresentationController &presentation) {
        update = presentation.apply(batch.photos, batch.rawPreviewSamples, m_groups, m_ungrouped);
    });
    setGroups(std::move(update.groups));
    setUngrouped(std::move(update.ungrouped));
    // 5. Provisional diagnostics while the folder is listed.
    ScanDiagnostics diagnostics;
    diagnostics.supportedCount = batch.total;
    diagnostics.rawPreviewSamples = m_analysisPresentation.provisionalRawPreviewSamples();
    diagnostics.skippedTotalCount = diagnostics.rawPreviewSamples.size();
    diagnostics.skippedRawCount = diagnostics.rawPreviewSamples.size();
    setScanDiagnostics(diagnostics);
    // 6.
    rebuildSidebarGroups();
    // 7.
    setSummary(m_analysisPresentation.summary(batch.total, m_groups, m_ungrouped));
    // 8. Keep the photo on screen, else start at the first provisional photo.
    changeSelection([&](ReviewSelectionController &selection) {
        if (notedPhotoID && selection.selectPhoto(*notedPhotoID, m_sidebarGroups))
            return;
        selection.reset(m_sidebarGroups);
    });
}

void ReviewWorkspaceStore::completeAnalysis(const AnalysisRunResult &result,
                                            const QString &sourceDirectory)
{
    // 1.
    const std::optional<QString> notedPhotoID = m_selection.selectedPhotoID;
    // 2.
    loadAnalysisDocument(result.analysisURL, true, true, false);
    // 3.
    if (m_state.kind() != WorkspaceState::Kind::ready)
        return;
    // 4. Ask whether to stay with the photo on screen.
    bool asked = false;
    if (notedPhotoID) {
        bool found = false;
        changeSelection([&](ReviewSelectionController &selection) {
            found = selection.selectPhoto(*notedPhotoID, m_sidebarGroups);
        });
        const AnalysisGroup *group = found ? m_selection.currentGroup(reviewGroups()) : nullptr;
        if (group) {
            setAnalysisReviewStartPrompt(
                AnalysisReviewStartPrompt{*notedPhotoID, group->id, group->displayName()});
            asked = true;
        }
    }
    // 5.
    if (!asked) {
        changeSelection(
            [this](ReviewSelectionController &selection) { selection.reset(m_sidebarGroups); });
        rememberCurrentSessionSelection();
    }
    // 6.
    setAnalysisCompletion(
        AnalysisCompletion{sourceDirectory, result.outputDirectory, result.analysisURL, m_summary});
}

void ReviewWorkspaceStore::cancelAnalysis()
{
    // 1.
    m_processController->cancel();
    // 2.
    if (canReviewCurrentPhoto()) {
        setState(WorkspaceState::interrupted(AnalysisFailure::cancelled()));
        return;
    }
    // 3.
    setState(WorkspaceState::empty());
    setSourceLabel(noSessionLabel());
}

void ReviewWorkspaceStore::retryLastAnalysis()
{
    const std::optional<QString> folder =
        m_analysisCompletion ? std::optional<QString>(m_analysisCompletion->sourceDirectory)
                             : m_sessionController.lastSourceDirectory();
    if (!folder)
        return;
    startAnalysis(*folder, m_sessionController.storageMode());
}

void ReviewWorkspaceStore::startReviewFromFirstGroup()
{
    if (!m_analysisReviewStartPrompt)
        return;
    setAnalysisReviewStartPrompt(std::nullopt);
    changeSelection(
        [this](ReviewSelectionController &selection) { selection.reset(m_sidebarGroups); });
    rememberCurrentSessionSelection();
}

void ReviewWorkspaceStore::continueReviewFromCurrentGroup()
{
    if (!m_analysisReviewStartPrompt)
        return;
    const AnalysisReviewStartPrompt prompt = *m_analysisReviewStartPrompt;
    setAnalysisReviewStartPrompt(std::nullopt);
    changeSelection([&](ReviewSelectionController &selection) {
        if (!selection.selectPhoto(prompt.currentPhotoID, m_sidebarGroups))
            selection.selectGroup(prompt.currentGroupID, m_sidebarGroups);
    });
    rememberCurrentSessionSelection();
}

// MARK: - Decisions

void ReviewWorkspaceStore::setRating(std::optional<qint64> rating)
{
    // 1.
    const AnalysisPhoto *current = m_selection.currentPhoto(reviewGroups());
    if (!canReviewCurrentPhoto() || !current)
        return;
    const AnalysisPhoto photo = *current;
    const AnalysisGroup *group = m_selection.currentGroup(reviewGroups());
    const bool inRated = group && ReviewCollectionKinds::fromGroupID(group->id) ==
                                      std::optional(ReviewCollectionKind::rated);
    // 2.
    const ReviewDecision choice = currentChoice(photo);
    ReviewDecision decision;
    if (rating && *rating >= 1 && *rating <= 5)
        decision.rating = rating;
    decision.pick = choice.pick;
    // 3.
    std::optional<ReviewCollectionRemoval> scheduled;
    if (inRated && hasRating(choice) && !decision.rating)
        scheduled = scheduleCollectionRemoval(ReviewCollectionKind::rated, photo, choice);
    else if (decision.rating)
        cancelCollectionRemoval(ReviewCollectionKind::rated, photo.path);
    // 4.
    const bool applied = applyDecision(decision, photo, ReviewDecisionChangeKind::rating);
    // 5.
    if (!applied && scheduled)
        cancelCollectionRemoval(*scheduled);
}

void ReviewWorkspaceStore::togglePick()
{
    // 1.
    const AnalysisPhoto *current = m_selection.currentPhoto(reviewGroups());
    if (!canReviewCurrentPhoto() || !current)
        return;
    const AnalysisPhoto photo = *current;
    const AnalysisGroup *group = m_selection.currentGroup(reviewGroups());
    const bool inPicked = group && ReviewCollectionKinds::fromGroupID(group->id) ==
                                       std::optional(ReviewCollectionKind::picked);
    // 2.
    const ReviewDecision choice = currentChoice(photo);
    ReviewDecision decision;
    decision.rating = choice.rating;
    decision.pick = !choice.pick;
    // 3.
    std::optional<ReviewCollectionRemoval> scheduled;
    if (choice.pick && inPicked)
        scheduled = scheduleCollectionRemoval(ReviewCollectionKind::picked, photo, choice);
    else if (!choice.pick)
        cancelCollectionRemoval(ReviewCollectionKind::picked, photo.path);
    // 4.
    const bool applied = applyDecision(decision, photo, ReviewDecisionChangeKind::pick);
    // 5.
    if (applied)
        m_observability.track(TessaroAnalyticsEvent::pickChanged(decision.pick));
    // 6.
    else if (scheduled)
        cancelCollectionRemoval(*scheduled);
}

bool ReviewWorkspaceStore::applyDecision(const ReviewDecision &decision, const AnalysisPhoto &photo,
                                         ReviewDecisionChangeKind kind)
{
    // 1.
    const ReviewDecision before = currentChoice(photo);
    if (before == decision)
        return false;
    // 2.
    if (!persistDecision(decision, photo))
        return false;
    // 3.
    changeDecisionHistory([&](ReviewDecisionHistory &history) {
        history.record(ReviewDecisionChange{photo.path, before, decision, kind});
    });
    return true;
}

bool ReviewWorkspaceStore::persistDecision(const ReviewDecision &decision,
                                           const AnalysisPhoto &photo)
{
    // 1. Without a review-state file a change cannot be kept, so it is not made.
    if (!m_reviewStateURL)
        return false;
    // 2. The file first: memory follows only what the file accepted.
    // Should the file have lost decisions, the window's are what the user saw.
    const auto held = [this] {
        QList<AnalysisPhoto> photos;
        for (const AnalysisPhoto &shown : allPhotos()) {
            if (shown.decision)
                photos.append(shown);
        }
        return photos;
    };
    const VoidResult written =
        m_reviewStateWriter.updateDecision(*m_reviewStateURL, photo, m_sourceRoot, decision, held);
    // 3.
    if (!written) {
        transitionToRecoverableFailure(AnalysisFailure::reviewUpdate(written.error()));
        return false;
    }
    // 4.
    AnalysisPhoto updated = photo;
    updated.decision = decision;
    replacePhotoInWorkspace(updated);
    cancelSatisfiedCollectionRemovals(updated);
    rebuildSidebarGroups();
    setSummary(summaryWithCurrentPhotos());
    return true;
}

void ReviewWorkspaceStore::replacePhotoInWorkspace(const AnalysisPhoto &photo)
{
    QList<AnalysisGroup> groups = m_groups;
    for (AnalysisGroup &group : groups) {
        for (qsizetype i = 0; i < std::as_const(group).photos.size(); ++i) {
            if (std::as_const(group).photos[i].path == photo.path)
                group.photos[i] = photo;
        }
    }
    QList<AnalysisPhoto> ungrouped = m_ungrouped;
    for (qsizetype i = 0; i < std::as_const(ungrouped).size(); ++i) {
        if (std::as_const(ungrouped)[i].path == photo.path)
            ungrouped[i] = photo;
    }
    setGroups(std::move(groups));
    setUngrouped(std::move(ungrouped));
    changeAnalysisPresentation([&](AnalysisInventoryPresentationController &presentation) {
        presentation.replacePhoto(photo);
    });
}

void ReviewWorkspaceStore::undoLastDecision()
{
    replayDecisionChange(HistoryDirection::undo);
}

void ReviewWorkspaceStore::redoLastDecision()
{
    replayDecisionChange(HistoryDirection::redo);
}

void ReviewWorkspaceStore::replayDecisionChange(HistoryDirection direction)
{
    const bool undo = direction == HistoryDirection::undo;
    // 1. and 2.
    const ReviewDecisionChange *entry =
        undo ? m_decisionHistory.lastUndo() : m_decisionHistory.lastRedo();
    if (!entry)
        return;
    const ReviewDecisionChange change = *entry;
    // 3. A change whose photo is gone can never be replayed.
    const AnalysisPhoto *photo = findPhoto(allPhotos(), change.photoID);
    if (!photo) {
        changeDecisionHistory([](ReviewDecisionHistory &history) { history.clear(); });
        return;
    }
    // 4. and 5. The entry moves to the other stack only once the file took the decision.
    if (!persistDecision(undo ? change.before : change.after, AnalysisPhoto(*photo)))
        return;
    changeDecisionHistory([undo](ReviewDecisionHistory &history) {
        if (undo)
            history.commitUndo();
        else
            history.commitRedo();
    });
}

// MARK: - Smart-collection removals

ReviewCollectionRemoval
ReviewWorkspaceStore::scheduleCollectionRemoval(ReviewCollectionKind collection,
                                                const AnalysisPhoto &photo,
                                                const ReviewDecision &previousDecision)
{
    // 1.
    const ReviewCollectionRemoval removal =
        ReviewCollectionRemoval::make(collection, photo.path, previousDecision);
    // 2.
    changeCollectionPresentation([&](ReviewCollectionPresentationController &presentation) {
        presentation.schedule(removal);
    });
    // 3.
    cancelRemovalTask(removal.key);
    // 4. The timer is the store's child, so it ends with the store.
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(m_environment.collectionRemovalGracePeriod);
    connect(timer, &QTimer::timeout, this, [this, timer, removal] {
        timer->deleteLater();
        collectionRemovalGracePeriodElapsed(removal);
    });
    // 5.
    m_collectionRemovalTasks.insert(removal.key, timer);
    timer->start();
    return removal;
}

void ReviewWorkspaceStore::cancelRemovalTask(const ReviewCollectionRemovalKey &key)
{
    const QPointer<QTimer> task = m_collectionRemovalTasks.take(key);
    if (task) {
        task->stop();
        task->deleteLater();
    }
}

void ReviewWorkspaceStore::collectionRemovalGracePeriodElapsed(
    const ReviewCollectionRemoval &removal)
{
    // 1.
    const ReviewCollectionRemoval *pending = m_collectionPresentation.pendingRemoval(removal.key);
    if (!pending || pending->id != removal.id)
        return;
    // 2. Still looking at it: it leaves when the selection does.
    if (m_selection.selectedGroupID == ReviewCollectionKinds::groupID(removal.key.collection) &&
        m_selection.selectedPhotoID == removal.key.photoID)
        return;
    // 3.
    commitCollectionRemoval(removal);
}

void ReviewWorkspaceStore::commitCollectionRemoval(const ReviewCollectionRemoval &removal)
{
    bool committed = false;
    changeCollectionPresentation([&](ReviewCollectionPresentationController &presentation) {
        committed = presentation.commit(removal);
    });
    if (committed)
        cancelRemovalTask(removal.key);
}

void ReviewWorkspaceStore::cancelCollectionRemoval(const ReviewCollectionRemoval &removal)
{
    const ReviewCollectionRemoval *pending = m_collectionPresentation.pendingRemoval(removal.key);
    if (pending && pending->id == removal.id)
        cancelCollectionRemoval(removal.key.collection, removal.key.photoID);
}

void ReviewWorkspaceStore::cancelCollectionRemoval(ReviewCollectionKind collection,
                                                   const QString &photoID)
{
    const ReviewCollectionRemovalKey key{collection, photoID};
    cancelRemovalTask(key);
    changeCollectionPresentation(
        [&](ReviewCollectionPresentationController &presentation) { presentation.cancel(key); });
}

void ReviewWorkspaceStore::cancelSatisfiedCollectionRemovals(const AnalysisPhoto &photo)
{
    for (ReviewCollectionKind kind : ReviewCollectionKinds::all()) {
        if (ReviewCollectionKinds::qualifies(kind, photo))
            cancelCollectionRemoval(kind, photo.path);
    }
}

std::optional<ReviewCollectionRemoval>
ReviewWorkspaceStore::pendingCollectionRemoval(const AnalysisGroup &group,
                                               const AnalysisPhoto &photo) const
{
    const std::optional<ReviewCollectionKind> kind = ReviewCollectionKinds::fromGroupID(group.id);
    if (!kind)
        return std::nullopt;
    const ReviewCollectionRemoval *pending =
        m_collectionPresentation.pendingRemoval({*kind, photo.path});
    return pending ? std::optional(*pending) : std::nullopt;
}

void ReviewWorkspaceStore::commitPendingRemovalWhenLeaving(const std::optional<QString> &groupID,
                                                           const std::optional<QString> &photoID)
{
    if (!groupID || !photoID)
        return;
    const std::optional<ReviewCollectionKind> kind = ReviewCollectionKinds::fromGroupID(*groupID);
    if (!kind)
        return;
    const ReviewCollectionRemoval *pending =
        m_collectionPresentation.pendingRemoval({*kind, *photoID});
    if (pending)
        commitCollectionRemoval(ReviewCollectionRemoval(*pending));
}

void ReviewWorkspaceStore::undoCollectionRemoval(const ReviewCollectionRemoval &removal)
{
    // 1.
    const AnalysisPhoto *found = findPhoto(allPhotos(), removal.key.photoID);
    if (!found) {
        changeCollectionPresentation([&](ReviewCollectionPresentationController &presentation) {
            presentation.dismissNotice(removal.id);
        });
        return;
    }
    const AnalysisPhoto photo = *found;
    // 2.
    cancelCollectionRemoval(removal);
    // 3.
    const bool isPicked = removal.key.collection == ReviewCollectionKind::picked;
    if (!applyDecision(removal.previousDecision, photo,
                       isPicked ? ReviewDecisionChangeKind::pick
                                : ReviewDecisionChangeKind::rating))
        return;
    // 4.
    if (m_selection.selectedGroupID == ReviewCollectionKinds::groupID(removal.key.collection)) {
        changeSelection([&](ReviewSelectionController &selection) {
            selection.selectedPhotoID = removal.key.photoID;
        });
        rememberCurrentSessionSelection();
    }
    // 5.
    if (isPicked)
        m_observability.track(TessaroAnalyticsEvent::pickChanged(true));
}

void ReviewWorkspaceStore::dismissCollectionRemovalNotice(const QUuid &id)
{
    changeCollectionPresentation([&](ReviewCollectionPresentationController &presentation) {
        presentation.dismissNotice(id);
    });
}

void ReviewWorkspaceStore::copyExportablePhotosToDestination()
{
    const QPointer<ReviewWorkspaceStore> self(this);
    m_photoExportStore.copy(exportablePhotos(), [self](const ErrorPtr &error) {
        if (self)
            self->transitionToRecoverableFailure(AnalysisFailure::exportFailure(error));
    });
}

// MARK: - Navigation

void ReviewWorkspaceStore::selectGroup(const std::optional<QString> &groupID)
{
    const auto fromGroupID = m_selection.selectedGroupID;
    const auto fromPhotoID = m_selection.selectedPhotoID;
    const QList<AnalysisGroup> &groups = reviewGroups();
    changeSelection(
        [&](ReviewSelectionController &selection) { selection.selectGroup(groupID, groups); });
    completeSelectionChange(fromGroupID, fromPhotoID);
}

void ReviewWorkspaceStore::selectPhoto(const std::optional<QString> &photoID)
{
    if (!photoID)
        return;
    const AnalysisGroup *group = m_selection.currentGroup(reviewGroups());
    if (!group || !findPhoto(group->photos, *photoID))
        return;
    const auto fromGroupID = m_selection.selectedGroupID;
    const auto fromPhotoID = m_selection.selectedPhotoID;
    changeSelection(
        [&](ReviewSelectionController &selection) { selection.selectedPhotoID = photoID; });
    completeSelectionChange(fromGroupID, fromPhotoID);
}

void ReviewWorkspaceStore::selectNextPhoto()
{
    movePhoto(NavigationDirection::next);
}

void ReviewWorkspaceStore::selectPreviousPhoto()
{
    movePhoto(NavigationDirection::previous);
}

void ReviewWorkspaceStore::selectNextGroup()
{
    const auto fromGroupID = m_selection.selectedGroupID;
    const auto fromPhotoID = m_selection.selectedPhotoID;
    const QList<AnalysisGroup> &groups = reviewGroups();
    changeSelection(
        [&](ReviewSelectionController &selection) { selection.selectNextGroup(groups); });
    completeSelectionChange(fromGroupID, fromPhotoID);
}

void ReviewWorkspaceStore::selectPreviousGroup()
{
    const auto fromGroupID = m_selection.selectedGroupID;
    const auto fromPhotoID = m_selection.selectedPhotoID;
    const QList<AnalysisGroup> &groups = reviewGroups();
    changeSelection(
        [&](ReviewSelectionController &selection) { selection.selectPreviousGroup(groups); });
    completeSelectionChange(fromGroupID, fromPhotoID);
}

void ReviewWorkspaceStore::dismissNavigationNotice()
{
    changeSelection(
        [](ReviewSelectionController &selection) { selection.navigationNotice.reset(); });
}

void ReviewWorkspaceStore::movePhoto(NavigationDirection direction)
{
    // 1. The resolved group and photo, not the raw ids.
    const std::optional<AnalysisGroup> group = currentGroup();
    const std::optional<AnalysisPhoto> photo = currentPhoto();
    const std::optional<QString> groupID = group ? std::optional(group->id) : std::nullopt;
    const std::optional<QString> photoID = photo ? std::optional(photo->path) : std::nullopt;

    // 2. Inside a smart collection a photo move never leaves it.
    const bool inCollection = group && ReviewCollectionKinds::fromGroupID(group->id).has_value();
    const QList<AnalysisGroup> moveList =
        inCollection ? QList<AnalysisGroup>{*group} : m_sidebarGroups;
    changeSelection([&](ReviewSelectionController &selection) {
        if (direction == NavigationDirection::next)
            selection.selectNextPhoto(moveList);
        else
            selection.selectPreviousPhoto(moveList);
    });

    // 3.
    const bool changed =
        m_selection.selectedGroupID != groupID || m_selection.selectedPhotoID != photoID;

    // 4. Standing at an end of a collection on a photo that is leaving it: step off it.
    if (!changed && group && photo) {
        if (const auto pending = pendingCollectionRemoval(*group, *photo)) {
            // 4.1 From the group's photos, which still hold the leaving photo.
            const std::optional<QString> fallback = fallbackPhotoID(photo->path, *group, direction);
            // 4.2
            commitCollectionRemoval(*pending);
            // 4.3 and 4.4
            std::optional<QString> nextPhotoID = fallback;
            if (!nextPhotoID) {
                for (const AnalysisGroup &candidate : reviewGroups()) {
                    if (candidate.id == group->id && !candidate.photos.isEmpty())
                        nextPhotoID = candidate.photos.first().path;
                    if (candidate.id == group->id)
                        break;
                }
            }
            changeSelection([&](ReviewSelectionController &selection) {
                selection.navigationNotice.reset();
                selection.selectedPhotoID = nextPhotoID;
            });
        }
    }
    // 6.
    completeSelectionChange(groupID, photoID);
}

std::optional<QString> ReviewWorkspaceStore::fallbackPhotoID(const QString &leavingPhotoID,
                                                             const AnalysisGroup &group,
                                                             NavigationDirection direction)
{
    const QList<AnalysisPhoto> &photos = group.photos;
    const qsizetype n = photos.size();
    qsizetype p = -1;
    for (qsizetype i = 0; i < n; ++i) {
        if (photos[i].path == leavingPhotoID) {
            p = i;
            break;
        }
    }
    if (p < 0)
        return std::nullopt;
    if (direction == NavigationDirection::previous) {
        if (p > 0)
            return photos[p - 1].path;
        return n > 1 ? std::optional(photos[1].path) : std::nullopt;
    }
    if (p + 1 < n)
        return photos[p + 1].path;
    return p > 0 ? std::optional(photos[p - 1].path) : std::nullopt;
}

void ReviewWorkspaceStore::completeSelectionChange(const std::optional<QString> &fromGroupID,
                                                   const std::optional<QString> &fromPhotoID)
{
    // 1.
    const bool groupChanged = fromGroupID != m_selection.selectedGroupID;
    const bool photoChanged = fromPhotoID != m_selection.selectedPhotoID;
    // 2. A photo that was leaving a collection goes once the selection leaves it.
    if (groupChanged || photoChanged)
        commitPendingRemovalWhenLeaving(fromGroupID, fromPhotoID);
    // 3.
    if (groupChanged) {
        const AnalysisGroup *group = m_selection.currentGroup(reviewGroups());
        const std::optional<ReviewCollectionKind> kind =
            group ? ReviewCollectionKinds::fromGroupID(group->id) : std::nullopt;
        if (kind)
            m_observability.track(
                TessaroAnalyticsEvent::reviewCollectionOpened(*kind, group->photos.size()));
    }
    // 4.
    rememberCurrentSessionSelection();
}
