#pragma once

#include "analysis/AnalysisModels.h"
#include "analysis/WorkspaceState.h"
#include "shell/SidebarRows.h"
#include "workspace/ReviewCollectionRemoval.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// Where the review stands, as the preview stage and the immersive review draw it.
struct ReviewAreaValues
{
    std::optional<AnalysisGroup> currentGroup;
    std::optional<AnalysisPhoto> currentPhoto;
    // The smart-collection groups followed by the sidebar groups.
    QList<AnalysisGroup> groups;
    // The window's photo-selection binding: the selected photo's id (its path).
    std::optional<QString> selectedPhotoID;
    std::optional<ReviewNavigationNotice> navigationNotice;
    std::optional<ReviewCollectionRemoval> collectionRemovalNotice;
};

// What the Edit menu's Undo and Redo show.
struct ReviewUndoState
{
    bool canUndo = false;
    bool canRedo = false;
    // "Undo Rating", "Undo Pick" or "Undo", as the decision history gives it.
    QString undoTitle;
    QString redoTitle;
};

// The review as the main window sees it: the sidebar's groups, the current photo and group,
// the decisions on them, the notices over them, and moving through them.
class MainWindowReview
{
public:
    virtual ~MainWindowReview() = default;

    virtual SidebarContent sidebarContent() const = 0;
    virtual std::optional<QString> selectedGroupID() const = 0;
    virtual ReviewAreaValues reviewArea() const = 0;
    virtual std::optional<AnalysisPhoto> currentPhoto() const = 0;
    // Analysing, interrupted or ready, and a photo is current.
    virtual bool canNavigateCurrentPhoto() const = 0;
    // As above, and the current group is not the RAW preview.
    virtual bool canReviewCurrentPhoto() const = 0;
    virtual ReviewUndoState undoState() const = 0;

    virtual void selectGroup(const std::optional<QString> &groupID) = 0;
    virtual void selectPhoto(const std::optional<QString> &photoID) = 0;
    virtual void selectPreviousPhoto() = 0;
    virtual void selectNextPhoto() = 0;
    virtual void selectPreviousGroup() = 0;
    virtual void selectNextGroup() = 0;
    virtual void togglePick() = 0;
    virtual void setRating(std::optional<int> rating) = 0;
    virtual void undoLastDecision() = 0;
    virtual void redoLastDecision() = 0;
    virtual void dismissNavigationNotice() = 0;
    virtual void undoCollectionRemoval(const ReviewCollectionRemoval &removal) = 0;
    // Clears the removal notice only while it still has this id.
    virtual void dismissCollectionRemovalNotice(const QUuid &id) = 0;
};
