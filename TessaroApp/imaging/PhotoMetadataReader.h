#pragma once

#include "imaging/PhotoInspectionModels.h"

#include <QString>

#include <optional>

namespace Exiv2 {
class Value;
}

// Reads the capture metadata of a photo's render file with exiv2 (EXIF of
// JPEG, TIFF, WebP, PNG, HEIC and CR3 alike), its pixel size from exiv2 too
// (Qt's image readers where exiv2 gives none), its colour profile's name and
// its type (by the file name, by content where the name says nothing).
// Synchronous and thread-safe; run in the background. It never fails and never
// throws: a file that cannot be read gives the format name alone, and a value
// that is not a sound number is left out.
namespace PhotoMetadataReader {

PhotoMetadata read(const PhotoAssetFingerprint &fingerprint);

// The display name of a file's format: camera RAW extensions, then the
// common photo types by extension, then the type's preferred extension, then
// the file's own extension, all upper case; "-" when nothing is known.
QString formatName(const std::optional<QString> &typeIdentifier, const QString &path);

// A whole text read as a floating-point number, the same in every locale
// (no leading blank, no trailing text); only finite values count.
std::optional<double> number(const QString &text);
// One EXIF value as a finite number: a single number (a rational only with a
// non-zero denominator) or a text as above; arrays and other kinds give none.
std::optional<double> number(const Exiv2::Value *value);
// number(), kept only when above 0 and within the range of a 32-bit count,
// rounded half away from zero.
std::optional<qint64> integer(std::optional<double> value);
// An EXIF text trimmed of blanks, line breaks and the terminating zeros; an
// empty text or a value of another kind gives none.
std::optional<QString> string(const Exiv2::Value *value);
// An ISO speed given as a list of numbers is its first element, above 0; a
// single number or a text goes through integer().
std::optional<qint64> isoValue(const Exiv2::Value *value);
// Whether the flash fired (bit 0 of the flash value); none when the value is
// not a sound number or is negative.
std::optional<bool> flashFired(std::optional<double> value);

} // namespace PhotoMetadataReader
