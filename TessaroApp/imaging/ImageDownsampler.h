#pragma once

#include "imaging/DecodingMemoryBudget.h"

#include <QImage>
#include <QImageReader>
#include <QSize>
#include <QSizeF>
#include <QString>

// Turns a photo file into an image no larger than a requested pixel size,
// upright, in 8-bit sRGB and in a format the raster engine paints without
// converting it (see displayReadyImage). Synchronous and thread-safe: it runs on the
// image cache's decoding threads, never on the main thread.
//
// JPEG, PNG, TIFF, WebP and BMP are read by Qt's image readers at the reduced
// size (JPEG at a reduced DCT scale) with their EXIF orientation; HEIC and HEIF
// by libheif, whose transforms already orient the image; camera RAW files from
// their largest embedded preview, oriented by the RAW file's own orientation,
// or by LibRaw when no preview decodes.
//
// Every decode draws what it will keep from a memory budget that the decodes
// in flight share before it allocates it (the window's by default): one that
// does not fit waits for the others to end, and one that alone needs more than
// the whole budget gives no image.
namespace ImageDownsampler {

// The requested size in whole pixels: each side truncated toward zero, so
// 900.9 by 700.2 is 900 by 700. Non-finite or negative sides count as 0.
QSize truncatedPixelSize(QSizeF targetPixelSize);

// The larger side of the requested size, at least 1: the longest side the
// result may have.
int maximumPixelSize(QSize targetPixelSize);

// The size of an image of `source` pixels shrunk, keeping its aspect ratio,
// so that its longer side is at most `maximumPixelSize`; never enlarged.
QSize fittedSize(QSize source, int maximumPixelSize);

// `image` shrunk smoothly, keeping its aspect ratio and colour space, so that
// its longer side is at most `maximumPixelSize`; never enlarged. Smaller sizes
// of a photo come from one larger decode this way instead of reading the file
// again.
QImage fittedImage(const QImage &image, int maximumPixelSize);

// Whether `path` names a regular file (after following links). Only such a
// file is ever opened for an image: a FIFO, a device or a socket named like a
// photo would block its reader or never end.
bool isRegularFile(const QString &path);

// The image of the file at `path` fitted within the larger side of
// `targetPixelSize`; a null image when the file is missing, is not a regular
// file, holds no image, is damaged or needs more than the whole budget to
// decode. Never throws.
QImage downsampledImageWithin(const QString &path, QSize targetPixelSize,
                              DecodingMemoryBudget &budget);
// The same within the window's budget, DecodingMemoryBudget::shared().
QImage downsampledImage(const QString &path, QSize targetPixelSize);

// The image `reader` reads, fitted within `maximumPixelSize` on its longer side
// (a JPEG read at the smallest DCT scale that still reaches it), once `budget`
// holds what the read keeps: the picture as the reader decodes it (a JPEG at
// its DCT scale, other formats whole) and the fitted image beside it. Null
// when it gives none or the budget can never hold that.
QImage readFitted(QImageReader &reader, int maximumPixelSize, DecodingMemoryBudget &budget);

// `image` turned upright for an EXIF orientation value (1-8; any other value
// leaves it as it is).
QImage orientedImage(const QImage &image, int exifOrientation);

// `image` converted to sRGB (when it carries a colour space) and to 8 bits per
// channel: Format_RGB32 when every pixel is opaque, else
// Format_ARGB32_Premultiplied. An image without a colour space is taken as sRGB.
QImage displayReadyImage(QImage image);

} // namespace ImageDownsampler
