#pragma once

#include "analysis/AnalysisModels.h"

#include <QHash>
#include <QString>

#include <optional>

// The helper's small thumbnails of the photos of every analysis opened in this
// process, by photo path, as the render manifests name them. Reading one takes
// a few milliseconds where the photo's own file takes tens to hundreds, so the
// views draw it the moment a photo comes on screen. Thread-safe: analyses are
// loaded off the main thread, and the views ask on it.
namespace HelperThumbnails {

// Adds (or replaces) the thumbnails of the photos named.
void remember(const QHash<QString, QString> &thumbnailByPhotoPath);

// The thumbnail of a photo with something to draw, unless it is the file drawn
// anyway; none when the helper made none.
std::optional<QString> of(const AnalysisPhoto &photo);

} // namespace HelperThumbnails
