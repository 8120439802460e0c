#pragma once

#include "helper/DecodingLimits.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

class DecodingMemoryBudget;

// What a photo file is, by its extension: which counts it falls in and whether
// the application draws a derivative of it. Its bytes choose the decoder.
enum class PhotoKind : quint8
{
    jpeg,
    heic,
    cameraRaw,
    otherRaster, // PNG, TIFF, WebP, BMP: drawn from the original
};

// Why a photo could not be used, as the scan diagnostics count it.
enum class SkipCategory : quint8
{
    corrupt,
    heic,
    cameraRaw,
    unsupported,
};

// Everything one reading of a photo file gives.
struct PhotoReading
{
    // Empty on success; otherwise why the file is skipped.
    QString failure;
    SkipCategory failureCategory = SkipCategory::corrupt;

    qint64 width = 0; // upright, full size
    qint64 height = 0;
    QString captureText; // EXIF date-time, empty when the file has none
    std::optional<double> captureSeconds;

    QImage analysisImage;      // upright, at most analysisLongEdge on the longer side
    QByteArray derivativeJpeg; // HEIC and camera RAW: the JPEG the application draws
    // A JPEG's luminance at full scale on a band near its top where it has detail
    // (fullScaleBandSearchRows), as stored
    // (not turned upright), its left and top edges on the file's 8 x 8 block
    // grid: heavy compression shows there where the analysis image has scaled
    // it away. Null for other files.
    QImage fullScaleBand;
    // A JPEG's quality as its luminance table tells (JpegCodec::Decoded::saveQuality);
    // 0 for other files.
    int saveQuality = 0;
};

// Reads one photo file once: its metadata, an analysis-size image decoded at
// a reduced scale, and for HEIC and camera RAW files the JPEG to draw in its
// place (HEIC decoded and encoded; RAW its largest embedded preview, kept as
// it is where it is a JPEG), which carries the original's EXIF with an
// orientation that matches its pixels. The file is opened once, read-only,
// without following a link or blocking, and only when it is a regular file;
// the decoders get its bytes, never its name. JPEG, PNG and HEIF content is
// decoded as what it is whatever the name says. Every decoding stays within
// the given limits; a photo over one fails with the limit as its reason.
// Nothing is written. Thread-safe.
namespace PhotoReader {

inline constexpr int analysisLongEdge = 512;
// The size of PhotoReading::fullScaleBand, at most, and the rows (from the top)
// that its top row is chosen in.
inline constexpr int fullScaleBandRows = 128, fullScaleBandColumns = 1024;
inline constexpr int fullScaleBandSearchRows = 128;
// Files larger than this are not read: the largest real photos, uncompressed
// RAW files of 100- to 150-megapixel sensors, are about 200 to 300 MiB.
inline constexpr qint64 maximumFileSize = qint64(512) << 20;

PhotoKind kindOf(const QString &path);
SkipCategory categoryOf(PhotoKind kind);

// A capture time longer than this is not a date a camera wrote, and is dropped.
inline constexpr qsizetype maximumCaptureTextLength = 64;

PhotoReading read(const QString &path, PhotoKind kind, const DecodingLimits &limits);
// The same, holding the file's bytes and its decoders' memory in `memory`,
// which the readings in flight share: the reading waits while the others
// hold too much, and a photo that needs more than all of it is refused.
PhotoReading read(const QString &path, PhotoKind kind, const DecodingLimits &limits,
                  DecodingMemoryBudget *memory);
// The same within the default limits.
PhotoReading read(const QString &path, PhotoKind kind);

// The image fitted within `longEdge` (never enlarged), smoothly.
QImage fitted(const QImage &image, int longEdge);

// Whether the camera RAW file in `bytes` holds a preview the reader can look
// for (its EXIF or maker notes name one); it decodes nothing.
bool hasCameraRawPreview(const QByteArray &bytes);

} // namespace PhotoReader
