#pragma once

#include "analysis/AnalysisModels.h"

#include <QList>

#include <functional>

// The Picked and Rated groups as ReviewCollectionPresentationController::collectionGroups gives
// them, kept up to date one photo at a time: each group remembers the position in the review's
// photos of every photo it holds, so a photo that joins or leaves goes to its place without
// the review's photos being walked again.
class ReviewCollectionGroups
{
public:
    // Whether the photo belongs in the collection of the group at `collection` (the order of
    // ReviewCollectionKinds::all()): it qualifies, or its removal is still pending.
    using Membership = std::function<bool(qsizetype collection, const AnalysisPhoto &photo)>;

    static ReviewCollectionGroups build(const QList<AnalysisPhoto> &allPhotos,
                                        const Membership &isMember);

    const QList<AnalysisGroup> &groups() const { return m_groups; }

    // The photo at `position` of the review's photos now reads `photo` (it may also be a photo
    // just appended there).
    void update(const AnalysisPhoto &photo, qsizetype position, const Membership &isMember);

private:
    QList<AnalysisGroup> m_groups;
    // Per group, ascending: the review position of each of its photos.
    QList<QList<qsizetype>> m_positions;
};
