#pragma once

#include "analysis/AnalysisModels.h"
#include "analysis/ReviewStateWriter.h"
#include "platform/TessaroError.h"
#include "workspace/ReviewCollectionRemoval.h"
#include "workspace/ReviewDecisionHistory.h"
#include "workspace/ReviewDecisionWriteQueue.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class FileSystemCalls;

// The decisions of one workspace: the rating and pick commands on the photo on
// screen, each written to the review-state file before the workspace changes,
// recorded for undo and replayed by undo and redo. A command that makes the
// photo leave the smart collection on screen starts its removal, and takes it
// back when the file refused the decision.
//
// The file is read and written on a thread of the recorder's own
// (ReviewDecisionWriteQueue), so a session of hundreds of thousands of photos
// never holds the window: a command returns at once, and the workspace changes
// when the file took the decision. A command given while an earlier one is
// still being written waits for it and then runs on the photo as the workspace
// has it then; an undo waits for the decisions it would take back. Nothing
// accepted is dropped: finishWrites() (and the destructor) waits until every
// accepted command is on disk.
//
// Each save changes only the field its command changed (the rating or the
// pick); the file's other fields, maybe another window's, stay as they are.
//
// It reads the workspace through ReviewDecisionRecorder::Workspace and changes
// nothing of it: each step is a signal, in the order the workspace applies
// them (a removal starts before its decision is written, the photo changes
// before the history records it). Main thread only.
class ReviewDecisionRecorder final : public QObject
{
    Q_OBJECT

public:
    // What the recorder reads of its workspace, at the moment it needs it.
    class Workspace
    {
    public:
        virtual ~Workspace() = default;
        // Every photo of the review, in order.
        virtual const QList<AnalysisPhoto> &reviewPhotos() const = 0;
        // The review's photo of the path; null when it has none.
        virtual const AnalysisPhoto *reviewPhoto(const QString &path) const = 0;
        // Where decisions are written; none while the workspace has no session file.
        virtual const std::optional<QString> &reviewStateURL() const = 0;
        virtual const std::optional<QString> &sourceRoot() const = 0;
        virtual const ReviewDecisionHistory &decisionHistory() const = 0;
    };

    ReviewDecisionRecorder(
        const Workspace &workspace, std::function<QDateTime()> now,
        std::shared_ptr<FileSystemCalls> reviewStateFileCalls, QObject *parent = nullptr,
        ReviewDecisionWriteQueue::Thread writeThread = ReviewDecisionWriteQueue::Thread::own,
        qint64 sizeLimit = ReviewStateWriter::maximumFileSize);
    ~ReviewDecisionRecorder() override;

    // The commands on the photo on screen (one the review can decide on), shown in
    // `collectionOnScreen` when that is a smart collection.
    void setRating(const AnalysisPhoto &photo,
                   std::optional<ReviewCollectionKind> collectionOnScreen,
                   std::optional<qint64> rating);
    void togglePick(const AnalysisPhoto &photo,
                    std::optional<ReviewCollectionKind> collectionOnScreen);
    void undo();
    void redo();

    // Writes the decision of the photo and records the change for undo; `done`
    // learns whether it did (not when it equals the photo's choice, the photo
    // is gone meanwhile, or the file refused it).
    void apply(const ReviewDecision &decision, const AnalysisPhoto &photo,
               ReviewDecisionChangeKind kind, std::function<void(bool applied)> done = {});

    // The workspace's review-state file changed: see ReviewStateWriter::openSession.
    // Its file is read ahead on the recorder's thread.
    void openSession(const QString &reviewStateURL);

    // Commands accepted are not all on disk yet.
    bool isSaving() const { return m_saving > 0 || !m_waiting.empty(); }
    // Blocks until every command accepted is written (or refused) and reported.
    void finishWrites();
    // For tests: runs on the recorder's thread before every read and save.
    void setBeforeEachFileJob(std::function<void()> hook);

Q_SIGNALS:
    // The decision about to be written takes the photo out of the collection on screen: its
    // removal starts now, so the photo stays there with its notice while it is written.
    void collectionRemovalScheduled(const ReviewCollectionRemoval &removal);
    // The decision about to be written keeps the photo in the collection: a removal of it
    // still pending there ends.
    void collectionRemovalCancelled(ReviewCollectionKind collection, const QString &photoID);
    // The file refused the decision that started this removal: it ends, unless the photo was
    // scheduled to leave again since.
    void collectionRemovalWithdrawn(const ReviewCollectionRemoval &removal);
    // The file took the decision: the photo of the workspace now reads `updated`.
    void decisionAdopted(const AnalysisPhoto &updated);
    // The file could not be written; nothing changed.
    void decisionWriteFailed(const ErrorPtr &error);
    // The history's changes: a new decision, the last undo (or redo) entry moved to the other
    // stack, and every entry dropped once one names a photo that is gone.
    void decisionRecorded(const ReviewDecisionChange &change);
    void decisionReplayed(bool undo);
    void decisionHistoryLost();
    // A pick command was written.
    void pickChanged(bool picked);
    // isSaving() changed.
    void savingChanged(bool saving);
    // A save's result is about to be reported (`begins`), or has been with all it changed:
    // the steps between belong together.
    void saveReported(bool begins);

private:
    // Runs `command` on `photo` now, or, while an earlier command is being
    // written, on the workspace's photo of that path once it is.
    void whenWritable(const AnalysisPhoto &photo,
                      std::function<void(const AnalysisPhoto &)> command);
    void whenIdle(std::function<void()> command);
    void runWaiting();
    void rate(const AnalysisPhoto &photo, bool inRated, std::optional<qint64> rating);
    void pick(const AnalysisPhoto &photo, bool inPicked);
    void write(const ReviewDecision &decision, const AnalysisPhoto &photo,
               ReviewDecisionChangeKind kind, std::function<void(bool)> done);
    // Writes the field of `kind`; `done` gets the photo as the file now has it, none on failure.
    void persist(const ReviewDecision &decision, const AnalysisPhoto &photo,
                 ReviewDecisionChangeKind kind,
                 std::function<void(const std::optional<AnalysisPhoto> &)> done);
    // Writes the last undo (or redo) entry back and moves it to the other stack.
    void replay(bool undo);

    const Workspace &m_workspace;
    ReviewDecisionWriteQueue m_queue;
    int m_saving = 0; // saves posted and not yet reported
    std::vector<std::function<void()>> m_waiting;
};
