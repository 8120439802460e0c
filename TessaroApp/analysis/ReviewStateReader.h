#pragma once

#include "analysis/AnalysisModels.h"

#include <QHash>
#include <QString>

// Reads the decisions saved in a review-state file, so that a review survives
// a restart.
namespace ReviewStateReader {

// Photo path to decision, for the entries that hold a decision. A missing file
// is a session that has no decisions yet: an empty map. A file that cannot be
// read gives the file system's error, one that does not decode as a
// ReviewStateDocument its AnalysisDecodingError.
// When `stop` becomes true the reading gives up with a failure.

// The largest file read: five times a 100,000-photo session's, so a damaged or
// foreign file cannot cost the window minutes and gigabytes; a larger file is
// refused with a message that says so. The writer never writes a larger one.
inline constexpr qint64 maximumFileSize = qint64(256) << 20;
// The most bytes all photo paths of a file may take together: 250,000 photos
// of 268-byte paths, several times what the paths of a real session take. Each
// path is kept, twice over in the window (as read and as written), so a file
// of a quarter of a million kilobyte-long paths would cost gigabytes; it is
// refused as it is read, saying why.
inline constexpr qint64 maximumPathBytes = qint64(64) << 20;

Result<QHash<QString, ReviewDecision>> loadDecisions(const QString &reviewStateURL,
                                                     const std::atomic_bool *stop = nullptr,
                                                     qint64 sizeLimit = maximumFileSize);

} // namespace ReviewStateReader
