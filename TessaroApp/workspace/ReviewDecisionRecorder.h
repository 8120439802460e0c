#pragma once

#include "analysis/AnalysisModels.h"
#include "analysis/ReviewStateWriter.h"
#include "platform/TessaroError.h"
#include "workspace/ReviewCollectionRemoval.h"
#include "workspace/ReviewDecisionHistory.h"
#include "workspace/ReviewDecisionWriteQueue.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class FileSystemCalls;

// The decisions of one workspace: the rating and pick commands on the photo on
// screen, each shown at once, written to the review-state file, recorded for
// undo once the file took it and replayed by undo and redo. A command that
// makes the photo leave the smart collection on screen starts its removal, and
// takes it back when the file refused the decision.
//
// The file is read and written on a thread of the recorder's own
// (ReviewDecisionWriteQueue), so a session of hundreds of thousands of photos
// never holds the window: a command returns at once with its decision shown
// (decisionShown), saved in the order given, and the photo then reads what the
// file holds (decisionAdopted); a refused decision is taken back
// (decisionShown with the photo as it was, then decisionWriteFailed). A key
// pressed while the session's file is still read, or while an earlier decision
// is written, is therefore drawn within the frame. An undo waits for the
// decisions it would take back, and commands given after it wait for the undo.
// Each command keeps the session it was given in: opening another session
// drops nothing accepted. finishWrites() (and the destructor) waits until every
// accepted command is on disk.
//
// Each save changes only the field its command changed (the rating or the
// pick); the file's other fields, maybe another window's, stay as they are.
// Saves that wait while an earlier one runs are written together, in one
// replacement of the file, and reported one by one in the order given.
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

    // The session's file may have changed on disk: when someone else (another window or
    // process) replaced it since this recorder's last save, it is read again on the recorder's
    // thread and sessionDecisionsRead reports what it holds. A save's own replacement is not
    // read back. Calls while a read is under way are folded into one more read after it.
    void reloadSession();

    // Commands accepted are not all on disk yet.
    bool isSaving() const { return m_saving > 0 || !m_waiting.empty(); }
    // Blocks until every command accepted is written (or refused) and reported.
    void finishWrites();
    // A save of the photo is under way: what it shows is the window's, not yet the file's.
    bool isSavingPhoto(const QString &path) const { return m_savingPhotos.contains(path); }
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
    // A command was accepted, or the file refused it: the photo of the workspace reads `shown`
    // until its save is reported.
    void decisionShown(const AnalysisPhoto &shown);
    // The file took the decision: the photo of the workspace now reads `updated`, the decision
    // as the file holds it (with the fields another window changed meanwhile). Only the last
    // save of a photo that is under way is adopted, so a photo never flickers back to a
    // decision a later key already changed.
    void decisionAdopted(const AnalysisPhoto &updated);
    // The file could not be written; nothing changed. Also said on standard
    // error, for a save refused after the window has gone.
    void decisionWriteFailed(const ErrorPtr &error);
    // The session's file, read as the session opened, is one no decision can
    // be saved in (see ReviewStateWriter::readSession): said before any key.
    void sessionNotWritable(const ErrorPtr &error);
    // The history's changes, made when a command is shown: a new decision, the last undo (or
    // redo) entry moved to the other stack, and every entry dropped once one names a photo
    // that is gone. A decision the file refused is withdrawn; a replay the file refused is
    // moved back (decisionReplayed the other way).
    void decisionRecorded(const ReviewDecisionChange &change);
    void decisionWithdrawn(const ReviewDecisionChange &change);
    void decisionReplayed(bool undo);
    void decisionHistoryLost();
    // A pick command was written.
    void pickChanged(bool picked);
    // reloadSession() read the file of the session the workspace still shows.
    void sessionDecisionsRead(const QHash<QString, ReviewDecision> &decisions);
    // isSaving() changed.
    void savingChanged(bool saving);
    // A command is about to be shown or a save's result reported (`begins`), or has been with
    // all it changed: the steps between belong together.
    void saveReported(bool begins);

private:
    // Where a command writes: the session it was given in.
    struct Target
    {
        std::optional<QString> reviewStateURL;
        std::optional<QString> sourceRoot;
    };
    Target currentTarget() const;
    // Runs `command` on `photo` now, or, while an undo waits for earlier saves,
    // after it: on the workspace's photo of that path when the session is still
    // the one the command was given in, else on `photo` as it was given.
    void whenWritable(const AnalysisPhoto &photo,
                      std::function<void(const AnalysisPhoto &, const Target &)> command);
    void whenIdle(std::function<void()> command);
    void runWaiting();
    void rate(const AnalysisPhoto &photo, const Target &target, bool inRated,
              std::optional<qint64> rating);
    void pick(const AnalysisPhoto &photo, const Target &target, bool inPicked);
    void write(const ReviewDecision &decision, const AnalysisPhoto &photo, const Target &target,
               ReviewDecisionChangeKind kind, std::function<void(bool)> done);
    // Shows the field of `kind` at once and writes it; `done` gets the photo as the file now
    // has it, none on failure.
    void persist(const ReviewDecision &decision, const AnalysisPhoto &photo, const Target &target,
                 ReviewDecisionChangeKind kind,
                 std::function<void(const std::optional<AnalysisPhoto> &)> done);
    // Writes the last undo (or redo) entry back and moves it to the other stack.
    void replay(bool undo);
    void replayNow(bool undo);

    // A save posted to the recorder's thread; whichever job runs first writes
    // it, together with every other save still waiting (saveAllPending).
    struct PendingSave
    {
        QString url;
        std::optional<QString> sourceRoot;
        ReviewStateWriter::Change change;
        ReviewStateWriter::HeldDecisions held;
        std::optional<Result<ReviewDecision>> written; // once saved or refused
    };
    struct PendingSaves
    {
        std::mutex mutex;
        std::deque<std::shared_ptr<PendingSave>> saves; // in the order posted
    };
    // On the recorder's thread: writes the first save waiting and every one
    // after it to the same file in one replacement, and gives each its result.
    static void saveAllPending(ReviewStateWriter &writer, PendingSaves &pending,
                               std::optional<FileIdentity> &lastWritten);

    const Workspace &m_workspace;
    std::shared_ptr<PendingSaves> m_pending = std::make_shared<PendingSaves>();
    // The file as this recorder's last save left it; used on the recorder's thread only, by
    // jobs that may outlive the recorder.
    std::shared_ptr<std::optional<FileIdentity>> m_lastWritten =
        std::make_shared<std::optional<FileIdentity>>();
    bool m_reloading = false;
    bool m_reloadAgain = false;
    ReviewDecisionWriteQueue m_queue;
    int m_saving = 0;                   // saves posted and not yet reported
    QHash<QString, int> m_savingPhotos; // the same, by photo path
    // Commands held behind an undo (or redo) that waits for the saves before it.
    struct Waiting
    {
        bool untilSaved = false; // the undo itself: runs once nothing is being saved
        std::function<void()> command;
    };
    std::vector<Waiting> m_waiting;
};
