/*
 * Builds sidebar test data: groups from the shared numberedGroup() helper with their first photos
 * picked, zero-padded runs of such groups, and a SidebarContent whose photo totals are summed from
 * the groups given.
 */
#pragma once

#include "analysis/AnalysisModels.h"
#include "analysis/ReviewCollectionKind.h"
#include "shell/SidebarRows.h"
#include "support/ReviewBuilders.h"

#include <QString>

#include <algorithm>

// Small groups and workspaces for the sidebar tests.
namespace SidebarFixtures {

// numberedGroup() whose first `picked` photos are picked.
inline AnalysisGroup group(const QString &id, int photos, int picked = 0)
{
    AnalysisGroup group = numberedGroup(id, photos);
    // The loop stops at the smaller count, so group("a", 2, 5) picks both photos and never indexes
    // past the list.
    for (int i = 0; i < std::min(picked, photos); ++i)
        group.photos[i].decision = decision(std::nullopt, true);
    return group;
}

inline SidebarCollection collection(ReviewCollectionKind kind, int photos)
{
    return {kind, photos};
}

// "group_0001" ... for the given count.
inline QList<AnalysisGroup> numberedGroups(int count, int photosEach = 3)
{
    QList<AnalysisGroup> groups;
    // Width 4, base 10, padded with '0': 12 becomes "group_0012", and counts past 9999 simply grow
    // wider.
    for (int i = 1; i <= count; ++i)
        groups << group(QStringLiteral("group_%1").arg(i, 4, 10, QLatin1Char('0')), photosEach);
    return groups;
}

inline SidebarContent workspace(QList<AnalysisGroup> groups, bool withCollections = true)
{
    SidebarContent content;
    content.sourceLabel = QStringLiteral("Wedding 2026");
    for (const AnalysisGroup &g : groups)
        content.summary.totalPhotos += g.photos.size();
    // Every photo counts as grouped, so the ungrouped count is left at its default, and both
    // collections report zero photos whatever the groups' picks.
    content.summary.groupedCount = content.summary.totalPhotos;
    if (withCollections) {
        content.smartCollections << collection(ReviewCollectionKind::picked, 0)
                                 << collection(ReviewCollectionKind::rated, 0);
    }
    // The groups are moved in only after their totals have been summed.
    content.groups = std::move(groups);
    return content;
}

} // namespace SidebarFixtures
