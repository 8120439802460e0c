#pragma once

#include "analysis/PhotoSourceFormat.h"
#include "imaging/EmbeddedJpegPreview.h"

#include <QSize>
#include <QString>

// The pixel sizes at which the review views ask the shared image cache for a
// photo. They are part of the cache's key, so the preview, the read-ahead and
// the filmstrip must ask with exactly these values to find each other's images.
namespace ReviewImageSizes {

inline constexpr QSize previewBase{900, 700};
inline constexpr QSize previewSharp{1800, 1400};
// The sharp layer while the loupe is on, so a 4x zoom still has pixels.
inline constexpr QSize previewSharpLoupe{3600, 2800};
inline constexpr QSize filmstripThumbnail{220, 160};
// The helper's thumbnail of a photo, read whole: drawn the moment the photo
// comes on screen, while the preview's own images are still being read.
inline constexpr QSize helperThumbnail{512, 512};
// A photo's own first picture where the helper made no thumbnail (yet): the
// camera's preview embedded in the JPEG, else the JPEG read at an eighth of its
// size, drawn until the base is there (EmbeddedJpegPreview). 600 keeps 3:2 and
// 4:3 photos at whole pixels, so the base takes its place without a shift of
// the framing. The filmstrip's cells of such photos are cut from it too.
inline constexpr QSize firstPaint = EmbeddedJpegPreview::firstPictureSize;

// Whether a photo's own file gives its first picture far faster than its base
// image: a JPEG, read at a reduced DCT scale. Other formats are read whole (or
// from their embedded preview) for every size, so a first picture would cost
// as much as the base and hold it up.
inline bool hasCheapFirstPaint(const QString &renderPath)
{
    const QString extension = PhotoSourceFormat::lowercaseExtension(renderPath);
    return extension == QLatin1String("jpg") || extension == QLatin1String("jpeg");
}

inline constexpr QSize previewSharpSize(bool isLoupeEnabled)
{
    return isLoupeEnabled ? previewSharpLoupe : previewSharp;
}

} // namespace ReviewImageSizes
