/*
 * Keeps the preview's record of which render file is on screen and its size, dropping that record
 * whenever a failed load or a lost render path means the screen may no longer match.
 */
#include "review/PhotoPreviewLoadState.h"

void PhotoPreviewLoadState::recordLoaded(const QString &path, QSizeF imageSize)
{
    displayedPath = path;
    displayedImageSize = imageSize;
}

void PhotoPreviewLoadState::baseFailed(const QString &path)
{
    if (displayedPath != path)
        *this = {};
}

void PhotoPreviewLoadState::renderPathChanged(const std::optional<QString> &renderPath)
{
    if (!renderPath)
        *this = {};
}

bool PhotoPreviewLoadState::showsPickedBadge(const std::optional<AnalysisPhoto> &photo,
                                             const PhotoPreviewLoadState &state)
{
    if (!photo || !photo->decision || !photo->decision->pick)
        return false;
    const std::optional<QString> renderPath = photo->renderPath();
    // The first test on renderPath keeps a photo with no render path and an empty record from
    // counting as a match, since two empty optionals compare equal.
    return renderPath && state.displayedPath == renderPath;
}
