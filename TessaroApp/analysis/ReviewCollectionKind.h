#pragma once

#include <QList>
#include <QString>

#include <optional>

// The Picked and Rated smart collections, shown among the groups under the ids
// "review_collection_picked" and "review_collection_rated".
enum class ReviewCollectionKind
{
    picked,
    rated
};

namespace ReviewCollectionKinds {

// Picked before Rated: the order of the sidebar and of every loop over the kinds.
const QList<ReviewCollectionKind> &all();

QString rawValue(ReviewCollectionKind kind);
std::optional<ReviewCollectionKind> fromRawValue(const QString &raw);

// Exact, case-sensitive: anything but the two collection ids is an analysis group.
std::optional<ReviewCollectionKind> fromGroupID(const QString &groupID);
QString groupID(ReviewCollectionKind kind);

QString displayName(ReviewCollectionKind kind);
QString emptyMessage(ReviewCollectionKind kind);

} // namespace ReviewCollectionKinds
