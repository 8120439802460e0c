#pragma once

#include "analysis/AnalysisModels.h"

#include <QByteArrayView>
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
// The members the writer holds as it reads a file, counted two ways: the
// top-level members under keys it does not write itself (held for as long as
// the file is open), and, apart from those, all the members of one top-level
// value or one photo entry, at every depth, as it takes that apart. Each costs
// some hundred bytes beside its text, so a file of millions of tiny members
// would take gigabytes; a real file has a handful at each level. A file beyond
// either count is refused as it is read, here as by the writer, so that no
// session opens on a file its decisions could not be saved in; and the writer
// writes no file beyond it, so that every file saved opens again.
inline constexpr qsizetype maximumMembers = 100'000;
// A list or object this large under a key the writer does not write itself is
// kept as it came, never taken apart member by member.
inline constexpr qsizetype keptWholeFrom = 64 * 1024;

// The keys the writer writes itself, at the top level and in a photo entry.
bool isWrittenTopLevelKey(QByteArrayView key);
bool isWrittenEntryKey(QByteArrayView key);
// Whether a value's text (checked JSON) is kept as it came under `key`.
bool keptWhole(QByteArrayView text, bool writtenKey);

// Whether the value `text` (checked JSON) holds at most `limit` members at
// every depth. Of a photo entry, the values of its members that are kept whole
// are not looked into.
bool membersFit(QByteArrayView text, qsizetype limit, bool photoEntry = false);

Result<QHash<QString, ReviewDecision>> loadDecisions(const QString &reviewStateURL,
                                                     const std::atomic_bool *stop = nullptr,
                                                     qint64 sizeLimit = maximumFileSize,
                                                     qsizetype memberLimit = maximumMembers);

} // namespace ReviewStateReader
