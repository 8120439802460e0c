#pragma once

#include "analysis/AnalysisHelperInventoryBatch.h"
#include "analysis/AnalysisHelperProgress.h"
#include "common/AnalysisStorageMode.h"
#include "platform/TessaroError.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>

// Where a successful run left its analysis.
struct AnalysisRunResult
{
    // The folder that holds the analysis document.
    QString outputDirectory;
    // The "analysis.json" to load.
    QString analysisURL;

    bool operator==(const AnalysisRunResult &) const = default;
};

// The handle of one run. cancel() may be called from any thread, any number of
// times: the first call runs the run's cancellation action (stopping the
// helper) and the run then ends with a CancellationError.
class AnalysisRunTask
{
public:
    explicit AnalysisRunTask(std::function<void()> onCancel = {}) : m_onCancel(std::move(onCancel))
    {}
    AnalysisRunTask(const AnalysisRunTask &) = delete;
    AnalysisRunTask &operator=(const AnalysisRunTask &) = delete;

    void cancel()
    {
        if (m_cancelled.exchange(true))
            return;
        if (m_onCancel)
            m_onCancel();
    }
    bool isCancelled() const { return m_cancelled.load(); }

private:
    std::atomic<bool> m_cancelled{false};
    std::function<void()> m_onCancel;
};

// One analysis of one photo folder. Called on the main thread; returns at once.
// What every implementation honours: progress and inventory come on the main
// thread in the order the helper reported them; the completion comes once, on
// the main thread, never from inside run(), and after every progress and
// inventory call of the run (none follows it); a cancelled run completes with a
// CancellationError after its helper was stopped.
class TessaroAnalysisHelper
{
public:
    using ProgressHandler = std::function<void(const AnalysisHelperProgress &)>;
    using InventoryHandler = std::function<void(const AnalysisHelperInventoryBatch &)>;
    using CompletionHandler = std::function<void(const Result<AnalysisRunResult> &)>;

    virtual ~TessaroAnalysisHelper() = default;

    virtual std::shared_ptr<AnalysisRunTask>
    run(const QString &sourceDirectory, AnalysisStorageMode storageMode, ProgressHandler progress,
        InventoryHandler inventory, CompletionHandler completion) = 0;
};
