#pragma once

#include "shell/MainWindowWorkspace.h"
#include "workspace/ReviewWorkspaceStore.h"

#include <chrono>
#include <functional>
#include <memory>

class PhotoExportStore;
class ReviewSessionController;

// The window's real workspace: builds the object graph of one review window
// once (helper runner, storage resolvers, change detector, session controller,
// export store and the workspace store that owns the run), and shows the window
// the store through one part per view, which reads the store's values and passes
// requests on as the window's changes.
class StoreMainWindowWorkspace : public MainWindowWorkspace
{
    Q_OBJECT
public:
    // `bundleLocation`: the folder that holds bin/ (the helper is looked for
    // below it).
    explicit StoreMainWindowWorkspace(const QString &bundleLocation, QObject *parent = nullptr);
    // The store sees `environment` (tests pass their own folder judging, among others).
    StoreMainWindowWorkspace(const QString &bundleLocation, ReviewWorkspaceEnvironment environment,
                             QObject *parent = nullptr);
    ~StoreMainWindowWorkspace() override;

    ReviewWorkspaceStore &store() const { return *m_store; }
    bool isSavingDecisions() const override { return m_store->isSavingDecisions(); }
    void finishSavingDecisions() override { m_store->finishSavingDecisions(); }
    PhotoExportStore &exportStore() const { return *m_exportStore; }

    // Opens the launch analysis file once, when the window is first shown.
    void loadDeferredInitialAnalysis();

    // Where the window's refresh after inventory batches waits for `delay`; tests run it by
    // hand. Empty: a single-shot timer.
    using FrameScheduler =
        std::function<void(std::chrono::milliseconds delay, std::function<void()> task)>;
    void setFrameScheduler(FrameScheduler scheduler);
    // The clock that times those refreshes. Empty: the steady clock.
    void setRefreshClock(std::function<std::chrono::steady_clock::time_point()> now);

    MainWindowReview &review() override;
    MainWindowAnalysis &analysis() override;
    MainWindowExport &exports() override;
    MainWindowStorage &storage() override;

private:
    class Review;
    class Analysis;
    class Export;
    class Storage;

    // Runs one review operation and passes the store's change signals it
    // causes on as one `changed` (and one `stateChanged`) when it ends, so a key
    // press refreshes the window once, not once per field the store touched.
    template <typename Operation> void asOneChange(Operation operation);
    // The store's `request` with `arguments`, as one change.
    template <typename... Parameters, typename... Arguments>
    void change(void (ReviewWorkspaceStore::*request)(Parameters...), Arguments &&...arguments);
    void storeChanged(bool stateChanged);
    void publishChange(bool stateChanged);
    // Passes on what an operation or an opened analysis changed, once neither is under way.
    void publishDeferredChange();
    // The helper lists photos in batches, many a frame: the window takes what they changed
    // at most once per frame, else each batch would cost a whole refresh of a growing list.
    // A refresh that walks a long list spaces the next one out further, so that the window
    // keeps to a small share of the main thread while the run lists its photos.
    void inventoryBatchStarted();
    void inventoryBatchApplied();
    void frameArrived();

    int m_operationDepth = 0;
    bool m_changedInOperation = false;
    bool m_stateChangedInOperation = false;
    // What batches changed since the window last refreshed, and whether a frame is asked for.
    bool m_changeAwaitsFrame = false;
    bool m_stateChangeAwaitsFrame = false;
    bool m_frameRequested = false;
    FrameScheduler m_frameScheduler;
    std::function<std::chrono::steady_clock::time_point()> m_now;
    // What the last refresh after batches cost: its own time and that of the batch after it,
    // in which the store copies the lists the window took.
    std::chrono::steady_clock::duration m_refreshCost{0};
    bool m_timesNextBatch = false;
    std::chrono::steady_clock::time_point m_batchStart;
    std::unique_ptr<ReviewSessionController> m_session;
    std::unique_ptr<PhotoExportStore> m_exportStore;
    std::unique_ptr<ReviewWorkspaceStore> m_store;
    std::unique_ptr<Review> m_review;
    std::unique_ptr<Analysis> m_analysis;
    std::unique_ptr<Export> m_export;
    std::unique_ptr<Storage> m_storage;
};
