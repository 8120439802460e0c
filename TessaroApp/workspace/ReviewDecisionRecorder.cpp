#include "workspace/ReviewDecisionRecorder.h"

#include "platform/DurableFileWriter.h"

namespace {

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

ReviewStateWriter::Field fieldOf(ReviewDecisionChangeKind kind)
{
    return kind == ReviewDecisionChangeKind::rating ? ReviewStateWriter::Field::rating
                                                    : ReviewStateWriter::Field::pick;
}

} // namespace

ReviewDecisionRecorder::ReviewDecisionRecorder(
    const Workspace &workspace, std::function<QDateTime()> now,
    std::shared_ptr<FileSystemCalls> reviewStateFileCalls, QObject *parent,
    ReviewDecisionWriteQueue::Thread writeThread, qint64 sizeLimit)
    : QObject(parent), m_workspace(workspace),
      m_queue(std::make_unique<ReviewStateWriter>(std::move(now), std::move(reviewStateFileCalls),
                                                  sizeLimit),
              writeThread)
{}

ReviewDecisionRecorder::~ReviewDecisionRecorder()
{
    // A window that goes keeps what it accepted.
    finishWrites();
}

void ReviewDecisionRecorder::setBeforeEachFileJob(std::function<void()> hook)
{
    m_queue.setBeforeEachJob(std::move(hook));
}

void ReviewDecisionRecorder::openSession(const QString &reviewStateURL)
{
    // Commands still waiting were given on the photos of the session before.
    const bool wasSaving = isSaving();
    m_waiting.clear();
    if (wasSaving != isSaving())
        Q_EMIT savingChanged(isSaving());
    m_queue.post(
        [reviewStateURL](ReviewStateWriter &writer) {
            writer.openSession(reviewStateURL);
            writer.readSession();
            return std::function<void()>();
        },
        false);
}

void ReviewDecisionRecorder::finishWrites()
{
    while (isSaving()) {
        m_queue.finish();
        // Every save has reported now, and the commands that waited for them have
        // run (each posting its own save) or were dropped with their photo.
        if (m_saving == 0 && !m_waiting.empty())
            runWaiting();
    }
}

void ReviewDecisionRecorder::whenIdle(std::function<void()> command)
{
    if (m_saving == 0 && m_waiting.empty()) {
        command();
        return;
    }
    m_waiting.push_back(std::move(command));
    if (m_waiting.size() == 1 && m_saving == 0)
        Q_EMIT savingChanged(true);
}

void ReviewDecisionRecorder::runWaiting()
{
    // In order, until one of them starts a save: the next ones wait for it.
    while (m_saving == 0 && !m_waiting.empty()) {
        const std::function<void()> command = m_waiting.front();
        m_waiting.erase(m_waiting.begin());
        command();
    }
    if (!isSaving())
        Q_EMIT savingChanged(false);
}

void ReviewDecisionRecorder::whenWritable(const AnalysisPhoto &photo,
                                          std::function<void(const AnalysisPhoto &)> command)
{
    if (m_saving == 0 && m_waiting.empty()) {
        command(photo);
        return;
    }
    whenIdle([this, path = photo.path, command = std::move(command)] {
        if (const AnalysisPhoto *now = m_workspace.reviewPhoto(path))
            command(AnalysisPhoto(*now));
    });
}

void ReviewDecisionRecorder::setRating(const AnalysisPhoto &photo,
                                       std::optional<ReviewCollectionKind> collectionOnScreen,
                                       std::optional<qint64> rating)
{
    const bool inRated = collectionOnScreen == std::optional(ReviewCollectionKind::rated);
    whenWritable(photo, [this, inRated, rating](const AnalysisPhoto &photo) {
        rate(photo, inRated, rating);
    });
}

void ReviewDecisionRecorder::rate(const AnalysisPhoto &photo, bool inRated,
                                  std::optional<qint64> rating)
{
    const ReviewDecision choice = currentChoice(photo);
    ReviewDecision decision;
    if (rating && *rating >= 1 && *rating <= 5)
        decision.rating = rating;
    decision.pick = choice.pick;
    const bool wasRated = choice.rating && *choice.rating > 0;
    std::optional<ReviewCollectionRemoval> scheduled;
    if (inRated && wasRated && !decision.rating) {
        scheduled = ReviewCollectionRemoval::make(ReviewCollectionKind::rated, photo.path, choice);
        Q_EMIT collectionRemovalScheduled(*scheduled);
    } else if (decision.rating) {
        Q_EMIT collectionRemovalCancelled(ReviewCollectionKind::rated, photo.path);
    }
    write(decision, photo, ReviewDecisionChangeKind::rating, [this, scheduled](bool applied) {
        if (!applied && scheduled)
            Q_EMIT collectionRemovalWithdrawn(*scheduled);
    });
}

void ReviewDecisionRecorder::togglePick(const AnalysisPhoto &photo,
                                        std::optional<ReviewCollectionKind> collectionOnScreen)
{
    const bool inPicked = collectionOnScreen == std::optional(ReviewCollectionKind::picked);
    whenWritable(photo, [this, inPicked](const AnalysisPhoto &photo) { pick(photo, inPicked); });
}

void ReviewDecisionRecorder::pick(const AnalysisPhoto &photo, bool inPicked)
{
    const ReviewDecision choice = currentChoice(photo);
    ReviewDecision decision;
    decision.rating = choice.rating;
    decision.pick = !choice.pick;
    std::optional<ReviewCollectionRemoval> scheduled;
    if (choice.pick && inPicked) {
        scheduled = ReviewCollectionRemoval::make(ReviewCollectionKind::picked, photo.path, choice);
        Q_EMIT collectionRemovalScheduled(*scheduled);
    } else if (!choice.pick) {
        Q_EMIT collectionRemovalCancelled(ReviewCollectionKind::picked, photo.path);
    }
    write(decision, photo, ReviewDecisionChangeKind::pick,
          [this, scheduled, picked = decision.pick](bool applied) {
              if (applied)
                  Q_EMIT pickChanged(picked);
              else if (scheduled)
                  Q_EMIT collectionRemovalWithdrawn(*scheduled);
          });
}

void ReviewDecisionRecorder::apply(const ReviewDecision &decision, const AnalysisPhoto &photo,
                                   ReviewDecisionChangeKind kind, std::function<void(bool)> done)
{
    if (!done)
        done = [](bool) {
        };
    if (m_saving > 0 || !m_waiting.empty()) {
        whenIdle([this, decision, path = photo.path, kind, done] {
            if (const AnalysisPhoto *now = m_workspace.reviewPhoto(path))
                write(decision, AnalysisPhoto(*now), kind, done);
            else
                done(false);
        });
        return;
    }
    write(decision, photo, kind, std::move(done));
}

void ReviewDecisionRecorder::write(const ReviewDecision &decision, const AnalysisPhoto &photo,
                                   ReviewDecisionChangeKind kind, std::function<void(bool)> done)
{
    const ReviewDecision before = currentChoice(photo);
    if (before == decision) {
        done(false);
        return;
    }
    persist(decision, photo, kind,
            [this, change = ReviewDecisionChange{photo.path, before, decision, kind},
             done](const std::optional<AnalysisPhoto> &updated) {
                if (updated)
                    Q_EMIT decisionRecorded(change);
                done(updated.has_value());
            });
}

void ReviewDecisionRecorder::persist(const ReviewDecision &decision, const AnalysisPhoto &photo,
                                     ReviewDecisionChangeKind kind,
                                     std::function<void(const std::optional<AnalysisPhoto> &)> done)
{
    // Without a review-state file a change cannot be kept, so it is not made.
    const std::optional<QString> reviewStateURL = m_workspace.reviewStateURL();
    if (!reviewStateURL) {
        done(std::nullopt);
        return;
    }
    // The file first: memory follows only what the file accepted. Should the
    // file have lost decisions, the window's are what the user saw. The list
    // is shared, not copied, and looked through only if the save needs it.
    const auto held = [shown = m_workspace.reviewPhotos()] {
        QList<AnalysisPhoto> photos;
        for (const AnalysisPhoto &photo : shown) {
            if (photo.decision)
                photos.append(photo);
        }
        return photos;
    };
    if (m_saving++ == 0 && m_waiting.empty())
        Q_EMIT savingChanged(true);
    m_queue.post([this, url = *reviewStateURL, photo, sourceRoot = m_workspace.sourceRoot(),
                  decision, held, kind, done](ReviewStateWriter &writer) -> std::function<void()> {
        const Result<ReviewDecision> written =
            writer.updateDecision(url, photo, sourceRoot, decision, held, fieldOf(kind));
        return [this, written, photo, done] {
            Q_EMIT saveReported(true);
            --m_saving;
            if (!written) {
                Q_EMIT decisionWriteFailed(written.error());
                done(std::nullopt);
            } else {
                AnalysisPhoto updated = photo;
                updated.decision = written.value();
                Q_EMIT decisionAdopted(updated);
                done(updated);
            }
            runWaiting();
            Q_EMIT saveReported(false);
        };
    });
}

void ReviewDecisionRecorder::undo()
{
    replay(true);
}

void ReviewDecisionRecorder::redo()
{
    replay(false);
}

void ReviewDecisionRecorder::replay(bool undo)
{
    // An undo waits behind the decisions it would take back.
    if (m_saving > 0 || !m_waiting.empty()) {
        whenIdle([this, undo] { replay(undo); });
        return;
    }
    const ReviewDecisionHistory &history = m_workspace.decisionHistory();
    const ReviewDecisionChange *entry = undo ? history.lastUndo() : history.lastRedo();
    if (!entry)
        return;
    const ReviewDecisionChange change = *entry;
    // A change whose photo is gone can never be replayed.
    const AnalysisPhoto *photo = m_workspace.reviewPhoto(change.photoID);
    if (!photo) {
        Q_EMIT decisionHistoryLost();
        return;
    }
    // The entry moves to the other stack only once the file took the decision.
    persist(undo ? change.before : change.after, AnalysisPhoto(*photo), change.kind,
            [this, undo](const std::optional<AnalysisPhoto> &updated) {
                if (updated)
                    Q_EMIT decisionReplayed(undo);
            });
}
