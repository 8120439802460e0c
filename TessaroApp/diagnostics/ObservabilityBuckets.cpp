/*
 * Maps seconds and counts to the fixed range names that the privacy schema's allowed values list.
 * Upper bounds are tested in ascending order, so a value lands in the first range it is below
 * (seconds) or at most (counts).
 */
#include "diagnostics/ObservabilityBuckets.h"

#include <cmath>

namespace ObservabilityBuckets {

QString duration(double seconds)
{
    // Example: 4.99 gives "1_5s", 5 gives "5_30s", 900 gives "15m_plus".
    if (std::isnan(seconds))
        return QStringLiteral("15m_plus");
    if (seconds < 1)
        return QStringLiteral("under_1s");
    if (seconds < 5)
        return QStringLiteral("1_5s");
    if (seconds < 30)
        return QStringLiteral("5_30s");
    if (seconds < 120)
        return QStringLiteral("30_120s");
    if (seconds < 300)
        return QStringLiteral("2_5m");
    if (seconds < 900)
        return QStringLiteral("5_15m");
    return QStringLiteral("15m_plus");
}

QString count(qint64 count)
{
    // Count bounds are inclusive: 5 is "2_5", 6 is "6_20", 1001 is "1000_plus".
    if (count <= 0)
        return QStringLiteral("zero");
    if (count == 1)
        return QStringLiteral("one");
    if (count <= 5)
        return QStringLiteral("2_5");
    if (count <= 20)
        return QStringLiteral("6_20");
    if (count <= 100)
        return QStringLiteral("21_100");
    if (count <= 500)
        return QStringLiteral("101_500");
    if (count <= 1000)
        return QStringLiteral("501_1000");
    return QStringLiteral("1000_plus");
}

} // namespace ObservabilityBuckets
