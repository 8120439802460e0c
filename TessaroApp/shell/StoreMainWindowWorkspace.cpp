#include "shell/StoreMainWindowWorkspace.h"

#include "analysis/AnalysisRunner.h"
#include "analysis/ReviewCollectionKind.h"
#include "common/AppSettings.h"
#include "diagnostics/ObservabilityCenter.h"
#include "export/KdeConnectDeviceChooser.h"
#include "export/PhotoAirDropSender.h"
#include "export/PhotoExportDestinationPicker.h"
#include "export/PhotoExportStore.h"
#include "workspace/ReviewSessionController.h"
#include "workspace/ReviewWorkspaceStore.h"

#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <utility>

StoreMainWindowWorkspace::StoreMainWindowWorkspace(const QString &bundleLocation, QObject *parent)
    : StoreMainWindowWorkspace(bundleLocation, ReviewWorkspaceEnvironment(), parent)
{}

StoreMainWindowWorkspace::StoreMainWindowWorkspace(const QString &bundleLocation,
                                                   ReviewWorkspaceEnvironment environment,
                                                   QObject *parent)
    : MainWindowWorkspace(parent), m_session(std::make_unique<ReviewSessionController>(
                                       &ReviewSessionController::writeSettingsInBackground)),
      m_exportStore(std::make_unique<PhotoExportStore>(
          std::make_shared<PhotoExportDestinationPicker>(),
          // Several reachable devices: the user picks one over the active window.
          std::make_shared<PhotoAirDropSender>(std::make_shared<KdeConnectClient>(),
                                               [](const QList<KdeConnectDevice> &devices) {
                                                   return KdeConnectDeviceChooser::choose(
                                                       devices, QApplication::activeWindow());
                                               }),
          &ObservabilityCenter::shared()))
{
    // Each resolver merges older session folders as it is made.
    auto runner = std::make_shared<AnalysisRunner>(ProjectPaths::projectRoot(bundleLocation),
                                                   bundleLocation, AnalysisStorageResolver());
    m_store = std::make_unique<ReviewWorkspaceStore>(
        runner, AnalysisStorageResolver(), SourceFolderChangeDetector(), *m_session, *m_exportStore,
        ObservabilityCenter::shared(), true, std::move(environment));

    // Every change of the store or the export store reaches the window; a state
    // change is also reported on its own, after the window has refreshed.
    const auto changedSignal = [this] {
        storeChanged(false);
    };
    ReviewWorkspaceStore *store = m_store.get();
    for (auto signal :
         {&ReviewWorkspaceStore::summaryChanged, &ReviewWorkspaceStore::groupsChanged,
          &ReviewWorkspaceStore::ungroupedChanged, &ReviewWorkspaceStore::sidebarGroupsChanged,
          &ReviewWorkspaceStore::sourceLabelChanged, &ReviewWorkspaceStore::sourceRootChanged,
          &ReviewWorkspaceStore::analysisCompletionChanged,
          &ReviewWorkspaceStore::analysisReviewStartPromptChanged,
          &ReviewWorkspaceStore::pendingAnalysisSourceDirectoryChanged,
          &ReviewWorkspaceStore::pendingAnalysisStatusesChanged,
          &ReviewWorkspaceStore::judgingAnalysisSourceDirectoryChanged,
          &ReviewWorkspaceStore::loadingAnalysisChanged, &ReviewWorkspaceStore::selectionChanged,
          &ReviewWorkspaceStore::decisionHistoryChanged,
          &ReviewWorkspaceStore::collectionPresentationChanged,
          &ReviewWorkspaceStore::analysisPresentationChanged})
        connect(store, signal, this, changedSignal);
    connect(store, &ReviewWorkspaceStore::stateChanged, this, [this] { storeChanged(true); });
    connect(store, &ReviewWorkspaceStore::inventoryBatchStarted, this,
            &StoreMainWindowWorkspace::inventoryBatchStarted);
    connect(store, &ReviewWorkspaceStore::inventoryBatchApplied, this,
            &StoreMainWindowWorkspace::inventoryBatchApplied);
    // An opened analysis reaches the window as one change: refreshed once, not once for each
    // of the store's fields it sets.
    connect(store, &ReviewWorkspaceStore::loadedAnalysisShown, this,
            &StoreMainWindowWorkspace::publishDeferredChange);
    setFrameScheduler({});
    setRefreshClock({});
    PhotoExportStore *exports = m_exportStore.get();
    for (auto signal :
         {&PhotoExportStore::isExportingChanged, &PhotoExportStore::isPresentedChanged,
          &PhotoExportStore::completionChanged, &PhotoExportStore::isCopyRunningChanged})
        connect(exports, signal, this, changedSignal);
    for (auto signal :
         {&PhotoExportStore::progressChanged, &PhotoExportStore::destinationURLChanged,
          &PhotoExportStore::airDropErrorMessageChanged, &PhotoExportStore::selectedRuleChanged,
          &PhotoExportStore::copyErrorMessageChanged})
        connect(exports, signal, this, &MainWindowWorkspace::exportChanged);
}

StoreMainWindowWorkspace::~StoreMainWindowWorkspace()
{
    // The store goes first: it refers to the session controller and the export
    // store.
    m_store.reset();
}

void StoreMainWindowWorkspace::setFrameScheduler(FrameScheduler scheduler)
{
    if (!scheduler) {
        // Tied to the workspace, so a frame never arrives after the window has gone.
        scheduler = [this](std::chrono::milliseconds delay, std::function<void()> task) {
            QTimer::singleShot(delay, this, std::move(task));
        };
    }
    m_frameScheduler = std::move(scheduler);
}

void StoreMainWindowWorkspace::setRefreshClock(
    std::function<std::chrono::steady_clock::time_point()> now)
{
    m_now = now ? std::move(now) : [] {
        return std::chrono::steady_clock::now();
    };
}

void StoreMainWindowWorkspace::storeChanged(bool stateChanged)
{
    if (m_operationDepth > 0 || m_store->isApplyingInventory() ||
        m_store->isShowingLoadedAnalysis()) {
        m_changedInOperation = true;
        m_stateChangedInOperation = m_stateChangedInOperation || stateChanged;
        return;
    }
    publishChange(stateChanged);
}

void StoreMainWindowWorkspace::publishChange(bool stateChanged)
{
    // The window reads everything afresh: what batches left for the next frame goes along.
    stateChanged = stateChanged || m_stateChangeAwaitsFrame;
    m_changeAwaitsFrame = m_stateChangeAwaitsFrame = false;
    Q_EMIT changed();
    if (stateChanged)
        Q_EMIT this->stateChanged();
}

void StoreMainWindowWorkspace::inventoryBatchStarted()
{
    if (m_timesNextBatch)
        m_batchStart = m_now();
}

void StoreMainWindowWorkspace::inventoryBatchApplied()
{
    if (std::exchange(m_timesNextBatch, false))
        m_refreshCost += m_now() - m_batchStart;
    if (m_operationDepth > 0 || !m_changedInOperation)
        return;
    m_changeAwaitsFrame = true;
    m_stateChangeAwaitsFrame = m_stateChangeAwaitsFrame || m_stateChangedInOperation;
    m_changedInOperation = m_stateChangedInOperation = false;
    if (m_frameRequested)
        return;
    m_frameRequested = true;
    // Four times its cost apart keeps the window's part to a fifth of the main thread; a
    // quarter of a second at most, so that the photos found still show without a wait.
    constexpr std::chrono::milliseconds frame(16), longest(250);
    const auto spacing = std::chrono::ceil<std::chrono::milliseconds>(4 * m_refreshCost);
    m_frameScheduler(std::clamp<std::chrono::milliseconds>(spacing, frame, longest),
                     [this] { frameArrived(); });
}

void StoreMainWindowWorkspace::frameArrived()
{
    m_frameRequested = false;
    if (!m_changeAwaitsFrame)
        return;
    const auto start = m_now();
    publishChange(false);
    m_refreshCost = m_now() - start;
    m_timesNextBatch = true;
}

template <typename Operation> void StoreMainWindowWorkspace::asOneChange(Operation operation)
{
    ++m_operationDepth;
    operation();
    --m_operationDepth;
    publishDeferredChange();
}

void StoreMainWindowWorkspace::publishDeferredChange()
{
    if (m_operationDepth > 0 || !m_changedInOperation)
        return;
    const bool stateChanged = m_stateChangedInOperation;
    m_changedInOperation = m_stateChangedInOperation = false;
    storeChanged(stateChanged);
}

void StoreMainWindowWorkspace::loadDeferredInitialAnalysis()
{
    m_store->loadDeferredInitialAnalysisIfNeeded();
}

WorkspaceState StoreMainWindowWorkspace::state() const
{
    return m_store->state();
}
std::optional<AnalysisPhoto> StoreMainWindowWorkspace::currentPhoto() const
{
    return m_store->currentPhoto();
}
bool StoreMainWindowWorkspace::canNavigateCurrentPhoto() const
{
    return m_store->canNavigateCurrentPhoto();
}
bool StoreMainWindowWorkspace::canReviewCurrentPhoto() const
{
    return m_store->canReviewCurrentPhoto();
}
bool StoreMainWindowWorkspace::hasPhotos() const
{
    return !m_store->allPhotos().isEmpty();
}
bool StoreMainWindowWorkspace::canRetryLastAnalysis() const
{
    return m_store->canRetryLastAnalysis();
}
bool StoreMainWindowWorkspace::canUndoDecision() const
{
    return m_store->canUndoDecision();
}
bool StoreMainWindowWorkspace::canRedoDecision() const
{
    return m_store->canRedoDecision();
}
QString StoreMainWindowWorkspace::undoDecisionTitle() const
{
    return m_store->undoDecisionTitle();
}
QString StoreMainWindowWorkspace::redoDecisionTitle() const
{
    return m_store->redoDecisionTitle();
}

SidebarContent StoreMainWindowWorkspace::sidebarContent() const
{
    QList<SidebarCollection> collections;
    for (const AnalysisGroup &group : m_store->smartCollectionGroups()) {
        if (const auto kind = ReviewCollectionKinds::fromGroupID(group.id))
            collections.append({*kind, group.photos.size()});
    }
    return {m_store->sourceLabel(), m_store->summary(), collections, m_store->sidebarGroups()};
}

std::optional<QString> StoreMainWindowWorkspace::selectedGroupID() const
{
    return m_store->selectedGroupID();
}
std::optional<QString> StoreMainWindowWorkspace::pendingAnalysisSourceDirectory() const
{
    return m_store->pendingAnalysisSourceDirectory();
}
QMap<AnalysisStorageMode, ExistingAnalysisStatus>
StoreMainWindowWorkspace::pendingAnalysisStatuses() const
{
    return m_store->pendingAnalysisStatuses();
}

bool StoreMainWindowWorkspace::isJudgingFolder() const
{
    return m_store->judgingAnalysisSourceDirectory().has_value();
}
bool StoreMainWindowWorkspace::isOpeningSession() const
{
    return m_store->isLoadingAnalysis() && m_store->state().kind() == WorkspaceState::Kind::empty;
}
std::optional<AnalysisReviewStartPrompt> StoreMainWindowWorkspace::analysisReviewStartPrompt() const
{
    return m_store->analysisReviewStartPrompt();
}

// The pending folder and its judged statuses reach the window together, so the storage
// choice sheet opens with the statuses of its own folder.
void StoreMainWindowWorkspace::prepareAnalysis(const QString &folder)
{
    asOneChange([&] { m_store->prepareAnalysis(folder); });
}
void StoreMainWindowWorkspace::openPendingAnalysis(AnalysisStorageMode mode, bool remember)
{
    asOneChange([&] { m_store->openPendingAnalysis(mode, remember); });
}
void StoreMainWindowWorkspace::startPendingAnalysis(AnalysisStorageMode mode, bool remember)
{
    asOneChange([&] { m_store->startPendingAnalysis(mode, remember); });
}
void StoreMainWindowWorkspace::clearPendingAnalysis()
{
    asOneChange([this] {
        m_store->setPendingAnalysisSourceDirectory(std::nullopt);
        m_store->setPendingAnalysisStatuses({});
    });
}
void StoreMainWindowWorkspace::cancelAnalysis()
{
    m_store->cancelAnalysis();
}
void StoreMainWindowWorkspace::retryLastAnalysis()
{
    m_store->retryLastAnalysis();
}
void StoreMainWindowWorkspace::copyFailureDiagnostics()
{
    m_store->copyFailureDiagnostics();
}
void StoreMainWindowWorkspace::revealSourceFolder()
{
    m_store->revealSourceFolder();
}
void StoreMainWindowWorkspace::refreshLocalizedState()
{
    m_store->refreshLocalizedState();
}
void StoreMainWindowWorkspace::selectGroup(const std::optional<QString> &groupID)
{
    asOneChange([&] { m_store->selectGroup(groupID); });
}
void StoreMainWindowWorkspace::selectPreviousPhoto()
{
    asOneChange([this] { m_store->selectPreviousPhoto(); });
}
void StoreMainWindowWorkspace::selectNextPhoto()
{
    asOneChange([this] { m_store->selectNextPhoto(); });
}
void StoreMainWindowWorkspace::selectPreviousGroup()
{
    asOneChange([this] { m_store->selectPreviousGroup(); });
}
void StoreMainWindowWorkspace::selectNextGroup()
{
    asOneChange([this] { m_store->selectNextGroup(); });
}
void StoreMainWindowWorkspace::togglePick()
{
    asOneChange([this] { m_store->togglePick(); });
}
void StoreMainWindowWorkspace::setRating(std::optional<int> rating)
{
    asOneChange(
        [&] { m_store->setRating(rating ? std::optional<qint64>(*rating) : std::nullopt); });
}
void StoreMainWindowWorkspace::undoLastDecision()
{
    asOneChange([this] { m_store->undoLastDecision(); });
}
void StoreMainWindowWorkspace::redoLastDecision()
{
    asOneChange([this] { m_store->redoLastDecision(); });
}
void StoreMainWindowWorkspace::startReviewFromFirstGroup()
{
    m_store->startReviewFromFirstGroup();
}
void StoreMainWindowWorkspace::continueReviewFromCurrentGroup()
{
    m_store->continueReviewFromCurrentGroup();
}

std::optional<AnalysisGroup> StoreMainWindowWorkspace::currentGroup() const
{
    return m_store->currentGroup();
}
QList<AnalysisGroup> StoreMainWindowWorkspace::reviewGroups() const
{
    return m_store->reviewGroups();
}
std::optional<QString> StoreMainWindowWorkspace::selectedPhotoID() const
{
    return m_store->selectedPhotoID();
}
void StoreMainWindowWorkspace::selectPhoto(const std::optional<QString> &photoID)
{
    asOneChange([&] { m_store->selectPhoto(photoID); });
}
std::optional<ReviewNavigationNotice> StoreMainWindowWorkspace::navigationNotice() const
{
    return m_store->navigationNotice();
}
std::optional<ReviewCollectionRemoval> StoreMainWindowWorkspace::collectionRemovalNotice() const
{
    return m_store->collectionRemovalNotice();
}
void StoreMainWindowWorkspace::dismissNavigationNotice()
{
    asOneChange([this] { m_store->dismissNavigationNotice(); });
}
void StoreMainWindowWorkspace::undoCollectionRemoval(const ReviewCollectionRemoval &removal)
{
    asOneChange([&] { m_store->undoCollectionRemoval(removal); });
}
void StoreMainWindowWorkspace::dismissCollectionRemovalNotice(const QUuid &id)
{
    asOneChange([&] { m_store->dismissCollectionRemovalNotice(id); });
}

bool StoreMainWindowWorkspace::isExportPresented() const
{
    return m_exportStore->isPresented();
}
bool StoreMainWindowWorkspace::isExporting() const
{
    // A copy begun before a reset still holds the export commands back.
    return m_exportStore->isExporting() || m_exportStore->isCopyRunning();
}

void StoreMainWindowWorkspace::presentExport()
{
    m_exportStore->present(m_store->allPhotos(), m_store->sourceRoot(), m_store->reviewStateURL());
}

void StoreMainWindowWorkspace::dismissExport()
{
    m_exportStore->dismiss();
}

std::optional<PhotoCopyExportResult> StoreMainWindowWorkspace::exportCompletion() const
{
    return m_exportStore->completion();
}

void StoreMainWindowWorkspace::revealExportDestination()
{
    m_exportStore->revealExportDestination();
}

void StoreMainWindowWorkspace::copyExportDestinationPath()
{
    m_exportStore->copyExportDestinationPath();
}

void StoreMainWindowWorkspace::dismissExportCompletion()
{
    m_exportStore->setCompletion(std::nullopt);
}

PhotoExportSheetInputs StoreMainWindowWorkspace::exportSheetInputs() const
{
    return {m_store->exportablePhotos(),
            m_store->summary().totalPhotos,
            m_store->ratedPhotosCount(),
            m_exportStore->selectedRule(),
            m_exportStore->airDropErrorMessage(),
            m_exportStore->destinationURL(),
            m_exportStore->progress(),
            m_exportStore->isExporting(),
            m_exportStore->copyErrorMessage()};
}
void StoreMainWindowWorkspace::setExportRule(PhotoExportRule rule)
{
    m_exportStore->setSelectedRule(rule);
}
void StoreMainWindowWorkspace::clearExportCopyError()
{
    m_exportStore->setCopyErrorMessage(std::nullopt);
}
void StoreMainWindowWorkspace::clearExportAirDropError()
{
    m_exportStore->setAirDropErrorMessage(std::nullopt);
}
void StoreMainWindowWorkspace::chooseExportDestination()
{
    m_exportStore->chooseDestination();
}
void StoreMainWindowWorkspace::copyExportablePhotos()
{
    m_store->copyExportablePhotosToDestination();
}
void StoreMainWindowWorkspace::sendExportablePhotos()
{
    m_exportStore->sendViaAirDrop(m_store->exportablePhotos());
}
void StoreMainWindowWorkspace::closeExportSheet()
{
    m_exportStore->setPresented(false);
}
