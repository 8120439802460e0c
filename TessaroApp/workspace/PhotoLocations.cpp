/*
 * Maps each photo path to its group and photo index. First places go in a plain hash and later
 * places of the same path in a multi-hash, so find answers with one or two lookups.
 */
#include "workspace/PhotoLocations.h"

PhotoLocations PhotoLocations::of(const QList<AnalysisGroup> &groups,
                                  const QList<AnalysisPhoto> &ungrouped)
{
    PhotoLocations locations;
    qsizetype count = ungrouped.size();
    for (const AnalysisGroup &group : groups)
        count += group.photos.size();
    locations.m_first.reserve(count);
    const auto add = [&locations](const QString &path, Location location) {
        // operator[] inserts a default entry for an unseen path, so a size that did not grow means
        // the path was already there and this place is a repeat; one lookup covers both cases.
        const qsizetype before = locations.m_first.size();
        Location &first = locations.m_first[path];
        if (locations.m_first.size() == before)
            locations.m_repeats.insert(path, location);
        else
            first = location;
    };
    for (qsizetype g = 0; g < groups.size(); ++g) {
        const QList<AnalysisPhoto> &photos = groups.at(g).photos;
        for (qsizetype p = 0; p < photos.size(); ++p)
            add(photos.at(p).path, {g, p});
    }
    for (qsizetype p = 0; p < ungrouped.size(); ++p)
        add(ungrouped.at(p).path, {-1, p});
    return locations;
}

QList<PhotoLocations::Location> PhotoLocations::find(const QString &path) const
{
    const auto first = m_first.constFind(path);
    if (first == m_first.cend())
        return {};
    QList<Location> locations{*first};
    // With no repeats anywhere, which is the common case, the multi-hash lookup is skipped.
    if (!m_repeats.isEmpty())
        locations.append(m_repeats.values(path));
    return locations;
}
