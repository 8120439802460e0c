#pragma once

#include "export/PhotoCopyExportModels.h"
#include "export/PhotoExportSheet.h"
#include "export/PhotoExportSheetLayout.h"

#include <optional>

// The export as the main window sees it: the export sheet, a copy under way, and the result
// of the last copy shown above the review until dismissed.
class MainWindowExport
{
public:
    virtual ~MainWindowExport() = default;

    virtual bool isExportPresented() const = 0;
    // A copy or a send runs: the export commands wait.
    virtual bool isExporting() const = 0;
    // There is something to export.
    virtual bool hasPhotos() const = 0;
    virtual std::optional<PhotoCopyExportResult> exportCompletion() const = 0;
    // What the open export sheet shows, and what its controls do.
    virtual PhotoExportSheetInputs exportSheetInputs() const = 0;
    virtual PhotoExportSheet::Actions exportSheetActions() = 0;

    // Opens the export sheet for every photo of the workspace.
    virtual void presentExport() = 0;
    // The window closing the sheet itself (Escape) only clears the shown flag.
    virtual void closeExportSheet() = 0;
    // Open the folder of the shown result (else of the last export), or put its path on the
    // clipboard; nothing when neither is known.
    virtual void revealExportDestination() = 0;
    virtual void copyExportDestinationPath() = 0;
    virtual void dismissExportCompletion() = 0;
};
