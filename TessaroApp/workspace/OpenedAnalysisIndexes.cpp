/*
 * Builds an opened analysis's path locations and review positions in one pass over its lists. It
 * walks the groups' photos in order and then the ungrouped ones, which is the review's order.
 */
#include "workspace/OpenedAnalysisIndexes.h"

#include <algorithm>

OpenedAnalysisIndexes OpenedAnalysisIndexes::of(const QList<AnalysisGroup> &groups,
                                                const QList<AnalysisPhoto> &ungrouped)
{
    OpenedAnalysisIndexes indexes;
    indexes.locations = PhotoLocations::of(groups, ungrouped);
    // emplace engages the optional and returns the hash, so the lambda fills the result directly.
    QHash<QString, qsizetype> &positions = indexes.reviewPositions.emplace();
    qsizetype position = 0;
    const auto add = [&](const AnalysisPhoto &photo) {
        // The first place of a repeated path stands for it.
        if (!positions.contains(photo.path))
            positions.insert(photo.path, position);
        else
            indexes.repeatPaths = true;
        // Every photo advances the position, repeats too, so positions match review indexes; e.g.
        // paths a, b, a give a→0, b→1, reviewCount 3 and repeatPaths true.
        ++position;
    };
    qsizetype count = ungrouped.size();
    for (const AnalysisGroup &group : groups)
        count += group.photos.size();
    positions.reserve(count);
    for (const AnalysisGroup &group : groups)
        std::for_each(group.photos.cbegin(), group.photos.cend(), add);
    std::for_each(ungrouped.cbegin(), ungrouped.cend(), add);
    indexes.reviewCount = position;
    return indexes;
}
