#pragma once

#include "platform/UntrustedFolder.h"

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

// The folder that holds the review-state file `reviewStateURL`, opened the
// one way its reader and writer may reach it. That it held no link when
// confined() looked proves nothing a moment later: whoever can write in the
// photo folder may swap the session folder for a link at any time. So the
// session folder that confined() found the file in is opened without
// following a link (the folders above it are the user's own), and each
// folder below it on the way to the file is opened from the one above,
// never through a link. A file confined() did not give is taken to lie
// directly in its session folder. With `makeMissing` the folders that are
// missing are made on the way (the session folder as the user's own path,
// those below it only in the folder opened above them).
Result<UntrustedFolder> openFolder(const QString &reviewStateURL, bool makeMissing = false);

} // namespace ReviewStateLocation
