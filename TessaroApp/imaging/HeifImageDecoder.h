#pragma once

#include <QByteArrayView>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

// HEIC and HEIF through libheif. libheif applies the file's rotation and mirror
// transforms while decoding, so the result is already upright.
namespace HeifImageDecoder {

// The primary image fitted within `maximumPixelSize` on its longer side,
// carrying the file's colour space (ICC profile, or Display P3 from an nclx
// box); null on any libheif error. A picture that shrinks by half or more is
// averaged down in its YCbCr planes before it is turned into RGB, so the
// full-size RGB picture of a 12-megapixel photo is never made.
//
// Phone cameras store their photos as grids of small tiles; libheif decodes
// the tiles of a grid on up to `tileThreads` threads of its own (0: all on
// the calling thread). The picture is the same either way.
QImage decode(const QString &path, int maximumPixelSize, int tileThreads);
// The same once `accept` has seen the primary image's size, before anything
// of its picture is decoded; null when it refuses.
QImage decodeAccepted(const QString &path, int maximumPixelSize, int tileThreads,
                      const std::function<bool(QSize)> &accept);
// The same with one tile thread per core.
QImage decode(const QString &path, int maximumPixelSize);
// The same from the file's bytes, which the caller has read: nothing is
// opened by name. `accept` sees the primary image's size before anything of
// its picture is decoded; null when it refuses.
QImage decode(QByteArrayView bytes, int maximumPixelSize, int tileThreads,
              const std::function<bool(QSize)> &accept);

} // namespace HeifImageDecoder
