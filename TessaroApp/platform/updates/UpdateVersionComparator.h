#pragma once

#include <QString>

// Orders version texts the way people write them: "1.9" < "1.10", "2.0b1" < "2.0-beta.2" <
// "2.0" < "2.0.1", and "1.0" equals "1.0.0". A version is read as runs of digits and runs of
// letters (separators only end a run); numbers compare by value, letters without regard to
// case, and a letter run where the other version has a number or has ended marks a
// pre-release, which comes first.
namespace UpdateVersionComparator {

// Negative when `a` is older than `b`, zero when they are the same version, positive when newer.
int compare(const QString &a, const QString &b);

} // namespace UpdateVersionComparator
