/*
 * Keeps one process-wide map from photo path to the helper's thumbnail path: remember() adds
 * entries to it, and of() looks a photo up there once the photo has a render path.
 */
#include "analysis/HelperThumbnails.h"

#include "analysis/SharedPathIndex.h"

namespace HelperThumbnails {

namespace {

struct ThumbnailTag;
using Index = SharedPathIndex<ThumbnailTag, QString>;

} // namespace

void remember(const QHash<QString, QString> &thumbnailByPhotoPath)
{
    Index::remember(thumbnailByPhotoPath);
}

std::optional<QString> of(const AnalysisPhoto &photo)
{
    const std::optional<QString> render = photo.renderPath();
    if (!render)
        return std::nullopt;
    const std::optional<QString> thumbnail = Index::find(photo.path);
    // A thumbnail that is the render file itself gives nothing faster to draw, so it counts as
    // none.
    if (!thumbnail || *thumbnail == *render)
        return std::nullopt;
    return thumbnail;
}

} // namespace HelperThumbnails
