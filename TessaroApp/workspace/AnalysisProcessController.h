#pragma once

#include "analysis/TessaroAnalysisHelper.h"
#include "analysis/WorkspaceState.h"

#include <QDateTime>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class ObservabilityReporting;

// Keeps at most one analysis run current for a review window: forwards the
// progress, inventory, result and error of that run only, turns the helper's
// progress into AnalysisProgress, and reports the run's usage events (and, for
// a failed run, a handled issue). A run that was cancelled, replaced or no
// longer followed delivers nothing more. Main thread only.
class AnalysisProcessController
{
public:
    using Clock = std::function<QDateTime()>;
    using ProgressHandler = std::function<void(const AnalysisProgress &)>;
    using InventoryHandler = std::function<void(const AnalysisHelperInventoryBatch &)>;
    using CompletionHandler = std::function<void(const AnalysisRunResult &)>;
    using FailureHandler = std::function<void(const ErrorPtr &)>;

    // The sink must outlive the controller; `now` defaults to the system clock.
    AnalysisProcessController(std::shared_ptr<TessaroAnalysisHelper> helper,
                              ObservabilityReporting &observability, Clock now = {});
    // Releasing the controller cancels nothing: a helper still running goes on
    // to its end, and nothing of its run is delivered or reported.
    ~AnalysisProcessController();

    AnalysisProcessController(const AnalysisProcessController &) = delete;
    AnalysisProcessController &operator=(const AnalysisProcessController &) = delete;

    // Cancels the current run (as cancel() does) and every earlier run that is
    // no longer followed, then starts a new run and makes it current.
    QUuid start(const QString &sourceDirectory, AnalysisStorageMode storageMode,
                ProgressHandler onProgress, InventoryHandler onInventory,
                CompletionHandler onCompletion, FailureHandler onFailure);

    // Stops following the current run and cancels it; "analysis.cancelled" once.
    void cancel();

    // Stops following the current run without cancelling it (the window opened
    // an existing analysis instead): no usage event, nothing more delivered, the
    // helper runs on, but stays known so that the next start() stops it first.
    void stopFollowing();

    std::optional<QUuid> activeRunID() const;

    // The progress a helper progress line stands for, and the stage it records.
    static AnalysisProgress progress(const AnalysisHelperProgress &line);
    static AnalysisStage stage(const AnalysisHelperProgress &line);

    struct State;

private:
    std::shared_ptr<TessaroAnalysisHelper> m_helper;
    std::shared_ptr<State> m_state;
};
