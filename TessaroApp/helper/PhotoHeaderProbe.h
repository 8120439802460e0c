#pragma once

#include "helper/PhotoReader.h"
#include "imaging/DecodingMemoryBudget.h"

#include <QString>

#include <optional>

// What a quick look at the start and end of a photo file tells before it is
// listed: whether it can be a photo at all, and its capture time where the
// EXIF lies at hand. It reads the first page, what a format's structure
// needs beyond it (a JPEG's headers and EXIF segment, a TIFF structure's
// directories and a longer head for its EXIF) and, for a JPEG, the last page
// (at most 16 MiB more for a JPEG with data after its image, as a motion
// photo has; a RAW file without a preview in its structure is handed to the
// reader's own search, which reads the whole file); it decodes nothing and
// judges by the content, never by the name. A file it lets pass can still
// fail when it is read.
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
    QString detail;            // why, when it is not a photo
    bool noPermission = false; // unreadable because this user may not read it
    std::optional<double> captureSeconds;
    qint64 bytesRead = 0; // what the look read of the file
};

namespace PhotoHeaderProbe {

// The size of the head that is read first, for the signature.
inline constexpr qint64 headSize = 4 * 1024;
// The head of a TIFF structure (and the RAW formats built on it) looked at
// for its EXIF.
inline constexpr qint64 tiffHeadSize = 128 * 1024;

// The whole of a RAW file that the reader's search looks at is held in
// `memory`, when given, before it is read: the look waits while the readings
// in flight hold too much, and leaves a file that needs more than all of it
// to the reader, which refuses it for that.
HeaderProbeResult probe(const QString &path, PhotoKind kind,
                        DecodingMemoryBudget *memory = nullptr);

} // namespace PhotoHeaderProbe
