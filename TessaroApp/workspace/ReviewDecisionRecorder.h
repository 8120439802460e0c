#pragma once

#include "analysis/AnalysisModels.h"
#include "analysis/ReviewStateWriter.h"
#include "workspace/ReviewDecisionHistory.h"

#include <QDateTime>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class FileSystemCalls;
class ReviewWorkspaceStore;

// The decisions of one workspace: the rating and pick commands on the photo on
// screen, each written to the review-state file before the workspace changes,
// recorded for undo and replayed by undo and redo. A command that makes the
// photo leave the smart collection on screen starts its removal, and takes it
// back when the file refused the decision. Commands given while the writer
// still reads a large session's file in the background wait for that read and
// then run in order. Part of the workspace store, whose fields it changes
// through the store's own setters; main thread only.
class ReviewDecisionRecorder final
{
public:
    ReviewDecisionRecorder(ReviewWorkspaceStore &store, std::function<QDateTime()> now,
                           std::shared_ptr<FileSystemCalls> reviewStateFileCalls);

    void setRating(std::optional<qint64> rating);
    void togglePick();
    void undo();
    void redo();

    // Writes the decision of the photo and records the change for undo; false
    // (and nothing changed) when it equals the photo's choice or was not written.
    bool apply(const ReviewDecision &decision, const AnalysisPhoto &photo,
               ReviewDecisionChangeKind kind);

    // The store's review-state file changed: see ReviewStateWriter::openSession.
    void openSession(const QString &reviewStateURL);

private:
    // Runs `command` on `photo` now, or on the workspace's photo of that path
    // once the writer has read the session's file.
    void whenWritable(const AnalysisPhoto &photo,
                      std::function<void(const AnalysisPhoto &)> command);
    void rate(const AnalysisPhoto &photo, bool inRated, std::optional<qint64> rating);
    void pick(const AnalysisPhoto &photo, bool inPicked);
    bool persist(const ReviewDecision &decision, const AnalysisPhoto &photo);
    // Writes the last undo (or redo) entry back and moves it to the other stack.
    void replay(bool undo);

    ReviewWorkspaceStore &m_store;
    ReviewStateWriter m_writer;
    std::vector<std::function<void()>> m_waiting;
};
