#pragma once

#include "analysis/AnalysisModels.h"
#include "analysis/ReviewCollectionKind.h"

#include <QHashFunctions>
#include <QString>
#include <QUuid>

// Which photo (by path) is leaving which smart collection.
struct ReviewCollectionRemovalKey
{
    ReviewCollectionKind collection = ReviewCollectionKind::picked;
    QString photoID;

    bool operator==(const ReviewCollectionRemovalKey &) const = default;
};

size_t qHash(const ReviewCollectionRemovalKey &key, size_t seed = 0);

// A photo that has just left the smart collection on screen. It stays visible
// there until the removal is committed or undone; the id tells this removal from
// a later one of the same photo, so a stale grace period commits nothing.
struct ReviewCollectionRemoval
{
    QUuid id;
    ReviewCollectionRemovalKey key;
    // The rating and pick before the change (reject and delete false); Undo
    // applies it again.
    ReviewDecision previousDecision;

    // A removal with a fresh random id.
    static ReviewCollectionRemoval make(ReviewCollectionKind collection, const QString &photoID,
                                        const ReviewDecision &previousDecision);

    bool operator==(const ReviewCollectionRemoval &) const = default;
};

namespace ReviewCollectionKinds {

// Membership is computed from the decision, never stored: Picked while the pick
// flag is set, Rated while a rating above 0 is present. Reject and delete play
// no part; a photo without a decision is in neither.
bool qualifies(ReviewCollectionKind kind, const std::optional<ReviewDecision> &decision);
inline bool qualifies(ReviewCollectionKind kind, const AnalysisPhoto &photo)
{
    return qualifies(kind, photo.decision);
}

} // namespace ReviewCollectionKinds
