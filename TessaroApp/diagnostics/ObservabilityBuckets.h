#pragma once

#include <QString>

// Durations and counts never leave the application as numbers, only as these named ranges.
namespace ObservabilityBuckets {

// Seconds: "under_1s" (also 0 and negative), "1_5s", "5_30s", "30_120s", "2_5m", "5_15m",
// "15m_plus" (also a value that is not a number).
QString duration(double seconds);

// "zero" (0 or less), "one", "2_5", "6_20", "21_100", "101_500", "501_1000", "1000_plus".
QString count(qint64 count);

} // namespace ObservabilityBuckets
