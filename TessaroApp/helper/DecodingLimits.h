#pragma once

#include "imaging/PhotoDecodingLimits.h"

#include <QString>
#include <QtGlobal>

#include <chrono>
#include <functional>

// What reading one photo may cost, checked from the file's headers before the
// decoders allocate, so that a few hostile bytes cannot take the run's memory
// or time. A photo over a limit is refused with its reason; the run goes on.
//
// The defaults are generous for real cameras: the largest stills in use are
// 200-megapixel phone JPEGs (16320 x 12240) and 150-megapixel medium-format
// files (14204 x 10652), both below `maximumPixels`. A progressive JPEG of
// 100 megapixels in 4:4:4 keeps about 600 MB of coefficients while it decodes,
// within `maximumMemoryBytes`, which still leaves the helper under 1 GiB with
// one such photo. Encoders write 10 scans (libjpeg's default script) to a few
// dozen (optimised scripts); `maximumScans` allows ten times that, and stops a
// file of thousands of tiny scans, each of which makes the decoder walk the
// whole image again, within a fraction of a second. `timeBudget` is the last
// guard, far above the second or two that the largest real photo takes.
struct DecodingLimits
{
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    qint64 maximumPixels = PhotoDecodingLimits::maximumPixels;
    qint64 maximumMemoryBytes = PhotoDecodingLimits::maximumMemoryBytes;
    int maximumScans = 100;
    std::chrono::milliseconds timeBudget{10'000};
    // The clock the time budget is measured on; empty: the steady clock.
    Clock clock;
    // Asked, before a decoder allocates for a picture, for the bytes that it
    // will keep; false when the memory that the run's readings share cannot
    // give them now (the reading then stops, and is tried again once they
    // are free). Empty: this photo's own limit is the only one.
    std::function<bool(qint64 bytes)> admit;

    // The reason a picture of `width` by `height` pixels, each keeping
    // `bytesPerPixel` bytes while it decodes, is refused; empty when it may be read.
    QString refusalOfSize(qint64 width, qint64 height, int bytesPerPixel) const;
    // The reason a decoder that keeps `bytes` is refused; empty when it may go on.
    QString refusalOfMemory(qint64 bytes) const;
    QString tooManyScans() const;
    QString overTime() const;
    QString overMemory() const;
    static QString memoryInUse();
};

// The time budget of one photo, from the moment it is made.
class DecodingDeadline
{
public:
    explicit DecodingDeadline(const DecodingLimits &limits);

    bool passed() const;

private:
    DecodingLimits::Clock m_clock;
    std::chrono::steady_clock::time_point m_end;
};
