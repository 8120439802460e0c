#pragma once

#include "helper/PhotoReader.h"

#include <QString>

#include <optional>

// What a quick look at the start and end of a photo file tells before it is
// listed: whether it can be a photo at all, and its capture time where the
// EXIF lies at hand. It reads a few kilobytes (a whole file only for a JPEG
// with data after its image, as a motion photo has), decodes nothing and
// judges by the content, never by the name.
struct HeaderProbeResult
{
    enum class Verdict : quint8
    {
        // Nothing speaks against it: it is read like any photo.
        photo,
        // It cannot be a readable photo: skipped as a photo file that could not be read.
        unreadable,
        // A camera RAW file with no image data in it: it can only be listed as a RAW preview.
        rawPreviewOnly,
    };

    Verdict verdict = Verdict::photo;
    QString detail; // why, when it is not a photo
    std::optional<double> captureSeconds;
};

namespace PhotoHeaderProbe {

// The size of the head that is read for the signature and the EXIF.
inline constexpr qint64 headSize = 128 * 1024;

HeaderProbeResult probe(const QString &path, PhotoKind kind);

} // namespace PhotoHeaderProbe
