/*
 * Derived values over the analysis model: a photo's render path, and a group's display name,
 * recommended photo and pick count. It also makes copies of a document with per-photo data
 * replaced by path. Both replacing methods copy the document and change photos in groups and in
 * the ungrouped list alike, through mapPhotos().
 */
#include "analysis/AnalysisModels.h"

#include "analysis/ReviewCollectionKind.h"
#include "common/TessaroLocalization.h"

std::optional<QString> AnalysisPhoto::renderPath() const
{
    // A derivative uses its prepared file and an original uses the photo's own path; unavailable
    // gives none.
    switch (renderSource.kind()) {
    case PhotoRenderSource::Kind::derivative:
        return renderSource.derivativePath();
    case PhotoRenderSource::Kind::original:
        return path;
    case PhotoRenderSource::Kind::unavailable:
        break;
    }
    return std::nullopt;
}

QString AnalysisGroup::displayName() const
{
    // Fixed identifiers are checked first, then collection kinds. Anything else is a numbered
    // group: "group_12" becomes "Group 12", and an id without the prefix is used whole.
    if (id == QLatin1StringView("all_photos"))
        return TessaroLocalization::string(QStringLiteral("All Photos"));
    if (id == QLatin1StringView("new_photos"))
        return TessaroLocalization::string(QStringLiteral("New Photos"));
    if (id == QLatin1StringView("ungrouped"))
        return TessaroLocalization::string(QStringLiteral("Ungrouped"));
    if (id == QLatin1StringView("raw_preview"))
        return TessaroLocalization::string(QStringLiteral("RAW Preview"));
    if (const auto kind = ReviewCollectionKinds::fromGroupID(id))
        return ReviewCollectionKinds::displayName(*kind);
    const QLatin1StringView prefix("group_");
    const QString name = id.startsWith(prefix) ? id.mid(prefix.size()) : id;
    return TessaroLocalization::format(QStringLiteral("Group %@"), {name});
}

std::optional<QString> AnalysisGroup::recommendedPhotoPath() const
{
    // A path match is preferred over a filename match. Each returns the path of the first matching
    // photo, and none comes back when the representative is not among the photos.
    if (representativePath) {
        for (const AnalysisPhoto &photo : photos) {
            if (photo.path == *representativePath)
                return photo.path;
        }
    }
    if (representativeFilename) {
        for (const AnalysisPhoto &photo : photos) {
            if (photo.filename == *representativeFilename)
                return photo.path;
        }
    }
    return std::nullopt;
}

qint64 AnalysisGroup::pickedCount() const
{
    qint64 count = 0;
    for (const AnalysisPhoto &photo : photos) {
        // Photos without a decision are not counted.
        if (photo.decision && photo.decision->pick)
            ++count;
    }
    return count;
}

namespace {

// Rebuilds a document with a per-photo change, keeping every field and order.
template <typename Apply> AnalysisDocument mapPhotos(const AnalysisDocument &document, Apply apply)
{
    AnalysisDocument result = document;
    for (AnalysisGroup &group : result.groups) {
        for (AnalysisPhoto &photo : group.photos)
            apply(photo);
    }
    for (AnalysisPhoto &photo : result.ungrouped)
        apply(photo);
    return result;
}

} // namespace

AnalysisDocument
AnalysisDocument::applyingReviewDecisions(const QHash<QString, ReviewDecision> &decisions) const
{
    // An empty map gives an unchanged copy without walking the photos.
    if (decisions.isEmpty())
        return *this;
    return mapPhotos(*this, [&](AnalysisPhoto &photo) {
        // Matched by full path. Photos not in the map keep the decision they had, and a path that
        // appears in several groups gets the same decision in each.
        const auto found = decisions.constFind(photo.path);
        if (found != decisions.cend())
            photo.decision = *found;
    });
}

AnalysisDocument AnalysisDocument::applyingRenderSources(
    const QHash<QString, PhotoRenderSource> &renderSources) const
{
    if (renderSources.isEmpty())
        return *this;
    return mapPhotos(*this, [&](AnalysisPhoto &photo) {
        const auto found = renderSources.constFind(photo.path);
        // Photos without an entry keep their current render source.
        if (found != renderSources.cend())
            photo.renderSource = *found;
    });
}
