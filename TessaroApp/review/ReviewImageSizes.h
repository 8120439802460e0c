#pragma once

#include <QSize>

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

inline constexpr QSize previewSharpSize(bool isLoupeEnabled)
{
    return isLoupeEnabled ? previewSharpLoupe : previewSharp;
}

} // namespace ReviewImageSizes
