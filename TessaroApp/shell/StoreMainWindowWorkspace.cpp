/*
 * Joins the window to the review workspace store and turns the store's many change signals into
 * few window refreshes. Four nested parts read the store's values as the window asks and pass its
 * requests on; Review and Storage send each changing request through change(), which raises
 * m_operationDepth so storeChanged only records what changed, then publishes once when the
 * outermost operation ends. Changes made while the store applies inventory batches wait for a
 * frame instead, scheduled at four times the measured refresh cost, clamped to 16–250 ms. The
 * session controller and export store are built before the store, which holds references to both.
 */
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

// A depth counter rather than a flag lets operations nest: a request made inside another, or one
// that overlaps a decision save, publishes only when the outermost one has ended.
template <typename Operation> void StoreMainWindowWorkspace::asOneChange(Operation operation)
{
    ++m_operationDepth;
    operation();
    --m_operationDepth;
    // Returns at once while still nested or when nothing was recorded, so an operation that
    // changed nothing emits no signal.
    publishDeferredChange();
}

// Parameters are deduced from the store's member pointer and Arguments from the call, so an
// argument of a different type is converted at the call, as setRating's optional<qint64> shows.
template <typename... Parameters, typename... Arguments>
void StoreMainWindowWorkspace::change(void (ReviewWorkspaceStore::*request)(Parameters...),
                                      Arguments &&...arguments)
{
    // The lambda captures by reference and runs before asOneChange returns, so the forwarded
    // arguments are still alive when the store uses them.
    asOneChange([&] { (m_store.get()->*request)(std::forward<Arguments>(arguments)...); });
}

// Each part reads the store's values as the window asks for them, and passes the window's
// requests to the store; a request that changes what the window shows reaches it as one
// change.
class StoreMainWindowWorkspace::Review final : public MainWindowReview
{
public:
    explicit Review(StoreMainWindowWorkspace &workspace)
        : m_workspace(workspace), m_store(workspace.store())
    {}

    // Only smart collection groups whose id maps to a collection kind become sidebar collections,
    // each with its photo count; any other group is left out.
    SidebarContent sidebarContent() const override
    {
        QList<SidebarCollection> collections;
        for (const AnalysisGroup &group : m_store.smartCollectionGroups()) {
            if (const auto kind = ReviewCollectionKinds::fromGroupID(group.id))
                collections.append({*kind, group.photos.size()});
        }
        return {m_store.sourceLabel(), m_store.summary(), collections, m_store.sidebarGroups()};
    }
    std::optional<QString> selectedGroupID() const override { return m_store.selectedGroupID(); }
    ReviewAreaValues reviewArea() const override
    {
        return {m_store.currentGroup(),     m_store.currentPhoto(),
                m_store.reviewGroups(),     m_store.selectedPhotoID(),
                m_store.navigationNotice(), m_store.collectionRemovalNotice()};
    }
    std::optional<AnalysisPhoto> currentPhoto() const override { return m_store.currentPhoto(); }
    bool canNavigateCurrentPhoto() const override { return m_store.canNavigateCurrentPhoto(); }
    bool canReviewCurrentPhoto() const override { return m_store.canReviewCurrentPhoto(); }
    ReviewUndoState undoState() const override
    {
        return {m_store.canUndoDecision(), m_store.canRedoDecision(), m_store.undoDecisionTitle(),
                m_store.redoDecisionTitle()};
    }

    // Each request from here down goes through change, so the several store signals one request
    // fires become a single refresh.
    void selectGroup(const std::optional<QString> &groupID) override
    {
        m_workspace.change(&ReviewWorkspaceStore::selectGroup, groupID);
    }
    void selectPhoto(const std::optional<QString> &photoID) override
    {
        m_workspace.change(&ReviewWorkspaceStore::selectPhoto, photoID);
    }
    void selectPreviousPhoto() override
    {
        m_workspace.change(&ReviewWorkspaceStore::selectPreviousPhoto);
    }
    void selectNextPhoto() override { m_workspace.change(&ReviewWorkspaceStore::selectNextPhoto); }
    void selectPreviousGroup() override
    {
        m_workspace.change(&ReviewWorkspaceStore::selectPreviousGroup);
    }
    void selectNextGroup() override { m_workspace.change(&ReviewWorkspaceStore::selectNextGroup); }
    void togglePick() override { m_workspace.change(&ReviewWorkspaceStore::togglePick); }
    // The window's int rating is widened to the qint64 the store takes: 3 becomes
    // optional<qint64>(3), and no rating stays nullopt.
    void setRating(std::optional<int> rating) override
    {
        m_workspace.change(&ReviewWorkspaceStore::setRating,
                           rating ? std::optional<qint64>(*rating) : std::nullopt);
    }
    void undoLastDecision() override
    {
        m_workspace.change(&ReviewWorkspaceStore::undoLastDecision);
    }
    void redoLastDecision() override
    {
        m_workspace.change(&ReviewWorkspaceStore::redoLastDecision);
    }
    void dismissNavigationNotice() override
    {
        m_workspace.change(&ReviewWorkspaceStore::dismissNavigationNotice);
    }
    void undoCollectionRemoval(const ReviewCollectionRemoval &removal) override
    {
        m_workspace.change(&ReviewWorkspaceStore::undoCollectionRemoval, removal);
    }
    void dismissCollectionRemovalNotice(const QUuid &id) override
    {
        m_workspace.change(&ReviewWorkspaceStore::dismissCollectionRemovalNotice, id);
    }

private:
    StoreMainWindowWorkspace &m_workspace;
    ReviewWorkspaceStore &m_store;
};

// These requests call the store directly, not through change, so each store signal they cause
// publishes on its own unless an operation, an inventory batch or the showing of a loaded analysis
// is under way.
class StoreMainWindowWorkspace::Analysis final : public MainWindowAnalysis
{
public:
    explicit Analysis(ReviewWorkspaceStore &store) : m_store(store) {}

    WorkspaceState state() const override { return m_store.state(); }
    bool canRetryLastAnalysis() const override { return m_store.canRetryLastAnalysis(); }
    std::optional<AnalysisReviewStartPrompt> analysisReviewStartPrompt() const override
    {
        return m_store.analysisReviewStartPrompt();
    }

    void cancelAnalysis() override { m_store.cancelAnalysis(); }
    void retryLastAnalysis() override { m_store.retryLastAnalysis(); }
    void copyFailureDiagnostics() override { m_store.copyFailureDiagnostics(); }
    void revealSourceFolder() override { m_store.revealSourceFolder(); }
    void refreshLocalizedState() override { m_store.refreshLocalizedState(); }
    void startReviewFromFirstGroup() override { m_store.startReviewFromFirstGroup(); }
    void continueReviewFromCurrentGroup() override { m_store.continueReviewFromCurrentGroup(); }

private:
    ReviewWorkspaceStore &m_store;
};

class StoreMainWindowWorkspace::Export final : public MainWindowExport
{
public:
    Export(ReviewWorkspaceStore &store, PhotoExportStore &exports)
        : m_store(store), m_exports(exports)
    {}

    bool isExportPresented() const override { return m_exports.isPresented(); }
    bool isExporting() const override
    {
        // A copy begun before a reset still holds the export commands back.
        return m_exports.isExporting() || m_exports.isCopyRunning();
    }
    bool hasPhotos() const override { return !m_store.allPhotos().isEmpty(); }
    std::optional<PhotoCopyExportResult> exportCompletion() const override
    {
        return m_exports.completion();
    }
    PhotoExportSheetInputs exportSheetInputs() const override
    {
        return {m_store.exportablePhotos(),
                m_store.summary().totalPhotos,
                m_store.ratedPhotosCount(),
                m_exports.selectedRule(),
                m_exports.airDropErrorMessage(),
                m_exports.destinationURL(),
                m_exports.progress(),
                m_exports.isExporting(),
                m_exports.copyErrorMessage()};
    }
    // Each action captures a pointer to the store it uses, not this Export part.
    PhotoExportSheet::Actions exportSheetActions() override
    {
        ReviewWorkspaceStore *store = &m_store;
        PhotoExportStore *exports = &m_exports;
        PhotoExportSheet::Actions actions;
        actions.chooseDestination = [exports] {
            exports->chooseDestination();
        };
        // The store copies, so that the copy's result reaches the review state too.
        actions.copy = [store] {
            store->copyExportablePhotosToDestination();
        };
        // The exportable photos are read when the action runs, not when the actions were built.
        actions.airDrop = [store, exports] {
            exports->sendViaAirDrop(store->exportablePhotos());
        };
        actions.cancel = [exports] {
            exports->dismiss();
        };
        actions.setRule = [exports](PhotoExportRule rule) {
            exports->setSelectedRule(rule);
        };
        actions.clearAirDropError = [exports] {
            exports->setAirDropErrorMessage(std::nullopt);
        };
        actions.clearCopyError = [exports] {
            exports->setCopyErrorMessage(std::nullopt);
        };
        return actions;
    }

    void presentExport() override
    {
        m_exports.present(m_store.allPhotos(), m_store.sourceRoot(), m_store.reviewStateURL());
    }
    void closeExportSheet() override { m_exports.setPresented(false); }
    void revealExportDestination() override { m_exports.revealExportDestination(); }
    void copyExportDestinationPath() override { m_exports.copyExportDestinationPath(); }
    void dismissExportCompletion() override { m_exports.setCompletion(std::nullopt); }

private:
    ReviewWorkspaceStore &m_store;
    PhotoExportStore &m_exports;
};

class StoreMainWindowWorkspace::Storage final : public MainWindowStorage
{
public:
    explicit Storage(StoreMainWindowWorkspace &workspace)
        : m_workspace(workspace), m_store(workspace.store())
    {}

    // No pending folder means no choice to make; otherwise the folder goes with the statuses
    // judged for it.
    std::optional<PendingStorageChoice> pendingChoice() const override
    {
        const std::optional<QString> &folder = m_store.pendingAnalysisSourceDirectory();
        if (!folder)
            return std::nullopt;
        return PendingStorageChoice{*folder, m_store.pendingAnalysisStatuses()};
    }
    // Preparing means a folder is being judged, or an analysis is loading into an empty workspace;
    // loading over an analysis already shown does not count.
    bool isPreparing() const override
    {
        return m_store.judgingAnalysisSourceDirectory().has_value() ||
               (m_store.isLoadingAnalysis() &&
                m_store.state().kind() == WorkspaceState::Kind::empty);
    }

    // The pending folder and its judged statuses reach the window together, so the storage
    // choice sheet opens with the statuses of its own folder.
    void prepareAnalysis(const QString &folder) override
    {
        m_workspace.change(&ReviewWorkspaceStore::prepareAnalysis, folder);
    }
    void openPendingAnalysis(AnalysisStorageMode mode, bool remember) override
    {
        m_workspace.change(&ReviewWorkspaceStore::openPendingAnalysis, mode, remember);
    }
    void startPendingAnalysis(AnalysisStorageMode mode, bool remember) override
    {
        m_workspace.change(&ReviewWorkspaceStore::startPendingAnalysis, mode, remember);
    }
    // Both fields are cleared inside one change, so the window refreshes once, after both are
    // empty.
    void clearPendingAnalysis() override
    {
        m_workspace.asOneChange([this] {
            m_store.setPendingAnalysisSourceDirectory(std::nullopt);
            m_store.setPendingAnalysisStatuses({});
        });
    }

private:
    StoreMainWindowWorkspace &m_workspace;
    ReviewWorkspaceStore &m_store;
};

StoreMainWindowWorkspace::StoreMainWindowWorkspace(const QString &bundleLocation, QObject *parent)
    : StoreMainWindowWorkspace(bundleLocation, ReviewWorkspaceEnvironment(), parent)
{}

// Members are built in declaration order, so m_session and m_exportStore exist before the body
// makes the store that takes references to them.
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
    // Review and Storage keep the workspace so their requests go through change; Analysis and
    // Export need only the stores.
    m_review = std::make_unique<Review>(*this);
    m_analysis = std::make_unique<Analysis>(*m_store);
    m_export = std::make_unique<Export>(*m_store, *m_exportStore);
    m_storage = std::make_unique<Storage>(*this);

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
    // True here makes publishChange emit stateChanged after changed, so the window has already
    // refreshed when the state change is reported.
    connect(store, &ReviewWorkspaceStore::stateChanged, this, [this] { storeChanged(true); });
    connect(store, &ReviewWorkspaceStore::savingDecisionsChanged, this,
            &MainWindowWorkspace::savingDecisionsChanged);
    // A written decision reaches the window as one change, as the key that gave it would.
    connect(store, &ReviewWorkspaceStore::decisionSaveReported, this, [this](bool begins) {
        // Begin and end must come in pairs: between them every store signal is only recorded, and
        // the end publishes them as one change.
        if (begins) {
            ++m_operationDepth;
            return;
        }
        --m_operationDepth;
        publishDeferredChange();
    });
    connect(store, &ReviewWorkspaceStore::inventoryBatchStarted, this,
            &StoreMainWindowWorkspace::inventoryBatchStarted);
    connect(store, &ReviewWorkspaceStore::inventoryBatchApplied, this,
            &StoreMainWindowWorkspace::inventoryBatchApplied);
    // An opened analysis reaches the window as one change: refreshed once, not once for each
    // of the store's fields it sets.
    connect(store, &ReviewWorkspaceStore::loadedAnalysisShown, this,
            &StoreMainWindowWorkspace::publishDeferredChange);
    // Empty values install the defaults; a test can replace either afterwards.
    setFrameScheduler({});
    setRefreshClock({});
    PhotoExportStore *exports = m_exportStore.get();
    for (auto signal :
         {&PhotoExportStore::isExportingChanged, &PhotoExportStore::isPresentedChanged,
          &PhotoExportStore::completionChanged, &PhotoExportStore::isCopyRunningChanged})
        connect(exports, signal, this, changedSignal);
    // These export signals go straight to exportChanged and bypass the recording in storeChanged,
    // so progress updates are never held back by an operation or a batch.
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

// While an operation runs, a batch is applied or a loaded analysis is being shown, the change is
// only recorded; the state flag is ORed, so one state change among many signals still yields a
// stateChanged.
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

// Clearing both frame flags here means a frame that arrives after this publish finds nothing
// waiting and returns.
void StoreMainWindowWorkspace::publishChange(bool stateChanged)
{
    // The window reads everything afresh: what batches left for the next frame goes along.
    stateChanged = stateChanged || m_stateChangeAwaitsFrame;
    m_changeAwaitsFrame = m_stateChangeAwaitsFrame = false;
    Q_EMIT changed();
    if (stateChanged)
        Q_EMIT this->stateChanged();
}

// Only the batch right after a frame's refresh is timed, since frameArrived sets m_timesNextBatch.
void StoreMainWindowWorkspace::inventoryBatchStarted()
{
    if (m_timesNextBatch)
        m_batchStart = m_now();
}

void StoreMainWindowWorkspace::inventoryBatchApplied()
{
    // std::exchange reads and clears the flag, so just one batch's time is added to each refresh's
    // cost.
    if (std::exchange(m_timesNextBatch, false))
        m_refreshCost += m_now() - m_batchStart;
    // Inside an operation its end publishes; with nothing recorded there is nothing to wait for.
    if (m_operationDepth > 0 || !m_changedInOperation)
        return;
    m_changeAwaitsFrame = true;
    m_stateChangeAwaitsFrame = m_stateChangeAwaitsFrame || m_stateChangedInOperation;
    m_changedInOperation = m_stateChangedInOperation = false;
    // A frame already asked for will publish these flags too.
    if (m_frameRequested)
        return;
    m_frameRequested = true;
    // Four times its cost apart keeps the window's part to a fifth of the main thread; a
    // quarter of a second at most, so that the photos found still show without a wait.
    constexpr std::chrono::milliseconds frame(16), longest(250);
    // If the last refresh with its batch took 10 ms, spacing is 40 ms; 2 ms gives 8 ms, raised to
    // 16; 100 ms gives 400 ms, cut to 250; 3.2 ms gives 12.8 ms, rounded up to 13 and then raised
    // to 16.
    const auto spacing = std::chrono::ceil<std::chrono::milliseconds>(4 * m_refreshCost);
    m_frameScheduler(std::clamp<std::chrono::milliseconds>(spacing, frame, longest),
                     [this] { frameArrived(); });
}

// The request flag is cleared first, so the next applied batch asks for a new frame.
void StoreMainWindowWorkspace::frameArrived()
{
    m_frameRequested = false;
    // A change already published by another path cleared m_changeAwaitsFrame, leaving this frame
    // nothing to do.
    if (!m_changeAwaitsFrame)
        return;
    // Only the window's refresh is timed here, replacing the old cost; the next batch's time is
    // then added to it.
    const auto start = m_now();
    publishChange(false);
    m_refreshCost = m_now() - start;
    m_timesNextBatch = true;
}

// The recorded flags go back through storeChanged, which records them again if a batch or a loaded
// analysis is still being applied, so they wait for a later publish.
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

MainWindowReview &StoreMainWindowWorkspace::review()
{
    return *m_review;
}
MainWindowAnalysis &StoreMainWindowWorkspace::analysis()
{
    return *m_analysis;
}
MainWindowExport &StoreMainWindowWorkspace::exports()
{
    return *m_export;
}
MainWindowStorage &StoreMainWindowWorkspace::storage()
{
    return *m_storage;
}
