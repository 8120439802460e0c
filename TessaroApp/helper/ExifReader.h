#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

// The few EXIF values the analysis needs, read straight from the bytes of a
// JPEG that are already in memory (no second read, no metadata library).
struct CaptureFacts
{
    int orientation = 1; // EXIF orientation 1-8
    // "YYYY:MM:DD HH:MM:SS" as the camera wrote it, followed by its offset from
    // UTC ("+02:00") when the file has one (OffsetTimeOriginal); empty when none.
    QString captureText;
    QString subSeconds; // the digits of SubSecTimeOriginal, when present

    // The capture instant in seconds since 1970 (ExifReader::secondsOf), with the
    // sub-seconds; none when there is no capture time or it is not a valid date.
    std::optional<double> captureSeconds() const;
};

// Which clock a photo's capture time came from.
enum class CaptureClock
{
    cameraWithOffset, // the camera's local time with its offset from UTC
    cameraLocal,      // the camera's local time, taken in this computer's time zone
    fileTime,         // no capture time: the file's modification time
};

namespace ExifReader {

// The EXIF of a JPEG file's APP1 segment. Anything malformed is ignored:
// the result then holds what could be read before it, or the defaults.
CaptureFacts readJpeg(QByteArrayView jpeg);

// The same from a bare TIFF structure ("II*\0" or "MM\0*" and what follows).
CaptureFacts readTiff(QByteArrayView tiff);

// The same from the EXIF chunk of a WebP file (RIFF "WEBP"); the defaults for
// anything else or a chunk that runs past the end.
CaptureFacts readWebp(QByteArrayView webp);

// Seconds since 1970 of an EXIF date-time text: the local time less its offset
// when the text ends in one ("+02:00"), else the local time in this computer's
// time zone, the clock file times are read in; none when it is not a date-time.
std::optional<double> secondsOf(const QString &exifDateTime, const QString &subSeconds);

// The offset "+HH:MM" or "-HH:MM" in seconds east of UTC; none when the text is
// not one.
std::optional<int> offsetSeconds(const QString &text);

// The clock of a capture text as captureText holds it (empty: the file time).
CaptureClock clockOf(const QString &captureText);

} // namespace ExifReader
