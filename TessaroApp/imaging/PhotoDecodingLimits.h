#pragma once

#include <QtGlobal>

// What decoding one photo may cost at most, for the helper and the window
// alike: both read photos that may come from anyone. The largest stills in use
// are 200-megapixel phone JPEGs (16320 x 12240) and 150-megapixel
// medium-format files (14204 x 10652), both below `maximumPixels`; a decode
// that keeps more than `maximumMemoryBytes` at once is refused, which leaves a
// process reading one such photo under 1 GiB.
namespace PhotoDecodingLimits {

inline constexpr qint64 maximumPixels = 250'000'000;
inline constexpr qint64 maximumMemoryBytes = qint64(640) << 20;

} // namespace PhotoDecodingLimits
