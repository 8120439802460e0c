/*
 * Holds one window's review workspace: state, summary, photo lists, selection, decision history
 * and collection presentation, each with a changed signal that most setters emit only on a real
 * change. An analysis arrives either through loadAnalysisDocument, which the opener reads off the
 * main thread before showLoadedAnalysis and load replace everything, or through a run begun by
 * startAnalysis, whose inventory batches fill provisional lists and whose finish loads the
 * resulting file and may ask whether to stay with the photo on screen. Decisions go through the
 * decision recorder, whose signals come back as adopted photos, history changes or failure states,
 * and a directory watcher reloads decisions written to the session folder by others. Every
 * selection move ends in completeSelectionChange, which commits a pending collection removal once
 * the selection leaves that photo and remembers the selection per analysis.
 */
#include "workspace/ReviewWorkspaceStore.h"

#include "analysis/AnalysisDocumentLoader.h"
#include "analysis/AnalysisFailureCatalogue.h"
#include "common/TessaroLocalization.h"
#include "diagnostics/ObservabilityReporting.h"
#include "export/PhotoExportMatching.h"
#include "export/PhotoExportStore.h"
#include "platform/DurableFileWriter.h"
#include "platform/FileManager.h"
#include "storage/AnalysisSessionSource.h"
#include "workspace/ReviewSessionController.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QGuiApplication>
#include <QUrl>

namespace {

// Fills each unset Environment hook with its default, so a caller sets only the hooks it replaces.
ReviewWorkspaceStore::Environment withDefaults(ReviewWorkspaceStore::Environment environment)
{
    if (!environment.copyText) {
        environment.copyText = [](const QString &text) {
            // Without a QGuiApplication there is no clipboard, and copying does nothing.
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
    if (!environment.selectionMemory)
        environment.selectionMemory = ReviewSelectionMemory::shared();
    if (!environment.judgeFolder)
        environment.judgeFolder = &AnalysisRunSession::judgeFolderInBackground;
    if (!environment.indexAnalysis)
        environment.indexAnalysis = &AnalysisDocumentOpener::indexInBackground;
    if (!environment.loadAnalysis)
        environment.loadAnalysis = &AnalysisDocumentOpener::loadInBackground;
    return environment;
}

// A rating of 0 counts as no rating: rating 0 gives false, rating 3 gives true.
bool hasRating(const std::optional<ReviewDecision> &decision)
{
    return decision && decision->rating && *decision->rating > 0;
}

// Analyzing and interrupted states still show photos to review; failed and empty do not. The
// trailing return covers a value outside the listed kinds.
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

// Returns whether it assigned, so each setter emits its signal only when the value really changed;
// Value needs operator==.
template <typename Value> bool assignIfChanged(Value &field, const Value &value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

} // namespace

// m_runSession, m_opener and m_decisionRecorder are given hooks read from m_environment, so they
// rely on m_environment being declared, and thus built, before them.
ReviewWorkspaceStore::ReviewWorkspaceStore(std::shared_ptr<TessaroAnalysisHelper> analysisHelper,
                                           AnalysisStorageResolver analysisStorageResolver,
                                           SourceFolderChangeDetector sourceFolderChangeDetector,
                                           ReviewSessionController &sessionController,
                                           PhotoExportStore &photoExportStore,
                                           ObservabilityReporting &observability,
                                           bool defersInitialAnalysisLoad, Environment environment,
                                           QObject *parent)
    : QObject(parent), m_sourceLabel(noSessionLabel()), m_photoExportStore(photoExportStore),
      m_sessionController(sessionController), m_observability(observability),
      m_environment(withDefaults(std::move(environment))),
      m_runSession(std::move(analysisHelper), std::move(analysisStorageResolver),
                   std::move(sourceFolderChangeDetector), m_environment.judgeFolder, observability,
                   m_environment.now),
      m_opener(m_environment.loadAnalysis, m_environment.indexAnalysis,
               m_environment.processEnvironment, defersInitialAnalysisLoad),
      m_decisionRecorder(m_decisionWorkspace, m_environment.now, m_environment.reviewStateFileCalls,
                         nullptr, m_environment.reviewStateWriteThread)
{
    // The recorder's signals are wired before the run session's and the opener's.
    connectDecisionRecorder();
    // The folder choice is the run session's; the window reads it here.
    connect(&m_runSession, &AnalysisRunSession::judgingSourceDirectoryChanged, this,
            &ReviewWorkspaceStore::judgingAnalysisSourceDirectoryChanged);
    connect(&m_runSession, &AnalysisRunSession::pendingSourceDirectoryChanged, this,
            &ReviewWorkspaceStore::pendingAnalysisSourceDirectoryChanged);
    connect(&m_runSession, &AnalysisRunSession::pendingStatusesChanged, this,
            &ReviewWorkspaceStore::pendingAnalysisStatusesChanged);
    connect(&m_runSession, &AnalysisRunSession::progressed, this,
            &ReviewWorkspaceStore::showRunProgress);
    connect(&m_runSession, &AnalysisRunSession::inventoryListed, this,
            &ReviewWorkspaceStore::applyAnalysisInventory);
    connect(&m_runSession, &AnalysisRunSession::finished, this,
            &ReviewWorkspaceStore::openCompletedAnalysis);
    // A failed run becomes interrupted while a photo is on screen, otherwise failed.
    connect(&m_runSession, &AnalysisRunSession::failed, this, [this](const ErrorPtr &error) {
        transitionToRecoverableFailure(AnalysisFailures::analysis(error));
    });
    connect(&m_opener, &AnalysisDocumentOpener::loadingChanged, this,
            &ReviewWorkspaceStore::loadingAnalysisChanged);
    connect(&m_opener, &AnalysisDocumentOpener::shown, this,
            &ReviewWorkspaceStore::loadedAnalysisShown);
}

ReviewWorkspaceStore::~ReviewWorkspaceStore() = default;

QString ReviewWorkspaceStore::noSessionLabel()
{
    return TessaroLocalization::string(QStringLiteral("No session"));
}

// cleanPath drops a trailing slash first: "/a/b/" names "b", where QFileInfo alone would give an
// empty name.
QString ReviewWorkspaceStore::folderName(const QString &path)
{
    return QFileInfo(QDir::cleanPath(path)).fileName();
}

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
    if (m_lists.setGroups(std::move(groups)))
        Q_EMIT groupsChanged();
}

void ReviewWorkspaceStore::setUngrouped(QList<AnalysisPhoto> ungrouped)
{
    if (m_lists.setUngrouped(std::move(ungrouped)))
        Q_EMIT ungroupedChanged();
}

void ReviewWorkspaceStore::setSidebarGroups(QList<AnalysisGroup> groups)
{
    if (m_lists.setSidebarGroups(std::move(groups)))
        Q_EMIT sidebarGroupsChanged();
}

void ReviewWorkspaceStore::setSourceLabel(const QString &label)
{
    if (assignIfChanged(m_sourceLabel, label))
        Q_EMIT sourceLabelChanged();
}

// On a change the recorder opens the new file's session (nothing when cleared), the watcher moves
// to the new folder, and only then does the signal go out.
void ReviewWorkspaceStore::setReviewStateURL(const std::optional<QString> &url)
{
    if (!assignIfChanged(m_reviewStateURL, url))
        return;
    if (m_reviewStateURL)
        m_decisionRecorder.openSession(*m_reviewStateURL);
    watchReviewState();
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

// Delegated to the run session; its changed signal returns through the connection made in the
// constructor.
void ReviewWorkspaceStore::setPendingAnalysisSourceDirectory(const std::optional<QString> &folder)
{
    m_runSession.setPendingSourceDirectory(folder);
}

void ReviewWorkspaceStore::setPendingAnalysisStatuses(
    const QMap<AnalysisStorageMode, ExistingAnalysisStatus> &statuses)
{
    m_runSession.setPendingStatuses(statuses);
}

// Emits even when the change left the selection as it was.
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

// This overload tells the lists that membership changed in general; the overload below limits it
// to one photo.
void ReviewWorkspaceStore::changeCollectionPresentation(
    const std::function<void(ReviewCollectionPresentationController &)> &change)
{
    change(m_collectionPresentation);
    m_lists.collectionMembershipChanged();
    Q_EMIT collectionPresentationChanged();
}

void ReviewWorkspaceStore::changeCollectionPresentation(
    const QString &photoID,
    const std::function<void(ReviewCollectionPresentationController &)> &change)
{
    change(m_collectionPresentation);
    m_lists.followCollectionMembership(photoID);
    Q_EMIT collectionPresentationChanged();
}

// Any change of the analysis presentation invalidates the derived photo lists.
void ReviewWorkspaceStore::changeAnalysisPresentation(
    const std::function<void(AnalysisInventoryPresentationController &)> &change)
{
    change(m_analysisPresentation);
    invalidateDerivedPhotos();
    Q_EMIT analysisPresentationChanged();
}

// The mode is read before beginSession changes it. Photos are kept when the provisional view is
// kept, or when existing groups are reused and the view was not already allPhotos; reuse after
// allPhotos rebuilds them.
AnalysisInventorySessionDisposition ReviewWorkspaceStore::beginPresentationSession(
    bool isSameSource, bool hasExistingGroups,
    const QList<SkippedImageSample> &existingRawPreviewSamples)
{
    const bool wasProvisional =
        m_analysisPresentation.mode() == AnalysisInventoryPresentationController::Mode::allPhotos;
    const AnalysisInventorySessionDisposition disposition = m_analysisPresentation.beginSession(
        isSameSource, hasExistingGroups, existingRawPreviewSamples);
    const bool keepsPhotos =
        disposition == AnalysisInventorySessionDisposition::keepProvisional ||
        (disposition == AnalysisInventorySessionDisposition::reuseExistingGroups &&
         !wasProvisional);
    if (!keepsPhotos)
        invalidateDerivedPhotos();
    Q_EMIT analysisPresentationChanged();
    return disposition;
}

void ReviewWorkspaceStore::invalidateDerivedPhotos()
{
    m_lists.invalidateDerivedPhotos();
}

void ReviewWorkspaceStore::releaseDerivedShares()
{
    m_lists.releaseDerivedShares();
}

// Raw preview samples come only from finalized scan diagnostics; without diagnostics the list is
// empty.
QList<SkippedImageSample> ReviewWorkspaceStore::finalizedRawPreviewSamples() const
{
    return m_scanDiagnostics ? m_scanDiagnostics->rawPreviewSamples : QList<SkippedImageSample>();
}

// The pair is (picked change, rated change) added to the current summary: 10 picked and 4 rated
// with {1, -1} gives 11 and 3.
WorkspaceSummary
ReviewWorkspaceStore::summaryWithCountChange(std::pair<qint64, qint64> change) const
{
    WorkspaceSummary summary = m_summary;
    summary.pickedCount += change.first;
    summary.ratedCount += change.second;
    return summary;
}

// countChange is filled by the lists. analysisPresentationChanged is always emitted, the list
// signals only when the merge reports a change.
AnalysisInventoryMerge
ReviewWorkspaceStore::mergeInventory(const AnalysisHelperInventoryBatch &batch,
                                     std::pair<qint64, qint64> &countChange)
{
    AnalysisInventoryMerge merge =
        m_lists.mergeInventory(batch, finalizedRawPreviewSamples(), countChange);
    Q_EMIT analysisPresentationChanged();
    if (merge.groupsChanged)
        Q_EMIT groupsChanged();
    if (merge.ungroupedChanged)
        Q_EMIT ungroupedChanged();
    return merge;
}

// Returned as a copy, so callers hold nothing that points into lists that later change.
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

// A photo in the raw preview group can be moved to but not decided; with no resolved group the
// photo can be decided.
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

// Keeps the photos that match the rule currently selected in the export store.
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

// Counts photos whose rating is above 0.
qint64 ReviewWorkspaceStore::ratedPhotosCount() const
{
    return std::count_if(allPhotos().cbegin(), allPhotos().cend(),
                         [](const AnalysisPhoto &photo) { return hasRating(photo.decision); });
}

// True in exactly the cases where retryLastAnalysis finds a folder.
bool ReviewWorkspaceStore::canRetryLastAnalysis() const
{
    return m_analysisCompletion.has_value() ||
           m_sessionController.lastSourceDirectory().has_value();
}

void ReviewWorkspaceStore::rebuildSidebarGroups()
{
    setSidebarGroups(m_lists.assembledSidebarGroups(finalizedRawPreviewSamples()));
}

// Timers are stopped before the reset, so none fires for a removal the reset discarded.
void ReviewWorkspaceStore::resetCollectionPresentation()
{
    m_collectionPresentation.stopRemovalTimers();
    changeCollectionPresentation(
        [](ReviewCollectionPresentationController &presentation) { presentation.reset(); });
}

// With a photo on screen the failure is interrupted, so review can go on; otherwise the workspace
// is failed.
void ReviewWorkspaceStore::transitionToRecoverableFailure(const AnalysisFailure &failure)
{
    if (m_selection.currentPhoto(reviewGroups()))
        setState(WorkspaceState::interrupted(failure));
    else
        setState(WorkspaceState::failed(failure));
}

void ReviewWorkspaceStore::refreshLocalizedState()
{
    // An empty window has no session.
    if (m_state.kind() == WorkspaceState::Kind::empty) {
        setSourceLabel(noSessionLabel());
        return;
    }
    // A known photo folder names the session.
    if (m_sourceRoot) {
        setSourceLabel(folderName(*m_sourceRoot));
        return;
    }
    // A failure keeps whatever label it showed.
    if (m_state.kind() == WorkspaceState::Kind::failed)
        return;
    // An analysis without a folder.
    setSourceLabel(TessaroLocalization::string(QStringLiteral("Loaded analysis")));
}

void ReviewWorkspaceStore::revealSourceFolder()
{
    // Nothing happens for a missing, empty or nonexistent source root.
    if (!m_sourceRoot || m_sourceRoot->isEmpty() || !QFileInfo::exists(*m_sourceRoot))
        return;
    // The analysis names its source; only a folder is ever opened, since a file
    // would go to whatever application the desktop picks for it.
    if (QFileInfo(QFileInfo(*m_sourceRoot).canonicalFilePath()).isDir())
        m_environment.revealFolder(*m_sourceRoot);
    else
        m_environment.showItem(*m_sourceRoot);
}

// Copies only in interrupted or failed states that carry a failure.
void ReviewWorkspaceStore::copyFailureDiagnostics()
{
    const auto kind = m_state.kind();
    if (kind != WorkspaceState::Kind::interrupted && kind != WorkspaceState::Kind::failed)
        return;
    if (m_state.failure())
        m_environment.copyText(m_state.failure()->diagnostics);
}

// Remembers only while reviewing, with no start prompt waiting for an answer and a known analysis
// file, whose URL is the key.
void ReviewWorkspaceStore::rememberCurrentSessionSelection()
{
    const auto kind = m_state.kind();
    if (kind == WorkspaceState::Kind::failed || kind == WorkspaceState::Kind::empty)
        return;
    if (m_analysisReviewStartPrompt || !m_analysisURL)
        return;
    m_environment.selectionMemory->remember(*m_analysisURL, m_selection.selectedGroupID,
                                            m_selection.selectedPhotoID);
}

// Nothing changes when no selection is remembered for this analysis.
void ReviewWorkspaceStore::restoreSessionSelection(const QString &analysisURL)
{
    const std::optional<RecentSessionSelection> remembered =
        m_environment.selectionMemory->restore(analysisURL);
    if (!remembered)
        return;
    const QList<AnalysisGroup> &groups = reviewGroups();
    changeSelection([&](ReviewSelectionController &selection) {
        selection.restore(remembered->selectedGroupID, remembered->selectedPhotoID, groups);
    });
}

void ReviewWorkspaceStore::loadAnalysisDocument(const QString &analysisURL, bool remember,
                                                bool preservePhotoExportState,
                                                bool rememberSelection, AnalysisLoaded loaded)
{
    // Held before it is read, so a deletion can neither start under the
    // window nor have left half of it.
    m_sessionController.holdSession(QFileInfo(analysisURL).absolutePath());
    m_opener.open(analysisURL,
                  [this, analysisURL, remember, preservePhotoExportState, rememberSelection,
                   loaded = std::move(loaded)](const Result<PreparedAnalysis> &document) {
                      // Read before showLoadedAnalysis resets the selection, so loaded receives
                      // the photo that was selected before this load.
                      const std::optional<QString> photoOnScreen = m_selection.selectedPhotoID;
                      showLoadedAnalysis(analysisURL, document, remember, preservePhotoExportState,
                                         rememberSelection);
                      if (loaded)
                          loaded(photoOnScreen);
                  });
}

void ReviewWorkspaceStore::showLoadedAnalysis(const QString &analysisURL,
                                              const Result<PreparedAnalysis> &loaded, bool remember,
                                              bool preservePhotoExportState, bool rememberSelection)
{
    // A failure changes nothing but the state (and lets Retry find a damaged session's
    // folder).
    if (!loaded) {
        const auto *loadError = errorAs<AnalysisDocumentLoadError>(loaded.error());
        if (loadError && loadError->kind() == AnalysisDocumentLoadError::Kind::reviewState &&
            loadError->sourceRoot())
            m_sessionController.setLastSourceDirectory(QDir::cleanPath(*loadError->sourceRoot()));
        setState(
            WorkspaceState::failed(AnalysisFailures::documentLoad(analysisURL, loaded.error())));
        return;
    }
    const AnalysisDocument &document = loaded.value().document;

    // Remember the session (storage mode, last folder, bookmark).
    m_sessionController.registerLoadedAnalysis(analysisURL, document.sourceRoot, remember);

    // The selection remembered for this analysis is restored.
    load(loaded.value(), analysisURL, true, preservePhotoExportState, rememberSelection);

    // Without a photo folder the label is the name of the folder holding the analysis file:
    // "/s/out/analysis.json" gives "out".
    setSourceLabel(document.sourceRoot ? folderName(*document.sourceRoot)
                                       : QFileInfo(analysisURL).absoluteDir().dirName());
}

void ReviewWorkspaceStore::load(const PreparedAnalysis &analysis,
                                const std::optional<QString> &analysisURL, bool restoreSelection,
                                bool preservePhotoExportState, bool rememberSelection)
{
    const AnalysisDocument &document = analysis.document;
    // Following the run stops first, so no batch merges into the lists being replaced.
    m_runSession.stopFollowing();
    // History entries refer to the previous lists, so they are dropped.
    changeDecisionHistory([](ReviewDecisionHistory &history) { history.clear(); });
    changeAnalysisPresentation([](AnalysisInventoryPresentationController &presentation) {
        presentation = AnalysisInventoryPresentationController();
    });
    resetCollectionPresentation();
    setAnalysisCompletion(std::nullopt);
    setAnalysisReviewStartPrompt(std::nullopt);
    setSummary(analysis.summary);
    setScanDiagnostics(document.scanDiagnostics);
    setGroups(document.groups);
    setUngrouped(document.ungrouped);
    // Nothing listed by a helper run and nothing leaving a collection: the review's photos and
    // collections are the prepared ones.
    m_lists.takePrepared(analysis.reviewPhotos, analysis.collections);
    // Built after groups, ungrouped and the prepared lists are in place.
    rebuildSidebarGroups();
    // The loader already confined the declared location to the session folder.
    setReviewStateURL(document.reviewStatePath);
    setSourceRoot(document.sourceRoot);
    setAnalysisURL(analysisURL);
    // Export reads only from the folder the session belongs to, whatever
    // the document says (a received photo folder may name a wider one).
    const AnalysisSessionSource exportSource =
        analysisURL ? AnalysisSessionSource::of(m_runSession.analysisStorageResolver(),
                                                *analysisURL, document.sourceRoot,
                                                m_sessionController.lastSourceDirectory())
                    : AnalysisSessionSource{};
    m_photoExportStore.configure(exportSource.photoFolder, m_reviewStateURL,
                                 preservePhotoExportState, exportSource.refusedSourceRoot);
    // Reset to the first sidebar group first, so the workspace still has a selection when none is
    // remembered or it no longer resolves.
    changeSelection(
        [this](ReviewSelectionController &selection) { selection.reset(sidebarGroups()); });
    if (restoreSelection && analysisURL)
        restoreSessionSelection(*analysisURL);
    // Set before remembering, since rememberCurrentSessionSelection does nothing while the state
    // is failed or empty.
    setState(WorkspaceState::ready());
    if (rememberSelection)
        rememberCurrentSessionSelection();
    // Indexed only once the lists are final.
    indexLoadedLists();
    m_observability.track(
        TessaroAnalyticsEvent::reviewOpened(document.summary.totalPhotos, sidebarGroups().size()));
}

void ReviewWorkspaceStore::indexLoadedLists()
{
    // The generation is captured so takeOpenedIndexes can refuse indexes built for lists that
    // changed since.
    const quint64 generation = m_lists.generation();
    m_opener.index(groups(), ungrouped(), [this, generation](OpenedAnalysisIndexes &indexes) {
        // Indexes of lists that gained, lost or moved a photo meanwhile describe other lists;
        // what the lists do not keep, the opener frees.
        indexes = m_lists.takeOpenedIndexes(std::move(indexes), generation);
    });
}

void ReviewWorkspaceStore::loadDeferredInitialAnalysisIfNeeded(std::function<void()> finished)
{
    // finished runs after the launch file's analysis has been shown and is also handed to
    // openLaunchFileOnce. The launch file is loaded with its remember flag, without keeping export
    // state, and remembering the selection.
    m_opener.openLaunchFileOnce(
        [this, finished](const QString &url, bool remember) {
            loadAnalysisDocument(url, remember, false, true,
                                 [finished](const std::optional<QString> &) {
                                     if (finished)
                                         finished();
                                 });
        },
        finished);
}

void ReviewWorkspaceStore::prepareAnalysis(const QString &folder)
{
    m_runSession.prepare(folder);
}

// Without a pending folder nothing happens. When an analysis already exists for the folder and
// mode, it is loaded instead of run again; the choice is remembered and the pending folder cleared
// before loading.
void ReviewWorkspaceStore::openPendingAnalysis(AnalysisStorageMode storageMode,
                                               bool rememberAsDefault)
{
    const std::optional<QString> folder = m_runSession.pendingSourceDirectory();
    if (!folder)
        return;
    const std::optional<QString> existing =
        analysisStorageResolver().existingAnalysisURL(*folder, storageMode);
    if (!existing) {
        startPendingAnalysis(storageMode, rememberAsDefault);
        return;
    }
    m_sessionController.rememberStorageChoice(*folder, storageMode, rememberAsDefault);
    m_runSession.clearPending();
    loadAnalysisDocument(*existing, true, false, true);
}

// The choice is remembered and the pending folder cleared before the run starts.
void ReviewWorkspaceStore::startPendingAnalysis(AnalysisStorageMode storageMode,
                                                bool rememberAsDefault)
{
    const std::optional<QString> folder = m_runSession.pendingSourceDirectory();
    if (!folder)
        return;
    m_sessionController.rememberStorageChoice(*folder, storageMode, rememberAsDefault);
    m_runSession.clearPending();
    startAnalysis(*folder, storageMode);
}

void ReviewWorkspaceStore::startAnalysis(const QString &folder, AnalysisStorageMode storageMode)
{
    // An analysis still being opened is not shown over the new run.
    m_opener.drop();
    m_sessionController.setLastSourceDirectory(folder);
    m_sessionController.setStorageMode(storageMode);
    // Runs before the run's files are set, since it compares the folder with the current source
    // root.
    beginAnalysisSession(folder);
    const AnalysisRunFiles files = m_runSession.files(folder, storageMode);
    // Held before the run writes into the folder.
    m_sessionController.holdSession(files.outputDirectory);
    setReviewStateURL(files.reviewStateURL);
    m_photoExportStore.configure(folder, m_reviewStateURL, false);
    m_runSession.start(folder, storageMode);
}

// Progress changes only an analyzing state, so progress arriving after a cancel or failure does
// not bring analyzing back.
void ReviewWorkspaceStore::showRunProgress(const AnalysisProgress &progress)
{
    if (m_state.isAnalyzing())
        setState(WorkspaceState::analyzing(progress));
}

// Only startFresh clears the lists, summary, URLs, selection and export state; the other
// dispositions keep the current lists on screen while the run lists the folder. The starting
// progress is 0 of 1 and determinate.
void ReviewWorkspaceStore::beginAnalysisSession(const QString &folder)
{
    m_runSession.beginSession();
    // Compared before sourceRoot changes.
    const bool isSameSource = m_sourceRoot && AnalysisRunSession::sameFolder(*m_sourceRoot, folder);
    const QList<SkippedImageSample> rawSamples =
        m_scanDiagnostics ? m_scanDiagnostics->rawPreviewSamples : QList<SkippedImageSample>();
    const bool hasExistingGroups = !sidebarGroups().isEmpty();
    const AnalysisInventorySessionDisposition disposition =
        beginPresentationSession(isSameSource, hasExistingGroups, rawSamples);
    changeDecisionHistory([](ReviewDecisionHistory &history) { history.clear(); });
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
    setSourceRoot(folder);
    setAnalysisCompletion(std::nullopt);
    setAnalysisReviewStartPrompt(std::nullopt);
    setSourceLabel(folderName(folder));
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
    Q_EMIT inventoryBatchStarted();
    // Set only while the batch is merged. A batch is skipped when no source root is known or the
    // run session gives no review-state URL for it.
    m_applyingInventory = true;
    const std::optional<QString> reviewStateURL =
        m_sourceRoot ? m_runSession.batchReviewStateURL(batch, *m_sourceRoot,
                                                        m_sessionController.storageMode())
                     : std::nullopt;
    if (reviewStateURL)
        mergeInventoryBatch(batch, *reviewStateURL);
    m_applyingInventory = false;
    Q_EMIT inventoryBatchApplied();
}

void ReviewWorkspaceStore::mergeInventoryBatch(const AnalysisHelperInventoryBatch &batch,
                                               const QString &reviewStateURL)
{
    // Noted before any list changes, so the same photo can be selected again afterwards.
    const std::optional<QString> notedPhotoID = m_selection.selectedPhotoID;
    // A batch naming another review-state file moves the session and points export at the batch's
    // photo folder.
    if (m_reviewStateURL != reviewStateURL) {
        setReviewStateURL(reviewStateURL);
        m_photoExportStore.configure(batch.sourceRoot, reviewStateURL, false);
    }
    // A batch into a loaded analysis starts the provisional view: everything is built anew.
    // Later batches change the lists in place, at the cost of the batch.
    const bool startsProvisionalView =
        m_analysisPresentation.mode() == AnalysisInventoryPresentationController::Mode::none;
    std::pair<qint64, qint64> countChange{0, 0};
    bool sidebarChanged = false;
    // The first batch replaces the lists through the presentation; later batches merge, collecting
    // count changes and whether the sidebar changed.
    if (startsProvisionalView) {
        AnalysisInventoryWorkspaceUpdate update;
        changeAnalysisPresentation([&](AnalysisInventoryPresentationController &presentation) {
            update =
                presentation.apply(batch.photos, batch.rawPreviewSamples, groups(), ungrouped());
        });
        setGroups(std::move(update.groups));
        setUngrouped(std::move(update.ungrouped));
    } else {
        sidebarChanged = mergeInventory(batch, countChange).changesSidebar();
    }
    // Provisional diagnostics while the folder is listed.
    ScanDiagnostics diagnostics;
    diagnostics.supportedCount = batch.total;
    diagnostics.rawPreviewSamples = m_analysisPresentation.provisionalRawPreviewSamples();
    diagnostics.skippedTotalCount = diagnostics.rawPreviewSamples.size();
    diagnostics.skippedRawCount = diagnostics.rawPreviewSamples.size();
    setScanDiagnostics(diagnostics);
    if (startsProvisionalView) {
        rebuildSidebarGroups();
        setSummary(m_analysisPresentation.summary(batch.total, groups(), ungrouped()));
    } else {
        if (sidebarChanged)
            Q_EMIT sidebarGroupsChanged();
        setSummary(provisionalSummary(batch.total, countChange));
    }
    // Keep the photo on screen, else start at the first provisional photo.
    changeSelection([&](ReviewSelectionController &selection) {
        // Photo locations are worked out at most once, by the first holds call that needs them,
        // and shared by later calls.
        std::optional<QList<PhotoLocations::Location>> places;
        const auto holds = [this, &places](qsizetype index, const AnalysisGroup &group,
                                           const QString &photoID) {
            return sidebarGroupHolds(index, group, photoID, places);
        };
        // The noted photo is kept when a sidebar group still holds it; otherwise the selection
        // starts at the first group.
        if (notedPhotoID && selection.selectPhoto(*notedPhotoID, sidebarGroups(), holds))
            return;
        selection.reset(sidebarGroups());
    });
}

// The total is the larger of the batch total and the listed photos: 120 announced with 130 listed
// gives 130. Grouped and ungrouped counts are summed only in existingGroups mode and are 0
// otherwise.
WorkspaceSummary
ReviewWorkspaceStore::provisionalSummary(qint64 total, std::pair<qint64, qint64> countChange) const
{
    WorkspaceSummary summary = summaryWithCountChange(countChange);
    summary.totalPhotos = std::max<qint64>(total, allPhotos().size());
    summary.groupedCount = 0;
    summary.ungroupedCount = 0;
    if (m_analysisPresentation.mode() ==
        AnalysisInventoryPresentationController::Mode::existingGroups) {
        for (const AnalysisGroup &group : groups())
            summary.groupedCount += group.photos.size();
        summary.ungroupedCount = ungrouped().size();
    }
    return summary;
}

void ReviewWorkspaceStore::openCompletedAnalysis(const AnalysisRunResult &result,
                                                 const QString &sourceDirectory)
{
    // The analysis is read and decoded off the main thread; the run's state shows meanwhile.
    loadAnalysisDocument(
        result.analysisURL, true, true, false,
        [this, result, sourceDirectory](const std::optional<QString> &photoOnScreen) {
            showCompletedAnalysis(result, sourceDirectory, photoOnScreen);
        });
}

void ReviewWorkspaceStore::showCompletedAnalysis(const AnalysisRunResult &result,
                                                 const QString &sourceDirectory,
                                                 const std::optional<QString> &notedPhotoID)
{
    // A load that failed leaves a state other than ready, and nothing more is shown.
    if (m_state.kind() != WorkspaceState::Kind::ready)
        return;
    // Ask whether to stay with the photo on screen.
    bool asked = false;
    // The prompt appears only when the photo that was on screen is found again and its group
    // resolves; otherwise review starts at the first group.
    if (notedPhotoID) {
        bool found = false;
        changeSelection([&](ReviewSelectionController &selection) {
            found = selection.selectPhoto(*notedPhotoID, sidebarGroups());
        });
        const AnalysisGroup *group = found ? m_selection.currentGroup(reviewGroups()) : nullptr;
        if (group) {
            setAnalysisReviewStartPrompt(
                AnalysisReviewStartPrompt{*notedPhotoID, group->id, group->displayName()});
            asked = true;
        }
    }
    if (!asked) {
        changeSelection(
            [this](ReviewSelectionController &selection) { selection.reset(sidebarGroups()); });
        rememberCurrentSessionSelection();
    }
    // The completion records the summary as it stands after the load.
    setAnalysisCompletion(
        AnalysisCompletion{sourceDirectory, result.outputDirectory, result.analysisURL, m_summary});
}

void ReviewWorkspaceStore::cancelAnalysis()
{
    // Any open in progress is dropped before the run is cancelled.
    m_opener.drop();
    m_runSession.cancel();
    // With a photo still reviewable the workspace becomes interrupted; otherwise it is emptied and
    // loses its label.
    if (canReviewCurrentPhoto()) {
        setState(WorkspaceState::interrupted(AnalysisFailure::cancelled()));
        return;
    }
    setState(WorkspaceState::empty());
    setSourceLabel(noSessionLabel());
}

void ReviewWorkspaceStore::retryLastAnalysis()
{
    // The last completed run's folder wins over the remembered folder, and the remembered storage
    // mode is used.
    const std::optional<QString> folder =
        m_analysisCompletion ? std::optional<QString>(m_analysisCompletion->sourceDirectory)
                             : m_sessionController.lastSourceDirectory();
    if (!folder)
        return;
    startAnalysis(*folder, m_sessionController.storageMode());
}

// Without a waiting prompt nothing happens; answering it clears the prompt and remembers the new
// selection.
void ReviewWorkspaceStore::startReviewFromFirstGroup()
{
    if (!m_analysisReviewStartPrompt)
        return;
    setAnalysisReviewStartPrompt(std::nullopt);
    changeSelection(
        [this](ReviewSelectionController &selection) { selection.reset(sidebarGroups()); });
    rememberCurrentSessionSelection();
}

void ReviewWorkspaceStore::continueReviewFromCurrentGroup()
{
    if (!m_analysisReviewStartPrompt)
        return;
    const AnalysisReviewStartPrompt prompt = *m_analysisReviewStartPrompt;
    setAnalysisReviewStartPrompt(std::nullopt);
    changeSelection([&](ReviewSelectionController &selection) {
        // The prompt's photo is selected again, or its group when the photo is gone.
        if (!selection.selectPhoto(prompt.currentPhotoID, sidebarGroups()))
            selection.selectGroup(prompt.currentGroupID, sidebarGroups());
    });
    rememberCurrentSessionSelection();
}

void ReviewWorkspaceStore::setRating(std::optional<qint64> rating)
{
    std::optional<ReviewCollectionKind> collection;
    if (const AnalysisPhoto *photo = photoToDecide(collection))
        m_decisionRecorder.setRating(AnalysisPhoto(*photo), collection, rating);
}

void ReviewWorkspaceStore::togglePick()
{
    std::optional<ReviewCollectionKind> collection;
    if (const AnalysisPhoto *photo = photoToDecide(collection))
        m_decisionRecorder.togglePick(AnalysisPhoto(*photo), collection);
}

// Returns null when the current photo cannot be decided. collection is set from the current group,
// empty when that group is not a collection.
const AnalysisPhoto *
ReviewWorkspaceStore::photoToDecide(std::optional<ReviewCollectionKind> &collection) const
{
    const QList<AnalysisGroup> &groups = reviewGroups();
    const AnalysisPhoto *current = m_selection.currentPhoto(groups);
    if (!canReviewCurrentPhoto() || !current)
        return nullptr;
    const AnalysisGroup *group = m_selection.currentGroup(reviewGroups());
    collection = group ? ReviewCollectionKinds::fromGroupID(group->id) : std::nullopt;
    return current;
}

void ReviewWorkspaceStore::connectDecisionRecorder()
{
    // Each recorder signal is mapped onto a store change; the connections live as long as the
    // store.
    ReviewDecisionRecorder *recorder = &m_decisionRecorder;
    connect(recorder, &ReviewDecisionRecorder::collectionRemovalScheduled, this,
            &ReviewWorkspaceStore::scheduleCollectionRemoval);
    connect(recorder, &ReviewDecisionRecorder::collectionRemovalCancelled, this,
            qOverload<ReviewCollectionKind, const QString &>(
                &ReviewWorkspaceStore::cancelCollectionRemoval));
    connect(
        recorder, &ReviewDecisionRecorder::collectionRemovalWithdrawn, this,
        qOverload<const ReviewCollectionRemoval &>(&ReviewWorkspaceStore::cancelCollectionRemoval));
    // A key is drawn at once, as saving, and the photo then reads what the file holds.
    connect(recorder, &ReviewDecisionRecorder::decisionShown, this,
            &ReviewWorkspaceStore::adoptDecision);
    connect(recorder, &ReviewDecisionRecorder::decisionAdopted, this,
            [this](const AnalysisPhoto &updated) {
                adoptDecision(updated);
                // The first save of a session makes its folder.
                if (!m_reviewStateWatcher)
                    watchReviewState();
            });
    connect(recorder, &ReviewDecisionRecorder::sessionDecisionsRead, this,
            &ReviewWorkspaceStore::adoptFileDecisions);
    // A failed write and an unwritable session both become a recoverable failure naming the
    // review-state folder, empty when no session is set.
    const auto notSaved = [this](const ErrorPtr &error) {
        const QString folder =
            m_reviewStateURL ? QFileInfo(*m_reviewStateURL).absolutePath() : QString();
        transitionToRecoverableFailure(AnalysisFailure::reviewUpdate(error, folder));
    };
    connect(recorder, &ReviewDecisionRecorder::decisionWriteFailed, this, notSaved);
    connect(recorder, &ReviewDecisionRecorder::sessionNotWritable, this, notSaved);
    connect(recorder, &ReviewDecisionRecorder::decisionRecorded, this,
            [this](const ReviewDecisionChange &change) {
                changeDecisionHistory(
                    [&](ReviewDecisionHistory &history) { history.record(change); });
            });
    connect(recorder, &ReviewDecisionRecorder::decisionWithdrawn, this,
            [this](const ReviewDecisionChange &change) {
                changeDecisionHistory(
                    [&](ReviewDecisionHistory &history) { history.withdraw(change); });
            });
    // The history commits an undo or redo only after the recorder reports it replayed.
    connect(recorder, &ReviewDecisionRecorder::decisionReplayed, this, [this](bool undo) {
        changeDecisionHistory([undo](ReviewDecisionHistory &history) {
            if (undo)
                history.commitUndo();
            else
                history.commitRedo();
        });
    });
    connect(recorder, &ReviewDecisionRecorder::decisionHistoryLost, this, [this] {
        changeDecisionHistory([](ReviewDecisionHistory &history) { history.clear(); });
    });
    connect(recorder, &ReviewDecisionRecorder::savingChanged, this,
            &ReviewWorkspaceStore::savingDecisionsChanged);
    connect(recorder, &ReviewDecisionRecorder::saveReported, this,
            &ReviewWorkspaceStore::decisionSaveReported);
    connect(recorder, &ReviewDecisionRecorder::pickChanged, this, [this](bool picked) {
        m_observability.track(TessaroAnalyticsEvent::pickChanged(picked));
    });
}

// DecisionWorkspace reads the store's members at each call, so the recorder always sees the
// current lists and URLs.
const QList<AnalysisPhoto> &ReviewWorkspaceStore::DecisionWorkspace::reviewPhotos() const
{
    return m_store.allPhotos();
}

const AnalysisPhoto *ReviewWorkspaceStore::DecisionWorkspace::reviewPhoto(const QString &path) const
{
    return m_store.photoInWorkspace(path);
}

const std::optional<QString> &ReviewWorkspaceStore::DecisionWorkspace::reviewStateURL() const
{
    return m_store.m_reviewStateURL;
}

const std::optional<QString> &ReviewWorkspaceStore::DecisionWorkspace::sourceRoot() const
{
    return m_store.m_sourceRoot;
}

const ReviewDecisionHistory &ReviewWorkspaceStore::DecisionWorkspace::decisionHistory() const
{
    return m_store.m_decisionHistory;
}

void ReviewWorkspaceStore::watchReviewState()
{
    // An empty folder when no review-state file is set.
    const QString folder =
        m_reviewStateURL ? QFileInfo(*m_reviewStateURL).absolutePath() : QString();
    if (m_reviewStateWatcher) {
        // A watcher already on exactly this folder is kept; any other is replaced.
        if (m_reviewStateWatcher->directories() == QStringList{folder})
            return;
        delete m_reviewStateWatcher;
        m_reviewStateWatcher = nullptr;
    }
    // A session whose folder is not made yet is watched from its first save on.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return;
    m_reviewStateWatcher = new QFileSystemWatcher(this);
    // If adding the path fails the watcher stays, watching nothing and unconnected; the next call
    // finds an empty list of directories, unequal to the folder, and replaces it.
    if (!m_reviewStateWatcher->addPath(folder))
        return;
    connect(m_reviewStateWatcher, &QFileSystemWatcher::directoryChanged, this,
            [this] { m_decisionRecorder.reloadSession(); });
}

// Changes are collected first and applied afterwards, because replacing a photo changes the lists
// being iterated. Photos whose decision is unchanged, or that the recorder is still saving, are
// skipped so the file does not overwrite a pending local decision.
void ReviewWorkspaceStore::adoptFileDecisions(const QHash<QString, ReviewDecision> &decisions)
{
    QList<AnalysisPhoto> changed;
    for (const AnalysisPhoto &photo : allPhotos()) {
        const auto found = decisions.constFind(photo.path);
        if (found == decisions.cend() || photo.decision == std::optional(*found) ||
            m_decisionRecorder.isSavingPhoto(photo.path))
            continue;
        AnalysisPhoto updated = photo;
        updated.decision = *found;
        changed.append(updated);
    }
    if (changed.isEmpty())
        return;
    bool sidebarChanged = false;
    std::pair<qint64, qint64> counts{0, 0};
    for (const AnalysisPhoto &updated : changed) {
        const auto [sidebar, change] = replacePhotoInWorkspace(updated);
        cancelSatisfiedCollectionRemovals(updated);
        sidebarChanged = sidebarChanged || sidebar;
        counts.first += change.first;
        counts.second += change.second;
    }
    // One sidebar signal and one summary update for the whole set.
    if (sidebarChanged)
        Q_EMIT sidebarGroupsChanged();
    setSummary(summaryWithCountChange(counts));
}

void ReviewWorkspaceStore::adoptDecision(const AnalysisPhoto &updated)
{
    const auto [sidebarChanged, counts] = replacePhotoInWorkspace(updated);
    cancelSatisfiedCollectionRemovals(updated);
    if (sidebarChanged)
        Q_EMIT sidebarGroupsChanged();
    setSummary(summaryWithCountChange(counts));
}

const AnalysisPhoto *ReviewWorkspaceStore::photoInWorkspace(const QString &path) const
{
    return m_lists.photo(path);
}

// The sidebar change is returned, not emitted, so callers replacing several photos emit it once.
std::pair<bool, std::pair<qint64, qint64>>
ReviewWorkspaceStore::replacePhotoInWorkspace(const AnalysisPhoto &photo)
{
    const ReviewPhotoLists::Replacement replacement =
        m_lists.replacePhoto(photo, finalizedRawPreviewSamples());
    if (replacement.groupsChanged)
        Q_EMIT groupsChanged();
    if (replacement.ungroupedChanged)
        Q_EMIT ungroupedChanged();
    Q_EMIT analysisPresentationChanged();
    return {replacement.sidebarChanged, replacement.countChange};
}

void ReviewWorkspaceStore::undoLastDecision()
{
    m_decisionRecorder.undo();
}

void ReviewWorkspaceStore::redoLastDecision()
{
    m_decisionRecorder.redo();
}

void ReviewWorkspaceStore::scheduleCollectionRemoval(const ReviewCollectionRemoval &removal)
{
    // Changes the presentation for this one photo before its timer starts.
    changeCollectionPresentation(removal.key.photoID,
                                 [&](ReviewCollectionPresentationController &presentation) {
                                     presentation.schedule(removal);
                                 });
    // The timer is the store's child, so it ends with the store.
    m_collectionPresentation.startRemovalTimer(removal, m_environment.collectionRemovalGracePeriod,
                                               this,
                                               [this](const ReviewCollectionRemoval &elapsed) {
                                                   // The elapsed removal is handed back to the store
                                                   // when the grace period ends.
                                                   collectionRemovalGracePeriodElapsed(elapsed);
                                               });
}

void ReviewWorkspaceStore::collectionRemovalGracePeriodElapsed(
    const ReviewCollectionRemoval &removal)
{
    // Committed only if the presentation says the photo leaves, given the group and photo selected
    // at that moment.
    if (m_collectionPresentation.leavesWhenElapsed(removal, m_selection.selectedGroupID,
                                                   m_selection.selectedPhotoID))
        commitCollectionRemoval(removal);
}

void ReviewWorkspaceStore::commitCollectionRemoval(const ReviewCollectionRemoval &removal)
{
    changeCollectionPresentation(removal.key.photoID,
                                 [&](ReviewCollectionPresentationController &presentation) {
                                     presentation.commitRemoval(removal);
                                 });
}

void ReviewWorkspaceStore::cancelCollectionRemoval(const ReviewCollectionRemoval &removal)
{
    // Cancels by key only while this removal is still the one pending.
    if (m_collectionPresentation.isPending(removal))
        cancelCollectionRemoval(removal.key.collection, removal.key.photoID);
}

void ReviewWorkspaceStore::cancelCollectionRemoval(ReviewCollectionKind collection,
                                                   const QString &photoID)
{
    // Nothing to cancel changes nothing the window shows: a decision's key then costs the
    // window one refresh, when its save is reported, not two.
    const ReviewCollectionRemovalKey key{collection, photoID};
    const auto &notice = m_collectionPresentation.notice;
    if (!m_collectionPresentation.pendingRemoval(key) && !(notice && notice->key == key))
        return;
    changeCollectionPresentation(photoID,
                                 [&](ReviewCollectionPresentationController &presentation) {
                                     presentation.cancelRemoval({collection, photoID});
                                 });
}

// A photo that qualifies for a collection again no longer leaves it.
void ReviewWorkspaceStore::cancelSatisfiedCollectionRemovals(const AnalysisPhoto &photo)
{
    for (ReviewCollectionKind kind : ReviewCollectionKinds::all()) {
        if (ReviewCollectionKinds::qualifies(kind, photo))
            cancelCollectionRemoval(kind, photo.path);
    }
}

void ReviewWorkspaceStore::commitPendingRemovalWhenLeaving(const std::optional<QString> &groupID,
                                                           const std::optional<QString> &photoID)
{
    if (const auto pending = m_collectionPresentation.pendingRemoval(groupID, photoID))
        commitCollectionRemoval(*pending);
}

void ReviewWorkspaceStore::undoCollectionRemoval(const ReviewCollectionRemoval &removal)
{
    const AnalysisPhoto *found = photoInWorkspace(removal.key.photoID);
    // A photo no longer in the workspace only has its notice dismissed.
    if (!found) {
        changeCollectionPresentation([&](ReviewCollectionPresentationController &presentation) {
            presentation.dismissNotice(removal.id);
        });
        return;
    }
    // Copied before the removal is cancelled, since cancelling changes the lists the pointer
    // refers to.
    const AnalysisPhoto photo = *found;
    cancelCollectionRemoval(removal);
    const bool isPicked = removal.key.collection == ReviewCollectionKind::picked;
    // The previous decision is applied again as a pick or rating change; once applied, the photo
    // is reselected if its collection's group is the one selected.
    m_decisionRecorder.apply(
        removal.previousDecision, photo,
        isPicked ? ReviewDecisionChangeKind::pick : ReviewDecisionChangeKind::rating,
        [this, removal, isPicked](bool applied) {
            if (!applied)
                return;
            if (m_selection.selectedGroupID ==
                ReviewCollectionKinds::groupID(removal.key.collection)) {
                changeSelection([&](ReviewSelectionController &selection) {
                    selection.selectedPhotoID = removal.key.photoID;
                });
                rememberCurrentSessionSelection();
            }
            if (isPicked)
                m_observability.track(TessaroAnalyticsEvent::pickChanged(true));
        });
}

void ReviewWorkspaceStore::dismissCollectionRemovalNotice(const QUuid &id)
{
    changeCollectionPresentation([&](ReviewCollectionPresentationController &presentation) {
        presentation.dismissNotice(id);
    });
}

void ReviewWorkspaceStore::copyExportablePhotosToDestination()
{
    // The export may report after the store is gone; the guarded pointer then skips the failure.
    const QPointer<ReviewWorkspaceStore> self(this);
    m_photoExportStore.copy(exportablePhotos(), [self](const ErrorPtr &error) {
        if (self)
            self->transitionToRecoverableFailure(AnalysisFailure::exportFailure(error));
    });
}

void ReviewWorkspaceStore::selectGroup(const std::optional<QString> &groupID)
{
    const ReviewSelectionController::Mark from = m_selection.mark();
    const QList<AnalysisGroup> &groups = reviewGroups();
    changeSelection(
        [&](ReviewSelectionController &selection) { selection.selectGroup(groupID, groups); });
    completeSelectionChange(from);
}

void ReviewWorkspaceStore::selectPhoto(const std::optional<QString> &photoID)
{
    // Ignores a missing id and any photo the current group does not hold.
    if (!photoID || !m_selection.currentGroupHolds(*photoID, reviewGroups()))
        return;
    const ReviewSelectionController::Mark from = m_selection.mark();
    changeSelection(
        [&](ReviewSelectionController &selection) { selection.selectedPhotoID = photoID; });
    completeSelectionChange(from);
}

void ReviewWorkspaceStore::selectNextPhoto()
{
    movePhoto(ReviewMoveDirection::next);
}

void ReviewWorkspaceStore::selectPreviousPhoto()
{
    movePhoto(ReviewMoveDirection::previous);
}

void ReviewWorkspaceStore::selectNextGroup()
{
    const ReviewSelectionController::Mark from = m_selection.mark();
    const QList<AnalysisGroup> &groups = reviewGroups();
    changeSelection(
        [&](ReviewSelectionController &selection) { selection.selectNextGroup(groups); });
    completeSelectionChange(from);
}

void ReviewWorkspaceStore::selectPreviousGroup()
{
    const ReviewSelectionController::Mark from = m_selection.mark();
    const QList<AnalysisGroup> &groups = reviewGroups();
    changeSelection(
        [&](ReviewSelectionController &selection) { selection.selectPreviousGroup(groups); });
    completeSelectionChange(from);
}

void ReviewWorkspaceStore::dismissNavigationNotice()
{
    changeSelection(
        [](ReviewSelectionController &selection) { selection.navigationNotice.reset(); });
}

void ReviewWorkspaceStore::movePhoto(ReviewMoveDirection direction)
{
    // The resolved group and photo, not the raw ids.
    const std::optional<AnalysisGroup> group = currentGroup();
    const std::optional<AnalysisPhoto> photo = currentPhoto();
    // The mark uses the resolved group and photo, so a stale id counts as a change once it
    // resolves to something else.
    const ReviewSelectionController::Mark from{group ? std::optional(group->id) : std::nullopt,
                                               photo ? std::optional(photo->path) : std::nullopt};
    changeSelection([&](ReviewSelectionController &selection) {
        selection.movePhoto(direction, group ? &*group : nullptr, sidebarGroups());
    });

    // Standing at an end of a collection on a photo that is leaving it: step off it.
    if (!m_selection.changedSince(from)) {
        if (const auto pending =
                m_collectionPresentation.pendingRemoval(from.groupID, from.photoID)) {
            // Looked up before the commit: the group's photos still hold the leaving photo.
            const std::optional<QString> fallback =
                ReviewSelectionController::fallbackPhotoID(photo->path, *group, direction);
            commitCollectionRemoval(*pending);
            const QList<AnalysisGroup> &groups = reviewGroups();
            changeSelection([&](ReviewSelectionController &selection) {
                selection.stepOffLeavingPhoto(fallback, group->id, groups);
            });
        }
    }
    completeSelectionChange(from);
}

void ReviewWorkspaceStore::completeSelectionChange(const ReviewSelectionController::Mark &from)
{
    // A photo that was leaving a collection goes once the selection leaves it.
    if (m_selection.changedSince(from))
        commitPendingRemovalWhenLeaving(from.groupID, from.photoID);
    // Opening a different group that is a collection is tracked with its photo count.
    if (from.groupID != m_selection.selectedGroupID) {
        const AnalysisGroup *group = m_selection.currentGroup(reviewGroups());
        const std::optional<ReviewCollectionKind> kind =
            group ? ReviewCollectionKinds::fromGroupID(group->id) : std::nullopt;
        if (kind)
            m_observability.track(
                TessaroAnalyticsEvent::reviewCollectionOpened(*kind, group->photos.size()));
    }
    // Every selection change ends by remembering the selection for this analysis.
    rememberCurrentSessionSelection();
}
