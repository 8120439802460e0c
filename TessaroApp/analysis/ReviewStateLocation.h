#pragma once

#include <QString>

// Where the decisions of an analysis are kept, when the location comes from
// outside data: an analysis document's "reviewStatePath" or the state path of
// the helper's inventory lines. Such a document can arrive inside a photo
// folder from someone else, so the path it names is trusted only when it stays
// inside the folder that holds the analysis document (the session's output
// folder); anything else would let the first rating overwrite any file the
// user can write. It also keeps the decisions of a session folder that was
// moved: its old absolute path no longer lies inside, so the file beside the
// moved document is used.
namespace ReviewStateLocation {

// "review-state.json" beside the analysis document.
QString besideDocument(const QString &analysisDocumentPath);

// `declaredPath` made absolute against the analysis document's folder and
// normalized (".", ".." and repeated separators removed, without consulting
// the disk), when that lies inside the folder and neither the folder nor any
// existing folder below it on the way is a symbolic link; otherwise
// besideDocument().
QString confined(const QString &declaredPath, const QString &analysisDocumentPath);

} // namespace ReviewStateLocation
