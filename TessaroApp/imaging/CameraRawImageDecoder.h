#pragma once

#include "imaging/DecodingMemoryBudget.h"
#include "imaging/RawDevelopments.h"

#include <QImage>
#include <QString>

// Camera RAW files: the largest embedded preview that decodes (read with
// exiv2), turned upright by the RAW file's own orientation; when no preview
// decodes, the raw data developed by LibRaw (which orients it itself).
namespace CameraRawImageDecoder {

// Null when neither a preview nor the raw data gives an image. Never throws.
// What a decode keeps is drawn from `budget` before it is allocated; the
// developments of one file that run at once are joined through
// RawDevelopments::shared(), each size scaled from the one development.
QImage decode(const QString &path, int maximumPixelSize, DecodingMemoryBudget &budget);
// The same within the window's budget, DecodingMemoryBudget::shared().
QImage decode(const QString &path, int maximumPixelSize);

// The raw data developed by LibRaw, no preview looked for: at half size when
// that is still at least `maximumPixelSize` on the longer side, or when a
// full-size development does not fit the limits of one photo. What LibRaw
// will keep is worked out from the headers and drawn from `budget` before it
// reads the raw data: the development waits while the others hold too much,
// and one that needs more than the whole budget (or over the limits of one
// photo) fails without allocating. Never throws.
RawDevelopments::Developed develop(const QString &path, int maximumPixelSize,
                                   DecodingMemoryBudget &budget);

} // namespace CameraRawImageDecoder
