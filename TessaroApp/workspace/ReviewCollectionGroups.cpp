/*
 * Builds the Picked and Rated groups over the review's photos. Beside each group it keeps the
 * ascending review positions of that group's photos, so update can binary-search where one photo
 * joins, stays or leaves. build walks every photo once per collection, and update keeps both lists
 * in step.
 */
#include "workspace/ReviewCollectionGroups.h"

#include "analysis/ReviewCollectionKind.h"

#include <algorithm>

namespace {

QList<AnalysisGroup> emptyCollectionGroups()
{
    QList<AnalysisGroup> groups;
    for (ReviewCollectionKind kind : ReviewCollectionKinds::all()) {
        AnalysisGroup group;
        group.id = ReviewCollectionKinds::groupID(kind);
        groups.append(std::move(group));
    }
    return groups;
}

} // namespace

ReviewCollectionGroups ReviewCollectionGroups::build(const QList<AnalysisPhoto> &allPhotos,
                                                     const Membership &isMember)
{
    ReviewCollectionGroups result;
    // A workspace without photos has no collections at all.
    if (allPhotos.isEmpty())
        return result;
    result.m_groups = emptyCollectionGroups();
    result.m_positions.resize(result.m_groups.size());
    for (qsizetype collection = 0; collection < result.m_groups.size(); ++collection) {
        for (qsizetype position = 0; position < allPhotos.size(); ++position) {
            if (isMember(collection, allPhotos.at(position))) {
                result.m_groups[collection].photos.append(allPhotos.at(position));
                result.m_positions[collection].append(position);
            }
        }
    }
    return result;
}

void ReviewCollectionGroups::update(const AnalysisPhoto &photo, qsizetype position,
                                    const Membership &isMember)
{
    // Groups built from no photos are empty; the first update creates both, e.g. for the first
    // photo appended to an empty review.
    if (m_groups.isEmpty()) {
        m_groups = emptyCollectionGroups();
        m_positions.resize(m_groups.size());
    }
    for (qsizetype collection = 0; collection < m_groups.size(); ++collection) {
        QList<qsizetype> &positions = m_positions[collection];
        // lower_bound gives where the position sits or would go, which is also its index in the
        // group's photos because the two lists stay in step.
        const auto found = std::lower_bound(positions.begin(), positions.end(), position);
        const qsizetype index = found - positions.begin();
        const bool held = found != positions.end() && *found == position;
        const bool belongs = isMember(collection, photo);
        QList<AnalysisPhoto> &photos = m_groups[collection].photos;
        if (belongs && held) {
            // Only a changed photo is written, which avoids a copy-on-write detach of the list.
            if (photos.at(index) != photo)
                photos[index] = photo;
        } else if (belongs) {
            positions.insert(index, position);
            photos.insert(index, photo);
        } else if (held) {
            positions.remove(index);
            photos.remove(index);
        }
    }
}
