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

} // namespace

ReviewDecisionRecorder::ReviewDecisionRecorder(
    const Workspace &workspace, std::function<QDateTime()> now,
    std::shared_ptr<FileSystemCalls> reviewStateFileCalls, QObject *parent)
    : QObject(parent), m_workspace(workspace),
      m_writer(std::move(now), std::move(reviewStateFileCalls))
{}

void ReviewDecisionRecorder::openSession(const QString &reviewStateURL)
{
    // Commands still waiting were given on the photos of the session before.
    m_waiting.clear();
    m_writer.openSession(reviewStateURL, this, [this] {
        for (const std::function<void()> &command : std::exchange(m_waiting, {}))
            command();
    });
}

void ReviewDecisionRecorder::whenWritable(const AnalysisPhoto &photo,
                                          std::function<void(const AnalysisPhoto &)> command)
{
    if (!m_writer.isReadingSession()) {
        command(photo);
        return;
    }
    m_waiting.push_back([this, path = photo.path, command = std::move(command)] {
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
    const bool applied = apply(decision, photo, ReviewDecisionChangeKind::rating);
    if (!applied && scheduled)
        Q_EMIT collectionRemovalWithdrawn(*scheduled);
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
    const bool applied = apply(decision, photo, ReviewDecisionChangeKind::pick);
    if (applied)
        Q_EMIT pickChanged(decision.pick);
    else if (scheduled)
        Q_EMIT collectionRemovalWithdrawn(*scheduled);
}

bool ReviewDecisionRecorder::apply(const ReviewDecision &decision, const AnalysisPhoto &photo,
                                   ReviewDecisionChangeKind kind)
{
    const ReviewDecision before = currentChoice(photo);
    if (before == decision)
        return false;
    if (!persist(decision, photo))
        return false;
    Q_EMIT decisionRecorded(ReviewDecisionChange{photo.path, before, decision, kind});
    return true;
}

bool ReviewDecisionRecorder::persist(const ReviewDecision &decision, const AnalysisPhoto &photo)
{
    // Without a review-state file a change cannot be kept, so it is not made.
    const std::optional<QString> reviewStateURL = m_workspace.reviewStateURL();
    if (!reviewStateURL)
        return false;
    // The file first: memory follows only what the file accepted. Should the
    // file have lost decisions, the window's are what the user saw.
    const auto held = [this] {
        QList<AnalysisPhoto> photos;
        for (const AnalysisPhoto &shown : m_workspace.reviewPhotos()) {
            if (shown.decision)
                photos.append(shown);
        }
        return photos;
    };
    const VoidResult written =
        m_writer.updateDecision(*reviewStateURL, photo, m_workspace.sourceRoot(), decision, held);
    if (!written) {
        Q_EMIT decisionWriteFailed(written.error());
        return false;
    }
    AnalysisPhoto updated = photo;
    updated.decision = decision;
    Q_EMIT decisionAdopted(updated);
    return true;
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
    if (m_writer.isReadingSession()) {
        m_waiting.push_back([this, undo] { replay(undo); });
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
    if (!persist(undo ? change.before : change.after, AnalysisPhoto(*photo)))
        return;
    Q_EMIT decisionReplayed(undo);
}
