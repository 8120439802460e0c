#include "workspace/ReviewDecisionRecorder.h"

#include "diagnostics/ObservabilityReporting.h"
#include "platform/DurableFileWriter.h"
#include "workspace/ReviewWorkspaceStore.h"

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

// The collection of the group on screen, when it is a smart collection.
std::optional<ReviewCollectionKind> collectionOf(const AnalysisGroup *group)
{
    return group ? ReviewCollectionKinds::fromGroupID(group->id) : std::nullopt;
}

} // namespace

ReviewDecisionRecorder::ReviewDecisionRecorder(
    ReviewWorkspaceStore &store, std::function<QDateTime()> now,
    std::shared_ptr<FileSystemCalls> reviewStateFileCalls)
    : m_store(store), m_writer(std::move(now), std::move(reviewStateFileCalls))
{}

void ReviewDecisionRecorder::openSession(const QString &reviewStateURL)
{
    // Commands still waiting were given on the photos of the session before.
    m_waiting.clear();
    m_writer.openSession(reviewStateURL, &m_store, [this] {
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
        if (const AnalysisPhoto *now = m_store.photoInWorkspace(path))
            command(AnalysisPhoto(*now));
    });
}

void ReviewDecisionRecorder::setRating(std::optional<qint64> rating)
{
    const QList<AnalysisGroup> &groups = m_store.reviewGroups();
    const AnalysisPhoto *current = m_store.m_selection.currentPhoto(groups);
    if (!m_store.canReviewCurrentPhoto() || !current)
        return;
    const bool inRated = collectionOf(m_store.m_selection.currentGroup(m_store.reviewGroups())) ==
                         std::optional(ReviewCollectionKind::rated);
    whenWritable(AnalysisPhoto(*current), [this, inRated, rating](const AnalysisPhoto &photo) {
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
    if (inRated && wasRated && !decision.rating)
        scheduled = m_store.scheduleCollectionRemoval(ReviewCollectionKind::rated, photo, choice);
    else if (decision.rating)
        m_store.cancelCollectionRemoval(ReviewCollectionKind::rated, photo.path);
    const bool applied = apply(decision, photo, ReviewDecisionChangeKind::rating);
    if (!applied && scheduled)
        m_store.cancelCollectionRemoval(*scheduled);
}

void ReviewDecisionRecorder::togglePick()
{
    const QList<AnalysisGroup> &groups = m_store.reviewGroups();
    const AnalysisPhoto *current = m_store.m_selection.currentPhoto(groups);
    if (!m_store.canReviewCurrentPhoto() || !current)
        return;
    const bool inPicked = collectionOf(m_store.m_selection.currentGroup(m_store.reviewGroups())) ==
                          std::optional(ReviewCollectionKind::picked);
    whenWritable(AnalysisPhoto(*current),
                 [this, inPicked](const AnalysisPhoto &photo) { pick(photo, inPicked); });
}

void ReviewDecisionRecorder::pick(const AnalysisPhoto &photo, bool inPicked)
{
    const ReviewDecision choice = currentChoice(photo);
    ReviewDecision decision;
    decision.rating = choice.rating;
    decision.pick = !choice.pick;
    std::optional<ReviewCollectionRemoval> scheduled;
    if (choice.pick && inPicked)
        scheduled = m_store.scheduleCollectionRemoval(ReviewCollectionKind::picked, photo, choice);
    else if (!choice.pick)
        m_store.cancelCollectionRemoval(ReviewCollectionKind::picked, photo.path);
    const bool applied = apply(decision, photo, ReviewDecisionChangeKind::pick);
    if (applied)
        m_store.m_observability.track(TessaroAnalyticsEvent::pickChanged(decision.pick));
    else if (scheduled)
        m_store.cancelCollectionRemoval(*scheduled);
}

bool ReviewDecisionRecorder::apply(const ReviewDecision &decision, const AnalysisPhoto &photo,
                                   ReviewDecisionChangeKind kind)
{
    const ReviewDecision before = currentChoice(photo);
    if (before == decision)
        return false;
    if (!persist(decision, photo))
        return false;
    m_store.changeDecisionHistory([&](ReviewDecisionHistory &history) {
        history.record(ReviewDecisionChange{photo.path, before, decision, kind});
    });
    return true;
}

bool ReviewDecisionRecorder::persist(const ReviewDecision &decision, const AnalysisPhoto &photo)
{
    // Without a review-state file a change cannot be kept, so it is not made.
    if (!m_store.m_reviewStateURL)
        return false;
    // The file first: memory follows only what the file accepted. Should the
    // file have lost decisions, the window's are what the user saw.
    const auto held = [this] {
        QList<AnalysisPhoto> photos;
        for (const AnalysisPhoto &shown : m_store.allPhotos()) {
            if (shown.decision)
                photos.append(shown);
        }
        return photos;
    };
    const VoidResult written = m_writer.updateDecision(*m_store.m_reviewStateURL, photo,
                                                       m_store.m_sourceRoot, decision, held);
    if (!written) {
        m_store.transitionToRecoverableFailure(AnalysisFailure::reviewUpdate(written.error()));
        return false;
    }
    AnalysisPhoto updated = photo;
    updated.decision = decision;
    m_store.adoptDecision(updated);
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
    const ReviewDecisionHistory &history = m_store.m_decisionHistory;
    const ReviewDecisionChange *entry = undo ? history.lastUndo() : history.lastRedo();
    if (!entry)
        return;
    const ReviewDecisionChange change = *entry;
    // A change whose photo is gone can never be replayed.
    const AnalysisPhoto *photo = m_store.photoInWorkspace(change.photoID);
    if (!photo) {
        m_store.changeDecisionHistory([](ReviewDecisionHistory &history) { history.clear(); });
        return;
    }
    // The entry moves to the other stack only once the file took the decision.
    if (!persist(undo ? change.before : change.after, AnalysisPhoto(*photo)))
        return;
    m_store.changeDecisionHistory([undo](ReviewDecisionHistory &history) {
        if (undo)
            history.commitUndo();
        else
            history.commitRedo();
    });
}
