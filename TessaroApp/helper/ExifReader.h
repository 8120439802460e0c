#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

// The few EXIF values the analysis needs, read straight from the bytes of a
// JPEG that are already in memory (no second read, no metadata library).
struct CaptureFacts
{
    int orientation = 1; // EXIF orientation 1-8
    QString captureText; // "YYYY:MM:DD HH:MM:SS" as the camera wrote it; empty when none
    QString subSeconds;  // the digits of SubSecTimeOriginal, when present

    // Seconds since 1970 of the capture time read as UTC, with the sub-seconds;
    // none when there is no capture time or it is not a valid date.
    std::optional<double> captureSeconds() const;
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

// Seconds since 1970 of an EXIF date-time text read as UTC; none when it is not one.
std::optional<double> secondsOf(const QString &exifDateTime, const QString &subSeconds);

} // namespace ExifReader
