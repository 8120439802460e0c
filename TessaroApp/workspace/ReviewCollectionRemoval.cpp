/*
 * Hashes removal keys by collection and photo, builds removals with a fresh id, and decides
 * collection membership from a decision's pick flag or rating.
 */
#include "workspace/ReviewCollectionRemoval.h"

size_t qHash(const ReviewCollectionRemovalKey &key, size_t seed)
{
    // Combines the same two fields that operator== compares, so equal keys hash alike.
    return qHashMulti(seed, ReviewCollectionKinds::rawValue(key.collection), key.photoID);
}

ReviewCollectionRemoval ReviewCollectionRemoval::make(ReviewCollectionKind collection,
                                                      const QString &photoID,
                                                      const ReviewDecision &previousDecision)
{
    return {QUuid::createUuid(), {collection, photoID}, previousDecision};
}

namespace ReviewCollectionKinds {

bool qualifies(ReviewCollectionKind kind, const std::optional<ReviewDecision> &decision)
{
    if (!decision)
        return false;
    // Any kind other than picked is judged by the rating.
    if (kind == ReviewCollectionKind::picked)
        return decision->pick;
    return decision->rating && *decision->rating > 0;
}

} // namespace ReviewCollectionKinds
