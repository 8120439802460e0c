#pragma once

#include <QImage>
#include <QString>

// HEIC and HEIF through libheif. libheif applies the file's rotation and mirror
// transforms while decoding, so the result is already upright.
namespace HeifImageDecoder {

// The primary image fitted within `maximumPixelSize` on its longer side,
// carrying the file's colour space (ICC profile, or Display P3 from an nclx
// box); null on any libheif error.
QImage decode(const QString &path, int maximumPixelSize);

} // namespace HeifImageDecoder
