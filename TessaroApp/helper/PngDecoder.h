#pragma once

#include "helper/DecodingLimits.h"

#include <QByteArrayView>
#include <QImage>
#include <QString>

// PNG through libpng, from memory, within a photo's decoding limits. Qt's
// reader lifts libpng's cap on the size of a chunk, so a few bytes whose text
// chunk claims gigabytes would make it allocate them; here each chunk is held
// to `chunkMemoryLimit`, text chunks are skipped unread (the analysis uses none),
// and the size from the header is checked before the picture is allocated.
namespace PngDecoder {

// The largest chunk other than image data that is kept: far above any real
// colour profile, libpng's own default.
inline constexpr qsizetype chunkMemoryLimit = 8'000'000;

struct Decoded
{
    QImage image;    // full size, RGB32 or ARGB32, with the file's colour space; null on failure
    QString failure; // why nothing was decoded
};

bool isPng(QByteArrayView data);

Decoded decode(QByteArrayView data, const DecodingLimits &limits, const DecodingDeadline &deadline);

} // namespace PngDecoder
