#include "workspace/ReviewWorkspaceStore.h"

#include "analysis/AnalysisDocumentLoader.h"
#include "analysis/AnalysisFailureCatalogue.h"
#include "common/AppSettings.h"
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
#include <QGuiApplication>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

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
    if (!environment.selectionMemory)
        environment.selectionMemory = ReviewSelectionMemory::shared();
    if (!environment.judgeFolder)
        environment.judgeFolder = &ReviewWorkspaceStore::judgeFolderInBackground;
    if (!environment.indexAnalysis)
        environment.indexAnalysis = &ReviewWorkspaceStore::indexAnalysisInBackground;
    if (!environment.loadAnalysis)
        environment.loadAnalysis = &ReviewWorkspaceStore::loadAnalysisInBackground;
    return environment;
}

// A continuation attached to a future that has already finished runs at once, inside the call
// that started the work; the callers count on the result coming in a later turn of the loop.
void laterOnMainThread(std::function<void()> work)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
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
      m_sessionController(sessionController), m_observability(observability),
      m_environment(withDefaults(std::move(environment))),
      m_runSession(*this, std::move(analysisHelper), std::move(analysisStorageResolver),
                   std::move(sourceFolderChangeDetector), observability, m_environment.now),
      m_decisionRecorder(m_decisionWorkspace, m_environment.now, m_environment.reviewStateFileCalls)
{
    connectDecisionRecorder();
    if (defersInitialAnalysisLoad)
        m_deferredInitialAnalysisURL =
            AppSettings::launchAnalysisURL(m_environment.processEnvironment);
    // Quitting does not wait for a large file to be decoded to the end.
    if (QCoreApplication *application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, [this] { dropPendingLoad(); });
}

ReviewWorkspaceStore::~ReviewWorkspaceStore()
{
    // Stopped without a signal: nothing is left to show it.
    if (m_pendingLoad)
        m_pendingLoad->store(true);
}

QString ReviewWorkspaceStore::noSessionLabel()
{
    return TessaroLocalization::string(QStringLiteral("No session"));
}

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

void ReviewWorkspaceStore::setReviewStateURL(const std::optional<QString> &url)
{
    if (!assignIfChanged(m_reviewStateURL, url))
        return;
    if (m_reviewStateURL)
        m_decisionRecorder.openSession(*m_reviewStateURL);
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

void ReviewWorkspaceStore::setJudgingAnalysisSourceDirectory(const std::optional<QString> &folder)
{
    if (assignIfChanged(m_judgingAnalysisSourceDirectory, folder))
        Q_EMIT judgingAnalysisSourceDirectoryChanged();
}

void ReviewWorkspaceStore::judgeFolderInBackground(
    std::function<FolderJudgement()> judge, std::function<void(const FolderJudgement &)> done)
{
    QtConcurrent::run(std::move(judge))
        .then(QCoreApplication::instance(),
              [done = std::move(done)](const FolderJudgement &judgement) {
                  laterOnMainThread([done, judgement] { done(judgement); });
              });
}

void ReviewWorkspaceStore::loadAnalysisInBackground(
    std::function<Result<PreparedAnalysis>()> load,
    std::function<void(Result<PreparedAnalysis>)> done)
{
    QtConcurrent::run(std::move(load))
        .then(QCoreApplication::instance(),
              [done = std::move(done)](QFuture<Result<PreparedAnalysis>> loaded) {
                  laterOnMainThread([done, document = loaded.takeResult()] { done(document); });
              });
}

void ReviewWorkspaceStore::indexAnalysisInBackground(
    std::function<OpenedAnalysisIndexes()> build, std::function<void(OpenedAnalysisIndexes)> done)
{
    QtConcurrent::run(std::move(build))
        .then(QCoreApplication::instance(),
              [done = std::move(done)](QFuture<OpenedAnalysisIndexes> built) {
                  // Taken, not copied: an index still shared with the future would be copied
                  // whole by the first photo appended to it.
                  done(built.takeResult());
              });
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

void ReviewWorkspaceStore::changeAnalysisPresentation(
    const std::function<void(AnalysisInventoryPresentationController &)> &change)
{
    change(m_analysisPresentation);
    invalidateDerivedPhotos();
    Q_EMIT analysisPresentationChanged();
}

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

QList<SkippedImageSample> ReviewWorkspaceStore::finalizedRawPreviewSamples() const
{
    return m_scanDiagnostics ? m_scanDiagnostics->rawPreviewSamples : QList<SkippedImageSample>();
}

WorkspaceSummary
ReviewWorkspaceStore::summaryWithCountChange(std::pair<qint64, qint64> change) const
{
    WorkspaceSummary summary = m_summary;
    summary.pickedCount += change.first;
    summary.ratedCount += change.second;
    return summary;
}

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

void ReviewWorkspaceStore::rebuildSidebarGroups()
{
    setSidebarGroups(m_lists.assembledSidebarGroups(finalizedRawPreviewSamples()));
}

void ReviewWorkspaceStore::resetCollectionPresentation()
{
    m_collectionPresentation.stopRemovalTimers();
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
    m_environment.selectionMemory->remember(*m_analysisURL, m_selection.selectedGroupID,
                                            m_selection.selectedPhotoID);
}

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

void ReviewWorkspaceStore::dropPendingLoad()
{
    if (!m_pendingLoad)
        return;
    m_pendingLoad->store(true);
    m_pendingLoad.reset();
    Q_EMIT loadingAnalysisChanged();
}

void ReviewWorkspaceStore::loadAnalysisDocument(const QString &analysisURL, bool remember,
                                                bool preservePhotoExportState,
                                                bool rememberSelection, AnalysisLoaded loaded)
{
    // Held before it is read, so a deletion can neither start under the
    // window nor have left half of it.
    m_sessionController.holdSession(QFileInfo(analysisURL).absolutePath());
    const bool wasLoading = isLoadingAnalysis();
    if (m_pendingLoad)
        m_pendingLoad->store(true);
    const auto stop = std::make_shared<std::atomic_bool>(false);
    m_pendingLoad = stop;
    if (!wasLoading)
        Q_EMIT loadingAnalysisChanged();
    const QPointer<ReviewWorkspaceStore> self(this);
    // Load with saved decisions and render sources applied.
    m_environment.loadAnalysis(
        [analysisURL, stop]() -> Result<PreparedAnalysis> {
            Result<AnalysisDocument> document =
                AnalysisDocumentLoader::load(analysisURL, stop.get());
            if (!document)
                return document.error();
            return PreparedAnalysis::of(document.takeValue());
        },
        [self, stop, analysisURL, remember, preservePhotoExportState, rememberSelection,
         loaded = std::move(loaded)](Result<PreparedAnalysis> document) {
            if (!self || self->m_pendingLoad != stop)
                return;
            self->m_showingLoadedAnalysis = true;
            self->m_pendingLoad.reset();
            Q_EMIT self->loadingAnalysisChanged();
            const std::optional<QString> photoOnScreen = self->m_selection.selectedPhotoID;
            self->showLoadedAnalysis(analysisURL, document, remember, preservePhotoExportState,
                                     rememberSelection);
            if (loaded)
                loaded(photoOnScreen);
            if (!self)
                return;
            self->m_showingLoadedAnalysis = false;
            Q_EMIT self->loadedAnalysisShown();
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

    load(loaded.value(), analysisURL, true, preservePhotoExportState, rememberSelection);

    setSourceLabel(document.sourceRoot ? folderName(*document.sourceRoot)
                                       : QFileInfo(analysisURL).absoluteDir().dirName());
}

void ReviewWorkspaceStore::load(const PreparedAnalysis &analysis,
                                const std::optional<QString> &analysisURL, bool restoreSelection,
                                bool preservePhotoExportState, bool rememberSelection)
{
    const AnalysisDocument &document = analysis.document;
    m_runSession.stopFollowing();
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
    changeSelection(
        [this](ReviewSelectionController &selection) { selection.reset(sidebarGroups()); });
    if (restoreSelection && analysisURL)
        restoreSessionSelection(*analysisURL);
    setState(WorkspaceState::ready());
    if (rememberSelection)
        rememberCurrentSessionSelection();
    indexLoadedLists();
    m_observability.track(
        TessaroAnalyticsEvent::reviewOpened(document.summary.totalPhotos, sidebarGroups().size()));
}

void ReviewWorkspaceStore::indexLoadedLists()
{
    const QPointer<ReviewWorkspaceStore> self(this);
    const quint64 generation = m_lists.generation();
    // The copies share the lists; a change in place meanwhile gives the store lists of its own.
    m_environment.indexAnalysis(
        [groups = groups(), ungrouped = ungrouped()] {
            return OpenedAnalysisIndexes::of(groups, ungrouped);
        },
        [self, generation](OpenedAnalysisIndexes indexes) {
            // Indexes of 100,000 photos take tens of milliseconds to free: whatever is not
            // taken goes back to a pool thread for that.
            OpenedAnalysisIndexes unused =
                self ? self->m_lists.takeOpenedIndexes(std::move(indexes), generation)
                     : std::move(indexes);
            if (unused.locations || unused.reviewPositions)
                QThreadPool::globalInstance()->start([unused = std::move(unused)] {});
        });
}

void ReviewWorkspaceStore::loadDeferredInitialAnalysisIfNeeded(std::function<void()> finished)
{
    if (!m_deferredInitialAnalysisURL) {
        if (finished)
            finished();
        return;
    }
    // Cleared before the yield, so a second call meanwhile finds nothing to open.
    const QString url = *m_deferredInitialAnalysisURL;
    m_deferredInitialAnalysisURL.reset();
    // Yield the main thread once.
    QTimer::singleShot(0, this, [this, url, finished = std::move(finished)] {
        // The launch file is remembered like any other loaded analysis.
        const bool remember =
            AppSettings::launchAnalysisURL(m_environment.processEnvironment).has_value();
        loadAnalysisDocument(url, remember, false, true,
                             [finished](const std::optional<QString> &) {
                                 if (finished)
                                     finished();
                             });
    });
}

void ReviewWorkspaceStore::prepareAnalysis(const QString &folder)
{
    m_runSession.prepare(folder);
}

void ReviewWorkspaceStore::openPendingAnalysis(AnalysisStorageMode storageMode,
                                               bool rememberAsDefault)
{
    m_runSession.openPending(storageMode, rememberAsDefault);
}

void ReviewWorkspaceStore::startPendingAnalysis(AnalysisStorageMode storageMode,
                                                bool rememberAsDefault)
{
    m_runSession.startPending(storageMode, rememberAsDefault);
}

void ReviewWorkspaceStore::startAnalysis(const QString &folder, AnalysisStorageMode storageMode)
{
    m_runSession.start(folder, storageMode);
}

void ReviewWorkspaceStore::beginAnalysisSession(const QString &folder)
{
    m_runSession.beginSession(folder);
}

void ReviewWorkspaceStore::applyAnalysisInventory(const AnalysisHelperInventoryBatch &batch)
{
    m_runSession.applyInventory(batch);
}

void ReviewWorkspaceStore::cancelAnalysis()
{
    m_runSession.cancel();
}

void ReviewWorkspaceStore::retryLastAnalysis()
{
    m_runSession.retry();
}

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
    ReviewDecisionRecorder *recorder = &m_decisionRecorder;
    connect(recorder, &ReviewDecisionRecorder::collectionRemovalScheduled, this,
            &ReviewWorkspaceStore::scheduleCollectionRemoval);
    connect(recorder, &ReviewDecisionRecorder::collectionRemovalCancelled, this,
            qOverload<ReviewCollectionKind, const QString &>(
                &ReviewWorkspaceStore::cancelCollectionRemoval));
    connect(
        recorder, &ReviewDecisionRecorder::collectionRemovalWithdrawn, this,
        qOverload<const ReviewCollectionRemoval &>(&ReviewWorkspaceStore::cancelCollectionRemoval));
    connect(recorder, &ReviewDecisionRecorder::decisionAdopted, this,
            &ReviewWorkspaceStore::adoptDecision);
    connect(recorder, &ReviewDecisionRecorder::decisionWriteFailed, this,
            [this](const ErrorPtr &error) {
                transitionToRecoverableFailure(AnalysisFailure::reviewUpdate(error));
            });
    connect(recorder, &ReviewDecisionRecorder::decisionRecorded, this,
            [this](const ReviewDecisionChange &change) {
                changeDecisionHistory(
                    [&](ReviewDecisionHistory &history) { history.record(change); });
            });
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
    connect(recorder, &ReviewDecisionRecorder::pickChanged, this, [this](bool picked) {
        m_observability.track(TessaroAnalyticsEvent::pickChanged(picked));
    });
}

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
    changeCollectionPresentation(removal.key.photoID,
                                 [&](ReviewCollectionPresentationController &presentation) {
                                     presentation.schedule(removal);
                                 });
    // The timer is the store's child, so it ends with the store.
    m_collectionPresentation.startRemovalTimer(removal, m_environment.collectionRemovalGracePeriod,
                                               this,
                                               [this](const ReviewCollectionRemoval &elapsed) {
                                                   collectionRemovalGracePeriodElapsed(elapsed);
                                               });
}

void ReviewWorkspaceStore::collectionRemovalGracePeriodElapsed(
    const ReviewCollectionRemoval &removal)
{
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
    if (m_collectionPresentation.isPending(removal))
        cancelCollectionRemoval(removal.key.collection, removal.key.photoID);
}

void ReviewWorkspaceStore::cancelCollectionRemoval(ReviewCollectionKind collection,
                                                   const QString &photoID)
{
    changeCollectionPresentation(photoID,
                                 [&](ReviewCollectionPresentationController &presentation) {
                                     presentation.cancelRemoval({collection, photoID});
                                 });
}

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
    if (!found) {
        changeCollectionPresentation([&](ReviewCollectionPresentationController &presentation) {
            presentation.dismissNotice(removal.id);
        });
        return;
    }
    const AnalysisPhoto photo = *found;
    cancelCollectionRemoval(removal);
    const bool isPicked = removal.key.collection == ReviewCollectionKind::picked;
    if (!m_decisionRecorder.apply(removal.previousDecision, photo,
                                  isPicked ? ReviewDecisionChangeKind::pick
                                           : ReviewDecisionChangeKind::rating))
        return;
    if (m_selection.selectedGroupID == ReviewCollectionKinds::groupID(removal.key.collection)) {
        changeSelection([&](ReviewSelectionController &selection) {
            selection.selectedPhotoID = removal.key.photoID;
        });
        rememberCurrentSessionSelection();
    }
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
    if (from.groupID != m_selection.selectedGroupID) {
        const AnalysisGroup *group = m_selection.currentGroup(reviewGroups());
        const std::optional<ReviewCollectionKind> kind =
            group ? ReviewCollectionKinds::fromGroupID(group->id) : std::nullopt;
        if (kind)
            m_observability.track(
                TessaroAnalyticsEvent::reviewCollectionOpened(*kind, group->photos.size()));
    }
    rememberCurrentSessionSelection();
}
