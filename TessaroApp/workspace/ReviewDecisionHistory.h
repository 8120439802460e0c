#pragma once

#include "analysis/AnalysisModels.h"

#include <QString>

#include <deque>
#include <optional>

// What a recorded change touched. The raw values double as the English words of
// the Undo and Redo menu titles ("Undo Rating", "Redo Pick").
enum class ReviewDecisionChangeKind
{
    rating,
    pick
};

namespace ReviewDecisionChangeKinds {

QString rawValue(ReviewDecisionChangeKind kind);
std::optional<ReviewDecisionChangeKind> fromRawValue(const QString &raw);
// The raw value looked up as a localized text, in the language of this moment.
QString displayName(ReviewDecisionChangeKind kind);

} // namespace ReviewDecisionChangeKinds

// One undoable rating or pick change of one photo (identified by its path).
struct ReviewDecisionChange
{
    QString photoID;
    ReviewDecision before;
    ReviewDecision after;
    ReviewDecisionChangeKind kind = ReviewDecisionChangeKind::rating;

    bool operator==(const ReviewDecisionChange &) const = default;
};

// The undo and redo memory of one window's review. It knows no files and no
// photos: a decision is recorded when the window shows it, and withdrawn when
// the file refused it; undo and redo only move entries between the stacks, and
// a replay the file refused moves its entry back.
class ReviewDecisionHistory
{
public:
    static constexpr qint64 defaultCapacity = 500;

    explicit ReviewDecisionHistory(qint64 capacity = defaultCapacity);

    // Appends a real change (before != after), drops the oldest entries beyond
    // the capacity and forgets everything that could be redone. A change that
    // changes nothing is ignored and leaves the redo stack alone.
    void record(const ReviewDecisionChange &change);
    // Removes the most recent undo entry equal to `change` (the file refused it); the redo
    // entries its record dropped stay dropped.
    void withdraw(const ReviewDecisionChange &change);
    // Moves the most recent undo entry to the redo stack (nothing when empty).
    void commitUndo();
    // Moves the most recently undone entry back (nothing when empty).
    void commitRedo();
    // Empties both stacks; the capacity stays.
    void clear();

    // The entry an Undo or Redo would apply, left in place.
    const ReviewDecisionChange *lastUndo() const;
    const ReviewDecisionChange *lastRedo() const;
    bool canUndo() const { return !m_undoStack.empty(); }
    bool canRedo() const { return !m_redoStack.empty(); }

    // "Undo Rating" / "Undo Pick" / "Undo", looked up on every read.
    QString undoTitle() const;
    QString redoTitle() const;

    // Oldest first; the back is the most recent entry.
    const std::deque<ReviewDecisionChange> &undoStack() const { return m_undoStack; }
    const std::deque<ReviewDecisionChange> &redoStack() const { return m_redoStack; }
    qint64 capacity() const { return m_capacity; }

    bool operator==(const ReviewDecisionHistory &) const = default;

private:
    // A deque keeps dropping the oldest entry at capacity O(1) on every key press.
    std::deque<ReviewDecisionChange> m_undoStack;
    std::deque<ReviewDecisionChange> m_redoStack;
    qint64 m_capacity;
};
