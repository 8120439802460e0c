#pragma once

#include "analysis/AnalysisModels.h"
#include "workspace/PhotoLocations.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// The indexes over every photo of an opened analysis that a workspace needs before it can change
// a photo in place: where each path sits in the groups and ungrouped photos, and where it sits in
// the review's order of the loaded lists (the groups' photos, then the ungrouped ones). Building
// them walks the whole analysis, so they are built from copies of the lists on a pool thread
// while the analysis is looked at, not by the first batch or decision. They describe the lists
// for as long as photos are only replaced; each part is taken out once when it is needed.
struct OpenedAnalysisIndexes
{
    // Works on its own copies of the lists: any thread.
    static OpenedAnalysisIndexes of(const QList<AnalysisGroup> &groups,
                                    const QList<AnalysisPhoto> &ungrouped);

    std::optional<PhotoLocations> locations;
    // The first position of every path in the review's order, how many photos that order holds,
    // and whether any path repeats.
    std::optional<QHash<QString, qsizetype>> reviewPositions;
    qsizetype reviewCount = 0;
    bool repeatPaths = false;
};
