/*
 * Maps each review collection kind to its stored raw value, to its group id (the raw value behind
 * a fixed prefix), and to a localized name and empty-collection message. The reverse lookups walk
 * all() and compare against the forward mappings, so the two directions cannot disagree.
 */
#include "analysis/ReviewCollectionKind.h"

#include "common/TessaroLocalization.h"

namespace ReviewCollectionKinds {

const QList<ReviewCollectionKind> &all()
{
    static const QList<ReviewCollectionKind> kinds{ReviewCollectionKind::picked,
                                                   ReviewCollectionKind::rated};
    return kinds;
}

QString rawValue(ReviewCollectionKind kind)
{
    // Every value other than picked yields "rated"; the enum has only these two.
    return kind == ReviewCollectionKind::picked ? QStringLiteral("picked")
                                                : QStringLiteral("rated");
}

std::optional<ReviewCollectionKind> fromRawValue(const QString &raw)
{
    // A string that matches neither raw value exactly, such as "Picked" or an empty one, gives
    // nullopt.
    for (ReviewCollectionKind kind : all()) {
        if (rawValue(kind) == raw)
            return kind;
    }
    return std::nullopt;
}

QString groupID(ReviewCollectionKind kind)
{
    return QStringLiteral("review_collection_") + rawValue(kind);
}

std::optional<ReviewCollectionKind> fromGroupID(const QString &id)
{
    for (ReviewCollectionKind kind : all()) {
        if (groupID(kind) == id)
            return kind;
    }
    return std::nullopt;
}

QString displayName(ReviewCollectionKind kind)
{
    return TessaroLocalization::string(
        kind == ReviewCollectionKind::picked ? QStringLiteral("Picked") : QStringLiteral("Rated"));
}

QString emptyMessage(ReviewCollectionKind kind)
{
    return TessaroLocalization::string(kind == ReviewCollectionKind::picked
                                           ? QStringLiteral("No picked photos")
                                           : QStringLiteral("No rated photos"));
}

} // namespace ReviewCollectionKinds
