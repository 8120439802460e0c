/*
 * Stands in for the main window's workspace in shell tests and render tools. The window reads
 * every value from public fields that the test sets, and every operation it invokes appends a
 * name, with its arguments, to `calls` instead of doing any work. The four facet accessors return
 * the object itself, so review, analysis, export and storage calls all land in one ordered `calls`
 * list. Assigning a field sends no signal, so a test that changes fields after the window is built
 * must emit changed() itself, or use setState(), before the window sees the new values. Only the
 * two review-start operations change a field, and both clear the prompt.
 */
#pragma once

#include "shell/MainWindowWorkspace.h"

#include <QStringList>

// A workspace whose values the test sets and whose operations are recorded by name; it is
// its own review, analysis, export and storage.
class FakeMainWindowWorkspace : public MainWindowWorkspace,
                                public MainWindowReview,
                                public MainWindowAnalysis,
                                public MainWindowExport,
                                public MainWindowStorage
{
public:
    // Returned by state() and read by canNavigateCurrentPhoto(); assigning it directly notifies
    // nobody.
    WorkspaceState workspaceState;
    std::optional<AnalysisPhoto> photo;
    bool rawPreview = false;
    bool exportPresented = false;
    bool exporting = false;
    bool photos = false;
    bool retry = false;
    // While this is unset, pendingChoice() reports no pending choice and pendingStatuses is
    // ignored.
    std::optional<QString> pendingFolder;
    QMap<AnalysisStorageMode, ExistingAnalysisStatus> pendingStatuses;
    std::optional<AnalysisReviewStartPrompt> prompt;
    SidebarContent content;
    std::optional<QString> selectedGroup;
    std::optional<PhotoCopyExportResult> completion;
    std::optional<AnalysisGroup> group;
    QList<AnalysisGroup> groups;
    std::optional<QString> selectedPhoto;
    std::optional<ReviewNavigationNotice> notice;
    std::optional<ReviewCollectionRemoval> removal;
    // Holds each recorded operation in call order, such as "selectGroup:group_1" or
    // "setRating:none".
    QStringList calls;

    // Sets the state and reports it as the store does.
    void setState(const WorkspaceState &state)
    {
        // The value is stored before either signal goes out, so connected slots read the new
        // state; changed() is emitted before stateChanged().
        workspaceState = state;
        Q_EMIT changed();
        Q_EMIT stateChanged();
    }

    // Returning *this means the window's calls through any facet reach this one object and its
    // single `calls` list.
    MainWindowReview &review() override { return *this; }
    MainWindowAnalysis &analysis() override { return *this; }
    MainWindowExport &exports() override { return *this; }
    MainWindowStorage &storage() override { return *this; }

    WorkspaceState state() const override { return workspaceState; }
    std::optional<AnalysisPhoto> currentPhoto() const override { return photo; }
    bool canNavigateCurrentPhoto() const override
    {
        // This is true only when a photo is set and the state is analyzing, interrupted or ready;
        // any other kind, such as empty or failed, gives false even with a photo.
        const auto kind = workspaceState.kind();
        return photo.has_value() &&
               (kind == WorkspaceState::Kind::analyzing ||
                kind == WorkspaceState::Kind::interrupted || kind == WorkspaceState::Kind::ready);
    }
    // A RAW preview can be navigated but not reviewed: with rawPreview set this is false even
    // where navigation is allowed.
    bool canReviewCurrentPhoto() const override { return canNavigateCurrentPhoto() && !rawPreview; }
    bool hasPhotos() const override { return photos; }
    bool canRetryLastAnalysis() const override { return retry; }
    ReviewUndoState undoState() const override
    {
        // Undo and redo both always read as unavailable, with fixed labels.
        return {false, false, QStringLiteral("Undo"), QStringLiteral("Redo")};
    }
    SidebarContent sidebarContent() const override { return content; }
    std::optional<QString> selectedGroupID() const override { return selectedGroup; }
    std::optional<PendingStorageChoice> pendingChoice() const override
    {
        // Builds the choice from pendingFolder and the statuses map each time it is asked.
        if (!pendingFolder)
            return std::nullopt;
        return PendingStorageChoice{*pendingFolder, pendingStatuses};
    }
    bool isPreparing() const override { return false; }
    std::optional<AnalysisReviewStartPrompt> analysisReviewStartPrompt() const override
    {
        return prompt;
    }

    void prepareAnalysis(const QString &folder) override
    {
        calls << QStringLiteral("prepareAnalysis:") + folder;
    }
    void openPendingAnalysis(AnalysisStorageMode mode, bool remember) override
    {
        // Records the mode by its raw value and remember as text, giving "openPendingAnalysis:<raw
        // value>:true" or ":false".
        calls << QStringLiteral("openPendingAnalysis:%1:%2")
                     .arg(AnalysisStorageModes::rawValue(mode))
                     .arg(remember ? "true" : "false");
    }
    void startPendingAnalysis(AnalysisStorageMode mode, bool remember) override
    {
        calls << QStringLiteral("startPendingAnalysis:%1:%2")
                     .arg(AnalysisStorageModes::rawValue(mode))
                     .arg(remember ? "true" : "false");
    }
    void clearPendingAnalysis() override { calls << QStringLiteral("clearPendingAnalysis"); }
    void cancelAnalysis() override { calls << QStringLiteral("cancelAnalysis"); }
    void retryLastAnalysis() override { calls << QStringLiteral("retryLastAnalysis"); }
    void copyFailureDiagnostics() override { calls << QStringLiteral("copyFailureDiagnostics"); }
    void revealSourceFolder() override { calls << QStringLiteral("revealSourceFolder"); }
    void refreshLocalizedState() override { calls << QStringLiteral("refreshLocalizedState"); }
    void selectGroup(const std::optional<QString> &id) override
    {
        // An absent id is recorded as "-", so selectGroup(std::nullopt) gives "selectGroup:-".
        calls << QStringLiteral("selectGroup:") + id.value_or(QStringLiteral("-"));
    }
    void selectPreviousPhoto() override { calls << QStringLiteral("selectPreviousPhoto"); }
    void selectNextPhoto() override { calls << QStringLiteral("selectNextPhoto"); }
    void selectPreviousGroup() override { calls << QStringLiteral("selectPreviousGroup"); }
    void selectNextGroup() override { calls << QStringLiteral("selectNextGroup"); }
    void togglePick() override { calls << QStringLiteral("togglePick"); }
    void setRating(std::optional<int> rating) override
    {
        // Clearing the rating records "setRating:none"; three stars record "setRating:3".
        calls << QStringLiteral("setRating:") +
                     (rating ? QString::number(*rating) : QStringLiteral("none"));
    }
    void undoLastDecision() override { calls << QStringLiteral("undoLastDecision"); }
    void redoLastDecision() override { calls << QStringLiteral("redoLastDecision"); }
    void startReviewFromFirstGroup() override
    {
        calls << QStringLiteral("startReviewFromFirstGroup");
        // Clearing the prompt means the next analysisReviewStartPrompt() returns nothing, as if
        // the choice had been taken; continueReviewFromCurrentGroup() does the same.
        prompt.reset();
    }
    void continueReviewFromCurrentGroup() override
    {
        calls << QStringLiteral("continueReviewFromCurrentGroup");
        prompt.reset();
    }
    ReviewAreaValues reviewArea() const override
    {
        // Fields in the order ReviewAreaValues takes them; photo here is the same value that
        // currentPhoto() returns.
        return {group, photo, groups, selectedPhoto, notice, removal};
    }
    void selectPhoto(const std::optional<QString> &id) override
    {
        calls << QStringLiteral("selectPhoto:") + id.value_or(QStringLiteral("-"));
    }
    void dismissNavigationNotice() override { calls << QStringLiteral("dismissNavigationNotice"); }
    void undoCollectionRemoval(const ReviewCollectionRemoval &undone) override
    {
        // Only the removed photo's ID is recorded, not its collection or decision.
        calls << QStringLiteral("undoCollectionRemoval:") + undone.key.photoID;
    }
    void dismissCollectionRemovalNotice(const QUuid &id) override
    {
        // The id goes through QUuid::toString(), so the recorded text includes the braces.
        calls << QStringLiteral("dismissCollectionRemovalNotice:") + id.toString();
    }
    bool isExportPresented() const override { return exportPresented; }
    bool isExporting() const override { return exporting; }
    void presentExport() override { calls << QStringLiteral("presentExport"); }
    // Default inputs, so the sheet receives empty values.
    PhotoExportSheetInputs exportSheetInputs() const override { return {}; }
    // Cancelling is recorded; the sheet's other controls do nothing here.
    PhotoExportSheet::Actions exportSheetActions() override
    {
        PhotoExportSheet::Actions actions;
        // These five take no arguments and do nothing, so pressing those controls leaves `calls`
        // unchanged.
        actions.chooseDestination = actions.copy = actions.airDrop = actions.clearAirDropError =
            actions.clearCopyError = [] {
            };
        actions.setRule = [](PhotoExportRule) {
        };
        // Cancel records "dismissExport". The lambda captures this, so the returned actions must
        // not outlive the fake.
        actions.cancel = [this] {
            calls << QStringLiteral("dismissExport");
        };
        return actions;
    }
    // Closing the sheet records nothing, unlike presentExport().
    void closeExportSheet() override {}
    std::optional<PhotoCopyExportResult> exportCompletion() const override { return completion; }
    void revealExportDestination() override { calls << QStringLiteral("revealExportDestination"); }
    void copyExportDestinationPath() override
    {
        calls << QStringLiteral("copyExportDestinationPath");
    }
    void dismissExportCompletion() override { calls << QStringLiteral("dismissExportCompletion"); }
};
