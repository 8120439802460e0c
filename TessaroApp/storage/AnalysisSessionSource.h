#pragma once

#include "analysis/AnalysisStorage.h"

#include <QString>

#include <optional>

// The photo folder an opened analysis may export from. The analysis file
// names its own "sourceRoot", but a received folder may hold a document that
// names a wider one, so the folder is decided by where the analysis lies and
// what the user chose: for a photo-folder session, the folder that holds
// ".tessaro"; for a session kept on this computer, the photo folder whose
// session folder it is. A document whose source root is not that folder
// gives none, with the root it named.
struct AnalysisSessionSource
{
    // The folder whose files may be exported; none when it cannot be told.
    std::optional<QString> photoFolder;
    // The document's source root, when it names another folder than the
    // session belongs to.
    std::optional<QString> refusedSourceRoot;

    // `chosenFolder`: the folder the user chose when opening, which stands in
    // for a source root the document does not give.
    static AnalysisSessionSource of(const AnalysisStorageResolver &resolver,
                                    const QString &analysisURL,
                                    const std::optional<QString> &declaredSourceRoot,
                                    const std::optional<QString> &chosenFolder);

    bool operator==(const AnalysisSessionSource &) const = default;
};
