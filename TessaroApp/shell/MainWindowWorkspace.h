#pragma once

#include "analysis/WorkspaceState.h"
#include "common/AnalysisStorageMode.h"
#include "export/PhotoCopyExportModels.h"
#include "export/PhotoExportSheetLayout.h"
#include "shell/SidebarRows.h"
#include "storage/SourceFolderChangeDetector.h"
#include "workspace/ReviewCollectionRemoval.h"

#include <QMap>
#include <QObject>

#include <optional>

// What the main window reads from and asks of its review workspace and export
// store. The window's controller works only through this, so that its guards
// and reactions are driven in tests by a fake; the real one forwards to the
// workspace store the window owns. `changed` fires after any value changes.
class MainWindowWorkspace : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual WorkspaceState state() const = 0;
    virtual std::optional<AnalysisPhoto> currentPhoto() const = 0;
    // Analysing, interrupted or ready, and a photo is current.
    virtual bool canNavigateCurrentPhoto() const = 0;
    // As above, and the current group is not the RAW preview.
    virtual bool canReviewCurrentPhoto() const = 0;
    virtual bool hasPhotos() const = 0;
    virtual bool canRetryLastAnalysis() const = 0;
    virtual bool canUndoDecision() const = 0;
    virtual bool canRedoDecision() const = 0;
    virtual QString undoDecisionTitle() const = 0;
    virtual QString redoDecisionTitle() const = 0;
    virtual SidebarContent sidebarContent() const = 0;
    virtual std::optional<QString> selectedGroupID() const = 0;
    virtual std::optional<QString> pendingAnalysisSourceDirectory() const = 0;
    virtual QMap<AnalysisStorageMode, ExistingAnalysisStatus> pendingAnalysisStatuses() const = 0;
    // A chosen folder is still being judged: the window shows its preparing state.
    virtual bool isJudgingFolder() const { return false; }
    // A session is being read (a large one takes a while) and the window has nothing else to
    // show: it shows the preparing state too.
    virtual bool isOpeningSession() const { return false; }
    virtual std::optional<AnalysisReviewStartPrompt> analysisReviewStartPrompt() const = 0;

    virtual void prepareAnalysis(const QString &folder) = 0;
    virtual void openPendingAnalysis(AnalysisStorageMode mode, bool rememberAsDefault) = 0;
    virtual void startPendingAnalysis(AnalysisStorageMode mode, bool rememberAsDefault) = 0;
    // Empties the pending folder, then its statuses.
    virtual void clearPendingAnalysis() = 0;
    virtual void cancelAnalysis() = 0;
    virtual void retryLastAnalysis() = 0;
    virtual void copyFailureDiagnostics() = 0;
    virtual void revealSourceFolder() = 0;
    virtual void refreshLocalizedState() = 0;
    virtual void selectGroup(const std::optional<QString> &groupID) = 0;
    virtual void selectPreviousPhoto() = 0;
    virtual void selectNextPhoto() = 0;
    virtual void selectPreviousGroup() = 0;
    virtual void selectNextGroup() = 0;
    virtual void togglePick() = 0;
    virtual void setRating(std::optional<int> rating) = 0;
    virtual void undoLastDecision() = 0;
    virtual void redoLastDecision() = 0;
    virtual void startReviewFromFirstGroup() = 0;
    virtual void continueReviewFromCurrentGroup() = 0;

    // Review area: the current group, the two notices and their operations.
    virtual std::optional<AnalysisGroup> currentGroup() const = 0;
    // The smart-collection groups followed by the sidebar groups.
    virtual QList<AnalysisGroup> reviewGroups() const = 0;
    // The window's photo-selection binding: the selected photo's id (its path),
    // and selecting a photo by its id.
    virtual std::optional<QString> selectedPhotoID() const = 0;
    virtual void selectPhoto(const std::optional<QString> &photoID) = 0;
    virtual std::optional<ReviewNavigationNotice> navigationNotice() const = 0;
    virtual std::optional<ReviewCollectionRemoval> collectionRemovalNotice() const = 0;
    virtual void dismissNavigationNotice() = 0;
    virtual void undoCollectionRemoval(const ReviewCollectionRemoval &removal) = 0;
    // Clears the removal notice only while it still has this id.
    virtual void dismissCollectionRemovalNotice(const QUuid &id) = 0;

    // Export store.
    virtual bool isExportPresented() const = 0;
    virtual bool isExporting() const = 0;
    // Opens the export sheet for every photo of the workspace.
    virtual void presentExport() = 0;
    // Closes the export sheet (unless a copy runs).
    virtual void dismissExport() = 0;
    // The result of the last finished copy export, shown above the review until dismissed.
    virtual std::optional<PhotoCopyExportResult> exportCompletion() const = 0;
    // Open the folder of the shown result (else of the last export), or put its path on the
    // clipboard; nothing when neither is known.
    virtual void revealExportDestination() = 0;
    virtual void copyExportDestinationPath() = 0;
    virtual void dismissExportCompletion() = 0;
    // What the export sheet shows, and its actions. The window closing the
    // sheet itself (Escape) only clears the shown flag.
    virtual PhotoExportSheetInputs exportSheetInputs() const { return {}; }
    virtual void setExportRule(PhotoExportRule) {}
    virtual void clearExportAirDropError() {}
    virtual void clearExportCopyError() {}
    virtual void chooseExportDestination() {}
    virtual void copyExportablePhotos() {}
    virtual void sendExportablePhotos() {}
    virtual void closeExportSheet() {}

Q_SIGNALS:
    void changed();
    // The workspace state changed (after `changed`).
    void stateChanged();
    // Only what the open export sheet shows changed (progress, rule, folder,
    // send error): the rest of the window stays as it is.
    void exportChanged();
};
