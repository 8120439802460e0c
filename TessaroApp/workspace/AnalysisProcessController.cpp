/*
 * Runs the analysis helper for one window and passes on only what the current run produces. Each
 * helper callback holds a weak pointer to the shared State and the run's id, so it does nothing
 * once the controller is gone or once another run has become current. An Observation keeps the
 * run's storage mode, start time and last reported stage; completion, failure and cancel read it
 * for their usage events and then clear it. Each run gets its own ListingBudget, which trims
 * inventory batches before they reach the window.
 */
#include "workspace/AnalysisProcessController.h"

#include "diagnostics/AnalysisFailureMetadata.h"
#include "diagnostics/ObservabilityReporting.h"

#include <QHash>

namespace {

// Filled by start() and updated by each progress line of the current run; the end, failure and
// cancel events read it for their elapsed seconds and last stage.
struct Observation
{
    AnalysisStorageMode storageMode;
    QDateTime startedAt;
    std::optional<AnalysisStage> lastStage;
};

// What the window keeps of one run's listing, bounded as an analysis file is:
// at most as many photos and RAW previews as a session holds, and as much of
// their paths and names as the analysis reader keeps. The helper stops before
// either; what a helper lists beyond them is dropped, never held.
class ListingBudget
{
public:
    // Photos are checked before RAW-preview samples, so photos take what is left first. For
    // example, with 2 entries left, a batch of 3 photos keeps 2, and all of its samples are
    // dropped because the count has reached 0.
    AnalysisHelperInventoryBatch admit(const AnalysisHelperInventoryBatch &batch)
    {
        // The lists stay shared with the batch unless something is left out.
        AnalysisHelperInventoryBatch admitted = batch;
        if (const qsizetype over = excess(batch.photos))
            admitted.photos.resize(batch.photos.size() - over);
        if (const qsizetype over = excess(batch.rawPreviewSamples))
            admitted.rawPreviewSamples.resize(batch.rawPreviewSamples.size() - over);
        return admitted;
    }

private:
    // How many of `items` are left out: the first that does not fit in what
    // is left and all after it. Those before it are counted.
    template <typename T> qsizetype excess(const QList<T> &items)
    {
        for (qsizetype i = 0; i < items.size(); ++i) {
            // Each item uses one entry plus its text length; a 20-character path with an
            // 8-character filename takes 28 from the text left.
            const qsizetype text = items[i].path.size() + extraText(items[i]);
            // Setting the count to zero also empties every later batch of this run, so a shorter
            // item that would still fit can never be kept after one that was refused.
            if (m_entriesLeft == 0 || text > m_textLeft) {
                // The listing kept stays the helper's own from its start.
                m_entriesLeft = 0;
                return items.size() - i;
            }
            --m_entriesLeft;
            m_textLeft -= text;
        }
        return 0;
    }
    static qsizetype extraText(const AnalysisPhoto &photo) { return photo.filename.size(); }
    static qsizetype extraText(const SkippedImageSample &sample)
    {
        return sample.fileExtension.size() + sample.reason.size();
    }

    // A budget is made once per start() and shared by the copies of that run's inventory callback,
    // so it counts across all of the run's batches.
    qsizetype m_entriesLeft = AnalysisDecoding::maximumEntries;
    qsizetype m_textLeft = AnalysisDecoding::maximumKeptText;
};

} // namespace

// Held by shared pointer so the helper callbacks can keep weak pointers; if the controller is
// destroyed, their lock() fails and they return.
struct AnalysisProcessController::State
{
    ObservabilityReporting *observability = nullptr;
    Clock now;

    std::optional<QUuid> activeRunID;
    std::shared_ptr<AnalysisRunTask> activeTask;
    std::optional<Observation> activeObservation;
    // Runs no longer followed whose helper may still be running, by run id.
    QHash<QUuid, std::shared_ptr<AnalysisRunTask>> unfollowed;

    bool isCurrent(const QUuid &runID) const { return activeRunID == runID; }

    double secondsSinceStart() const
    {
        // Requires activeObservation to be set; every caller checks it first.
        return activeObservation->startedAt.msecsTo(now()) / 1000.0;
    }

    void clear()
    {
        activeRunID.reset();
        activeTask.reset();
        activeObservation.reset();
    }
};

AnalysisProcessController::AnalysisProcessController(std::shared_ptr<TessaroAnalysisHelper> helper,
                                                     ObservabilityReporting &observability,
                                                     Clock now)
    : m_helper(std::move(helper)), m_state(std::make_shared<State>())
{
    m_state->observability = &observability;
    // An empty Clock is replaced with the system's UTC time.
    m_state->now = now ? std::move(now) : Clock([] { return QDateTime::currentDateTimeUtc(); });
}

AnalysisProcessController::~AnalysisProcessController() = default;

AnalysisStage AnalysisProcessController::stage(const AnalysisHelperProgress &line)
{
    // The line's explicit stage wins; only when it names no pipeline stage is one inferred from
    // its message text.
    return AnalysisStages::pipelineStage(line.stage)
        .value_or(AnalysisStages::inferred(line.message));
}

AnalysisProgress AnalysisProcessController::progress(const AnalysisHelperProgress &line)
{
    // For example, current 3 and total 10 give 3 of 10, determinate. A line without current but
    // with total 10 gives 0.5 of 10, not determinate. A line without a total gives 0.5 of 1.
    const bool determinate = line.current && line.total && *line.total > 0;
    AnalysisProgress value;
    value.stage = stage(line);
    value.completed = determinate ? double(*line.current) : 0.5;
    value.total = line.total && *line.total > 0 ? double(*line.total) : 1.0;
    value.message = line.localizedMessage();
    value.isDeterminate = determinate;
    return value;
}

QUuid AnalysisProcessController::start(const QString &sourceDirectory,
                                       AnalysisStorageMode storageMode, ProgressHandler onProgress,
                                       InventoryHandler onInventory, CompletionHandler onCompletion,
                                       FailureHandler onFailure)
{
    // Never two helpers of one window at once: runs that were only no longer
    // followed are stopped too.
    const auto unfollowed = std::exchange(m_state->unfollowed, {});
    for (const std::shared_ptr<AnalysisRunTask> &task : unfollowed)
        task->cancel();
    if (m_state->activeTask)
        cancel();

    // The id and observation are in place before the helper starts, so any callback from run() is
    // already treated as current.
    const QUuid runID = QUuid::createUuid();
    m_state->activeRunID = runID;
    m_state->activeObservation = Observation{storageMode, m_state->now(), std::nullopt};
    m_state->observability->track(TessaroAnalyticsEvent::analysisStarted(storageMode));

    const std::weak_ptr<State> weak = m_state;
    auto forwardProgress =
        [weak, runID, onProgress = std::move(onProgress)](const AnalysisHelperProgress &line) {
            const std::shared_ptr<State> state = weak.lock();
            if (!state || !state->isCurrent(runID))
                return;
            const AnalysisProgress value = progress(line);
            if (state->activeObservation)
                state->activeObservation->lastStage = value.stage;
            if (onProgress)
                onProgress(value);
        };
    auto forwardInventory =
        [weak, runID, budget = std::make_shared<ListingBudget>(),
         onInventory = std::move(onInventory)](const AnalysisHelperInventoryBatch &batch) {
            const std::shared_ptr<State> state = weak.lock();
            if (state && state->isCurrent(runID) && onInventory)
                onInventory(budget->admit(batch));
        };
    auto finish = [weak, runID, onCompletion = std::move(onCompletion),
                   onFailure = std::move(onFailure)](const Result<AnalysisRunResult> &outcome) {
        const std::shared_ptr<State> state = weak.lock();
        if (!state)
            return;
        // Removed before the current check, so a run that was no longer followed and has finished
        // is not cancelled again by the next start().
        state->unfollowed.remove(runID);
        if (!state->isCurrent(runID))
            return;
        if (outcome.ok()) {
            if (const std::optional<Observation> &o = state->activeObservation) {
                state->observability->track(TessaroAnalyticsEvent::analysisCompleted(
                    o->storageMode, state->secondsSinceStart(), o->lastStage));
            }
            // Cleared before the handler runs, so a new start() made from inside the handler is
            // not undone afterwards.
            state->clear();
            if (onCompletion)
                onCompletion(outcome.value());
            return;
        }
        if (const std::optional<Observation> &o = state->activeObservation) {
            // The same metadata feeds both the usage event and the handled issue.
            const AnalysisFailureMetadata metadata =
                AnalysisFailureMetadata::fromError(outcome.error());
            state->observability->track(TessaroAnalyticsEvent::analysisFailed(
                o->storageMode, state->secondsSinceStart(), o->lastStage, metadata));
            state->observability->capture(
                TessaroHandledIssue::analysisFailed(o->lastStage, metadata));
        }
        state->clear();
        if (onFailure)
            onFailure(outcome.error());
    };

    // Kept so that cancel() and stopFollowing() can reach the running helper.
    m_state->activeTask = m_helper->run(sourceDirectory, storageMode, std::move(forwardProgress),
                                        std::move(forwardInventory), std::move(finish));
    return runID;
}

void AnalysisProcessController::cancel()
{
    State &state = *m_state;
    // A second call finds no observation and reports nothing, since the observation is reset
    // below.
    if (const std::optional<Observation> &o = state.activeObservation) {
        state.observability->track(TessaroAnalyticsEvent::analysisCancelled(
            o->storageMode, state.secondsSinceStart(), o->lastStage));
    }
    state.activeRunID.reset();
    if (const std::shared_ptr<AnalysisRunTask> task = std::exchange(state.activeTask, nullptr))
        task->cancel();
    state.activeObservation.reset();
}

void AnalysisProcessController::stopFollowing()
{
    // Both must be set to be remembered; clearing the observation means no cancelled event is sent
    // for this run later.
    if (m_state->activeRunID && m_state->activeTask)
        m_state->unfollowed.insert(*m_state->activeRunID, m_state->activeTask);
    m_state->clear();
}

std::optional<QUuid> AnalysisProcessController::activeRunID() const
{
    return m_state->activeRunID;
}
