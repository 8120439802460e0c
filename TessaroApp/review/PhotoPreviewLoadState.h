#pragma once

#include "analysis/AnalysisModels.h"

#include <QSizeF>
#include <QString>

#include <optional>

// Which render file a photo preview shows now and that image's size in
// points. Both are absent until an image is on screen. The preview reads it to
// tell whether the image on screen belongs to the current photo.
struct PhotoPreviewLoadState
{
    std::optional<QString> displayedPath;
    std::optional<QSizeF> displayedImageSize;

    bool operator==(const PhotoPreviewLoadState &) const = default;

    // Either image layer put an image of `path` on screen.
    void recordLoaded(const QString &path, QSizeF imageSize);
    // The base layer could not load `path`: an image of that same file already
    // on screen (from the sharp layer) stays, anything else is forgotten.
    void baseFailed(const QString &path);
    // The photo's render path changed (not on first appearing): with no file
    // left to draw nothing is on screen any more.
    void renderPathChanged(const std::optional<QString> &renderPath);

    // The picked badge stands only over an image of the picked photo itself.
    static bool showsPickedBadge(const std::optional<AnalysisPhoto> &photo,
                                 const PhotoPreviewLoadState &state);
};
