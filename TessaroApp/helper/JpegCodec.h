#pragma once

#include "helper/DecodingLimits.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

// JPEG through libjpeg-turbo, from and to memory. Decoding picks the smallest
// DCT scale (1/8 to 8/8) whose result still reaches a wanted long edge, so a
// 24-megapixel photo is read at 1/8 without ever building its full raster.
namespace JpegCodec {

struct Decoded
{
    QImage image;     // Format_RGB32, as stored (no orientation applied); null on failure
    QSize storedSize; // the full size the file declares
    QString failure;  // why nothing was decoded, for the diagnostics
    // The quality of the save that wrote the file, 1-100 on libjpeg's scale,
    // from its luminance quantisation table; 0 without one.
    int saveQuality = 0;
};

// The stored size from the frame header alone; invalid when the data is not a
// readable JPEG header.
QSize storedSize(QByteArrayView data);

// Decodes at the smallest scale whose longer side is at least `minimumLongEdge`
// (the full size when the image is smaller). Damaged data, and data that ends
// before the last scan, fail with a reason instead of giving a partly grey picture.
// CMYK and YCCK pictures (Adobe's inverted CMYK included) come out as RGB.
//
// The declared size is checked against `limits` before anything is allocated,
// libjpeg's memory manager is held to the memory budget (a progressive file
// keeps all its coefficients), and the decoder is stopped, with the reason,
// once the file has more scans than allowed or `deadline` has passed.
Decoded decode(QByteArrayView data, int minimumLongEdge, const DecodingLimits &limits,
               const DecodingDeadline &deadline);
// The same within the default limits, the time budget starting now.
Decoded decode(QByteArrayView data, int minimumLongEdge);

// The scale numerator (of 8) that decode() uses for an image of `stored` size.
int scaleEighths(QSize stored, int minimumLongEdge);

// The luminance of `region` (stored orientation, full scale) as Format_Grayscale8:
// the rows asked for, and the columns widened to whole blocks on the left as
// libjpeg crops (the band's left edge lies on the file's block grid). Rows above
// the region are only entropy-decoded, so a band near the top costs least.
// Null for a region outside the picture, CMYK data, damage, or a decoding over
// `limits` or past `deadline`.
QImage decodeLuminanceBand(QByteArrayView data, QRect region, const DecodingLimits &limits,
                           const DecodingDeadline &deadline);

// Baseline JPEG of an opaque image at the given quality (1-100).
QByteArray encode(const QImage &image, int quality);

} // namespace JpegCodec
