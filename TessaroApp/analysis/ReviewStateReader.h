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
Result<QHash<QString, ReviewDecision>> loadDecisions(const QString &reviewStateURL);

} // namespace ReviewStateReader
