/*
 * Keeps bounded undo and redo stacks of rating and pick changes, and builds the menu titles from
 * their back entries. record pushes onto the undo stack and empties redo, commitUndo and
 * commitRedo move the back entry across, and withdraw drops a refused entry wherever it sits.
 */
#include "workspace/ReviewDecisionHistory.h"

#include "common/TessaroLocalization.h"

#include <algorithm>

namespace ReviewDecisionChangeKinds {

QString rawValue(ReviewDecisionChangeKind kind)
{
    // Any kind that is not rating maps to the Pick string, and fromRawValue reverses this mapping.
    return kind == ReviewDecisionChangeKind::rating ? QStringLiteral("Rating")
                                                    : QStringLiteral("Pick");
}

std::optional<ReviewDecisionChangeKind> fromRawValue(const QString &raw)
{
    for (ReviewDecisionChangeKind kind :
         {ReviewDecisionChangeKind::rating, ReviewDecisionChangeKind::pick}) {
        if (rawValue(kind) == raw)
            return kind;
    }
    // An unknown string gives no kind, and so does one that differs only in letter case, because
    // QString comparison is case sensitive.
    return std::nullopt;
}

QString displayName(ReviewDecisionChangeKind kind)
{
    return TessaroLocalization::string(rawValue(kind));
}

} // namespace ReviewDecisionChangeKinds

namespace {

QString title(const std::deque<ReviewDecisionChange> &stack, const QString &templateText,
              const QString &emptyText)
{
    if (stack.empty())
        return TessaroLocalization::string(emptyText);
    // Titles follow the back entry, which is the one lastUndo or lastRedo returns.
    return TessaroLocalization::format(templateText,
                                       {ReviewDecisionChangeKinds::displayName(stack.back().kind)});
}

} // namespace

ReviewDecisionHistory::ReviewDecisionHistory(qint64 capacity) : m_capacity(capacity) {}

void ReviewDecisionHistory::record(const ReviewDecisionChange &change)
{
    if (change.before == change.after)
        return;
    m_undoStack.push_back(change);
    // A negative capacity counts as 0, so nothing is kept. With capacity 2 and a stack of [a, b],
    // recording c gives [b, c].
    const auto limit = static_cast<std::size_t>(std::max<qint64>(m_capacity, 0));
    while (m_undoStack.size() > limit)
        m_undoStack.pop_front();
    m_redoStack.clear();
}

void ReviewDecisionHistory::withdraw(const ReviewDecisionChange &change)
{
    const auto found = std::find(m_undoStack.rbegin(), m_undoStack.rend(), change);
    if (found != m_undoStack.rend())
        m_undoStack.erase(std::next(found).base());
}

void ReviewDecisionHistory::commitUndo()
{
    if (m_undoStack.empty())
        return;
    // The entry is moved out before pop_back destroys it.
    m_redoStack.push_back(std::move(m_undoStack.back()));
    m_undoStack.pop_back();
}

void ReviewDecisionHistory::commitRedo()
{
    if (m_redoStack.empty())
        return;
    m_undoStack.push_back(std::move(m_redoStack.back()));
    m_redoStack.pop_back();
}

void ReviewDecisionHistory::clear()
{
    m_undoStack.clear();
    m_redoStack.clear();
}

const ReviewDecisionChange *ReviewDecisionHistory::lastUndo() const
{
    return m_undoStack.empty() ? nullptr : &m_undoStack.back();
}

const ReviewDecisionChange *ReviewDecisionHistory::lastRedo() const
{
    return m_redoStack.empty() ? nullptr : &m_redoStack.back();
}

QString ReviewDecisionHistory::undoTitle() const
{
    return title(m_undoStack, QStringLiteral("Undo %@"), QStringLiteral("Undo"));
}

QString ReviewDecisionHistory::redoTitle() const
{
    return title(m_redoStack, QStringLiteral("Redo %@"), QStringLiteral("Redo"));
}
