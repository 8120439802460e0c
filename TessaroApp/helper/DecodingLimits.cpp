/*
 * Turns one photo's limits into refusal reasons and a deadline; an empty reason means the reading
 * may go on. refusalOfSize checks the dimensions against the pixel cap, then the memory cap, and
 * passes the byte count to refusalOfMemory, which also asks the shared admit hook.
 * DecodingDeadline fixes its end time on the limits' clock when it is made.
 */
#include "helper/DecodingLimits.h"

#include <algorithm>

namespace {

std::chrono::steady_clock::time_point nowOn(const DecodingLimits::Clock &clock)
{
    // An empty Clock falls back to the steady clock, so only code that sets one sees another time.
    return clock ? clock() : std::chrono::steady_clock::now();
}

} // namespace

QString DecodingLimits::refusalOfSize(qint64 width, qint64 height, int bytesPerPixel) const
{
    if (width <= 0 || height <= 0)
        return QStringLiteral("invalid image size");
    // Each side is at most 2^31, so the product cannot overflow.
    const qint64 pixels = width * height;
    if (pixels > maximumPixels)
        return QStringLiteral("image too large: %1 x %2 pixels (at most %3 megapixels are read)")
            .arg(width)
            .arg(height)
            .arg(maximumPixels / 1'000'000);
    // This divides the cap rather than multiplying pixels, so the product on the next line is only
    // formed once it is within the cap. A bytesPerPixel below 1 counts as 1. Example: a cap of
    // 1,000 bytes at 4 bytes per pixel refuses more than 250 pixels.
    if (pixels > maximumMemoryBytes / std::max(1, bytesPerPixel))
        return overMemory();
    return refusalOfMemory(pixels * std::max(1, bytesPerPixel));
}

QString DecodingLimits::refusalOfMemory(qint64 bytes) const
{
    if (bytes > maximumMemoryBytes)
        return overMemory();
    // The photo's own cap is checked first, so admit is asked only for sizes one photo may hold at
    // all. A false from admit gives memoryInUse, not overMemory.
    if (admit && !admit(bytes))
        return memoryInUse();
    return {};
}

QString DecodingLimits::memoryInUse()
{
    return QStringLiteral("the memory for decoding is in use");
}

QString DecodingLimits::tooManyScans() const
{
    return QStringLiteral("too many progressive scans (more than %1)").arg(maximumScans);
}

QString DecodingLimits::overTime() const
{
    return QStringLiteral("decoding took longer than %1 s").arg(double(timeBudget.count()) / 1000);
}

QString DecodingLimits::overMemory() const
{
    return QStringLiteral("decoding needs more than %1 MiB").arg(maximumMemoryBytes >> 20);
}

DecodingDeadline::DecodingDeadline(const DecodingLimits &limits)
    : m_clock(limits.clock), m_end(nowOn(limits.clock) + limits.timeBudget)
{}

bool DecodingDeadline::passed() const
{
    return nowOn(m_clock) >= m_end;
}
