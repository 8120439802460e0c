#include "workspace/PhotoLocations.h"

PhotoLocations PhotoLocations::of(const QList<AnalysisGroup> &groups,
                                  const QList<AnalysisPhoto> &ungrouped)
{
    PhotoLocations locations;
    qsizetype count = ungrouped.size();
    for (const AnalysisGroup &group : groups)
        count += group.photos.size();
    locations.m_locations.reserve(count);
    for (qsizetype g = 0; g < groups.size(); ++g) {
        const QList<AnalysisPhoto> &photos = groups.at(g).photos;
        for (qsizetype p = 0; p < photos.size(); ++p)
            locations.m_locations.insert(photos.at(p).path, {g, p});
    }
    for (qsizetype p = 0; p < ungrouped.size(); ++p)
        locations.m_locations.insert(ungrouped.at(p).path, {-1, p});
    return locations;
}
