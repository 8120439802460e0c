#pragma once

#include <QList>

#include <optional>

// Where an item was last found in a list, and the list's length then. A lookup tries there
// first, so a move through a list of a hundred thousand photos or ten thousand groups does not
// walk it; then as far from the end, for a list that shares its tail with the one it was found
// in; a place that holds something else is looked up again from the start.
struct RememberedIndex
{
    qsizetype index = -1;
    qsizetype listSize = 0;

    void remember(qsizetype at, qsizetype size)
    {
        index = at;
        listSize = size;
    }

    // The index in `list` where `matches` holds, remembered here; nullopt when none does.
    template <typename Item, typename Matches>
    std::optional<qsizetype> find(const QList<Item> &list, Matches matches)
    {
        const auto holds = [&](qsizetype at) {
            return at >= 0 && at < list.size() && matches(list.at(at));
        };
        const auto found = [&](qsizetype at) {
            remember(at, list.size());
            return at;
        };
        if (index >= 0) {
            if (holds(index))
                return found(index);
            const qsizetype fromEnd = index + (list.size() - listSize);
            if (holds(fromEnd))
                return found(fromEnd);
        }
        for (qsizetype at = 0; at < list.size(); ++at) {
            if (matches(list.at(at)))
                return found(at);
        }
        return std::nullopt;
    }
};
