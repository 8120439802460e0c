#include "workspace/ReviewDecisionRecorder.h"

#include "analysis/ReviewStateReader.h"
#include "platform/DurableFileWriter.h"

#include <cstdio>
#include <utility>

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

void ReviewDecisionRecorder::saveAllPending(ReviewStateWriter &writer, PendingSaves &pending,
                                            std::optional<FileIdentity> &lastWritten)
{
    // Every save posted and not yet run, from the first, while they go to the
    // same file: one replacement of it for all of them. A quit that finds six
    // decisions waiting on a file of hundreds of megabytes writes it once.
    std::vector<std::shared_ptr<PendingSave>> batch;
    {
        const std::lock_guard lock(pending.mutex);
        while (
            !pending.saves.empty() &&
            (batch.empty() || (pending.saves.front()->url == batch.front()->url &&
                               pending.saves.front()->sourceRoot == batch.front()->sourceRoot))) {
            batch.push_back(std::move(pending.saves.front()));
            pending.saves.pop_front();
        }
    }
    std::vector<ReviewStateWriter::Change> changes;
    changes.reserve(batch.size());
    for (const auto &save : batch)
        changes.push_back(save->change);
    // The latest picture of the window stands for the photos the file may have lost.
    const auto written = writer.updateDecisions(batch.front()->url, batch.front()->sourceRoot,
                                                changes, batch.back()->held);
    if (written) {
        const auto left = DurableFileWriter::identity(batch.front()->url);
        lastWritten = left ? left.value() : std::nullopt;
    }
    for (size_t i = 0; i < batch.size(); ++i) {
        batch[i]->written = written ? Result<ReviewDecision>(written.value()[i])
                                    : Result<ReviewDecision>(written.error());
    }
}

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
    // Commands still waiting keep the session they were given in (see whenWritable).
    m_queue.post(
        [this, reviewStateURL](ReviewStateWriter &writer) -> std::function<void()> {
            writer.openSession(reviewStateURL);
            ErrorPtr error = writer.readSession();
            if (!error)
                return {};
            return [this, reviewStateURL, error = std::move(error)] {
                if (m_workspace.reviewStateURL() == reviewStateURL)
                    Q_EMIT sessionNotWritable(error);
            };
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

void ReviewDecisionRecorder::reloadSession()
{
    const std::optional<QString> url = m_workspace.reviewStateURL();
    if (!url)
        return;
    if (m_reloading) {
        m_reloadAgain = true;
        return;
    }
    m_reloading = true;
    m_queue.post(
        [this, url = *url,
         lastWritten = m_lastWritten](ReviewStateWriter &) -> std::function<void()> {
            const auto onDisk = DurableFileWriter::identity(url);
            std::optional<QHash<QString, ReviewDecision>> decisions;
            // Nothing to learn from a file this recorder's own save left, nor from one that
            // cannot be read now (the next save reports why).
            if (onDisk && onDisk.value() && onDisk.value() != *lastWritten) {
                if (auto read = ReviewStateReader::loadDecisions(url))
                    decisions = std::move(read.value());
            }
            return [this, url, decisions = std::move(decisions)] {
                m_reloading = false;
                if (decisions && m_workspace.reviewStateURL() == url)
                    Q_EMIT sessionDecisionsRead(*decisions);
                if (std::exchange(m_reloadAgain, false))
                    reloadSession();
            };
        },
        false);
}

ReviewDecisionRecorder::Target ReviewDecisionRecorder::currentTarget() const
{
    return Target{m_workspace.reviewStateURL(), m_workspace.sourceRoot()};
}

void ReviewDecisionRecorder::whenIdle(std::function<void()> command)
{
    if (m_saving == 0 && m_waiting.empty()) {
        command();
        return;
    }
    m_waiting.push_back(Waiting{true, std::move(command)});
}

void ReviewDecisionRecorder::runWaiting()
{
    // In order, until an undo that waits for the saves posted meanwhile: the next ones wait
    // for it.
    while (!m_waiting.empty() && !(m_waiting.front().untilSaved && m_saving > 0)) {
        const std::function<void()> command = std::move(m_waiting.front().command);
        m_waiting.erase(m_waiting.begin());
        command();
    }
    if (!isSaving())
        Q_EMIT savingChanged(false);
}

void ReviewDecisionRecorder::whenWritable(
    const AnalysisPhoto &photo, std::function<void(const AnalysisPhoto &, const Target &)> command)
{
    const Target target = currentTarget();
    // Only an undo waiting for earlier saves holds a command back: the photo on
    // screen already shows every decision accepted before.
    if (m_waiting.empty()) {
        // Everything the key changes reaches the window as one change.
        Q_EMIT saveReported(true);
        command(photo, target);
        Q_EMIT saveReported(false);
        return;
    }
    m_waiting.push_back(Waiting{false, [this, photo, target, command = std::move(command)] {
                                    if (m_workspace.reviewStateURL() != target.reviewStateURL)
                                        command(photo, target);
                                    else if (const AnalysisPhoto *now =
                                                 m_workspace.reviewPhoto(photo.path))
                                        command(AnalysisPhoto(*now), target);
                                }});
}

void ReviewDecisionRecorder::setRating(const AnalysisPhoto &photo,
                                       std::optional<ReviewCollectionKind> collectionOnScreen,
                                       std::optional<qint64> rating)
{
    const bool inRated = collectionOnScreen == std::optional(ReviewCollectionKind::rated);
    whenWritable(photo, [this, inRated, rating](const AnalysisPhoto &photo, const Target &target) {
        rate(photo, target, inRated, rating);
    });
}

void ReviewDecisionRecorder::rate(const AnalysisPhoto &photo, const Target &target, bool inRated,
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
    write(decision, photo, target, ReviewDecisionChangeKind::rating,
          [this, scheduled](bool applied) {
              if (!applied && scheduled)
                  Q_EMIT collectionRemovalWithdrawn(*scheduled);
          });
}

void ReviewDecisionRecorder::togglePick(const AnalysisPhoto &photo,
                                        std::optional<ReviewCollectionKind> collectionOnScreen)
{
    const bool inPicked = collectionOnScreen == std::optional(ReviewCollectionKind::picked);
    whenWritable(photo, [this, inPicked](const AnalysisPhoto &photo, const Target &target) {
        pick(photo, target, inPicked);
    });
}

void ReviewDecisionRecorder::pick(const AnalysisPhoto &photo, const Target &target, bool inPicked)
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
    write(decision, photo, target, ReviewDecisionChangeKind::pick,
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
    if (!m_waiting.empty()) {
        m_waiting.push_back(Waiting{
            false, [this, decision, path = photo.path, target = currentTarget(), kind, done] {
                const AnalysisPhoto *now = m_workspace.reviewPhoto(path);
                if (now && m_workspace.reviewStateURL() == target.reviewStateURL)
                    write(decision, AnalysisPhoto(*now), target, kind, done);
                else
                    done(false);
            }});
        return;
    }
    write(decision, photo, currentTarget(), kind, std::move(done));
}

void ReviewDecisionRecorder::write(const ReviewDecision &decision, const AnalysisPhoto &photo,
                                   const Target &target, ReviewDecisionChangeKind kind,
                                   std::function<void(bool)> done)
{
    const ReviewDecision before = currentChoice(photo);
    // Without a review-state file a change cannot be kept, so it is not made.
    if (before == decision || !target.reviewStateURL) {
        done(false);
        return;
    }
    const ReviewDecisionChange change{photo.path, before, decision, kind};
    Q_EMIT decisionRecorded(change);
    persist(decision, photo, target, kind,
            [this, change, done](const std::optional<AnalysisPhoto> &updated) {
                if (!updated)
                    Q_EMIT decisionWithdrawn(change);
                done(updated.has_value());
            });
}

void ReviewDecisionRecorder::persist(const ReviewDecision &decision, const AnalysisPhoto &given,
                                     const Target &target, ReviewDecisionChangeKind kind,
                                     std::function<void(const std::optional<AnalysisPhoto> &)> done)
{
    // A copy: `given` may be the workspace's own, which the decision shown below replaces.
    const AnalysisPhoto photo = given;
    // Without a review-state file a change cannot be kept, so it is not made.
    if (!target.reviewStateURL) {
        done(std::nullopt);
        return;
    }
    // Drawn at once: a key on a session of hundreds of thousands of photos must
    // not wait for the file. The window's other field stays as it shows it.
    const ReviewDecision before = currentChoice(photo);
    const bool hadDecision = photo.decision.has_value();
    AnalysisPhoto shown = photo;
    ReviewDecision shownDecision;
    if (photo.decision)
        shownDecision = *photo.decision;
    if (kind == ReviewDecisionChangeKind::rating)
        shownDecision.rating = decision.rating;
    else
        shownDecision.pick = decision.pick;
    shown.decision = shownDecision;
    // Should the file have lost decisions, the window's are what the user saw.
    // The list is shared, not copied, and looked through only if the save needs it.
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
    ++m_savingPhotos[photo.path];
    const bool sameSession = target.reviewStateURL == m_workspace.reviewStateURL();
    if (sameSession)
        Q_EMIT decisionShown(shown);
    auto save = std::make_shared<PendingSave>(PendingSave{
        *target.reviewStateURL, target.sourceRoot, {photo, decision, fieldOf(kind)}, held, {}});
    {
        const std::lock_guard lock(m_pending->mutex);
        m_pending->saves.push_back(save);
    }
    m_queue.post([this, url = *target.reviewStateURL, save, pending = m_pending, path = photo.path,
                  decision, kind, before, hadDecision, sameSession, lastWritten = m_lastWritten,
                  done](ReviewStateWriter &writer) -> std::function<void()> {
        if (!save->written)
            saveAllPending(writer, *pending, *lastWritten);
        const Result<ReviewDecision> written = *save->written;
        return [this, url, written, path, before, hadDecision, decision, kind, sameSession, done] {
            Q_EMIT saveReported(true);
            --m_saving;
            const bool lastOfPhoto = --m_savingPhotos[path] == 0;
            if (lastOfPhoto)
                m_savingPhotos.remove(path);
            // The workspace's photo now, unless the window has moved to another session.
            const AnalysisPhoto *now = sameSession && m_workspace.reviewStateURL() == url
                                           ? m_workspace.reviewPhoto(path)
                                           : nullptr;
            if (!written) {
                // Taken back, unless a later key changed the field again.
                if (now) {
                    AnalysisPhoto reverted = *now;
                    ReviewDecision shownNow;
                    if (now->decision)
                        shownNow = *now->decision;
                    if (kind == ReviewDecisionChangeKind::rating &&
                        shownNow.rating == decision.rating)
                        shownNow.rating = before.rating;
                    else if (kind == ReviewDecisionChangeKind::pick &&
                             shownNow.pick == decision.pick)
                        shownNow.pick = before.pick;
                    reverted.decision = shownNow;
                    const bool nothingDecided = !shownNow.rating && !shownNow.pick &&
                                                !shownNow.reject && !shownNow.markedDelete;
                    if (!hadDecision && nothingDecided)
                        reverted.decision = std::nullopt;
                    if (reverted.decision != now->decision)
                        Q_EMIT decisionShown(reverted);
                }
                // Also where no window shows it any more: a save refused while
                // the application quits.
                std::fprintf(stderr, "Brinvale: the decision for %s was not saved: %s\n",
                             qUtf8Printable(path),
                             qUtf8Printable(written.error()->localizedDescription()));
                Q_EMIT decisionWriteFailed(written.error());
                done(std::nullopt);
            } else {
                std::optional<AnalysisPhoto> updated;
                if (now) {
                    updated = *now;
                    updated->decision = written.value();
                    // Another window's change of the other fields shows now; a later save of
                    // the photo brings the file's decision with it.
                    if (lastOfPhoto && updated->decision != now->decision)
                        Q_EMIT decisionAdopted(*updated);
                } else {
                    updated = AnalysisPhoto();
                    updated->path = path;
                    updated->decision = written.value();
                }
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
    whenIdle([this, undo] { replayNow(undo); });
}

void ReviewDecisionRecorder::replayNow(bool undo)
{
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
    const Target target = currentTarget();
    if (!target.reviewStateURL)
        return;
    // The entry moves to the other stack as the decision is shown, and back when the file
    // refused it.
    Q_EMIT saveReported(true);
    Q_EMIT decisionReplayed(undo);
    persist(undo ? change.before : change.after, AnalysisPhoto(*photo), target, change.kind,
            [this, undo](const std::optional<AnalysisPhoto> &updated) {
                if (!updated)
                    Q_EMIT decisionReplayed(!undo);
            });
    Q_EMIT saveReported(false);
}
