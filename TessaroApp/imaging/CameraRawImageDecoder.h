#pragma once

#include <QImage>
#include <QString>

// Camera RAW files: the largest embedded preview that decodes (read with
// exiv2), turned upright by the RAW file's own orientation; when no preview
// decodes, the raw data developed by LibRaw (which orients it itself).
namespace CameraRawImageDecoder {

// Null when neither a preview nor the raw data gives an image. Never throws.
QImage decode(const QString &path, int maximumPixelSize);

} // namespace CameraRawImageDecoder
