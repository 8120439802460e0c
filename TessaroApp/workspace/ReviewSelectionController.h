#pragma once

#include "analysis/AnalysisModels.h"
#include "analysis/WorkspaceState.h"
#include "workspace/RememberedIndex.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The way a photo move goes through its list.
enum class ReviewMoveDirection
{
    next,
    previous
};

// Which group and which photo the review shows, and how the review commands
// move through a list of groups. The ids are kept exactly as set: an id that
// names nothing in the list stays stored, and the lookups then fall back to the
// first group / first photo or find nothing. Every operation takes the list it
// works on (the store's review list or its photo-move list).
//
// Lookups return pointers into the given list; they stay valid as long as that
// list is alive and unchanged.
struct ReviewSelectionController
{
    std::optional<QString> selectedGroupID;
    // The selected photo's path.
    std::optional<QString> selectedPhotoID;
    // Only ever ReviewNavigationNotice::endOfReview().
    std::optional<ReviewNavigationNotice> navigationNotice;

    // The selection's ids at one moment, to tell what a command changed.
    struct Mark
    {
        std::optional<QString> groupID;
        std::optional<QString> photoID;
    };
    Mark mark() const { return {selectedGroupID, selectedPhotoID}; }
    bool changedSince(const Mark &mark) const
    {
        return mark.groupID != selectedGroupID || mark.photoID != selectedPhotoID;
    }

    // The selected group, or the first group when no id is selected.
    const AnalysisGroup *currentGroup(const QList<AnalysisGroup> &groups) const;
    // The selected photo of the current group, else that group's first photo.
    const AnalysisPhoto *currentPhoto(const QList<AnalysisGroup> &groups) const;

    // First group and its first photo; no notice.
    void reset(const QList<AnalysisGroup> &groups);
    // Selects the id (also one the list lacks), keeping the photo when the
    // group then current holds it, else that group's first photo.
    void selectGroup(const std::optional<QString> &groupID, const QList<AnalysisGroup> &groups);
    // Whether the current group lists the photo.
    bool currentGroupHolds(const QString &photoID, const QList<AnalysisGroup> &groups) const;
    // Selects the first group of the list that holds the photo; false (and no
    // change) when none does.
    bool selectPhoto(const QString &photoID, const QList<AnalysisGroup> &groups);
    // The same, asking `holds` (index in the list, group, photo) whether a group holds the
    // photo: a caller that keeps the photos' places answers without walking the group.
    using GroupHolds =
        std::function<bool(qsizetype index, const AnalysisGroup &group, const QString &photoID)>;
    bool selectPhoto(const QString &photoID, const QList<AnalysisGroup> &groups,
                     const GroupHolds &holds);
    // Re-selects a remembered group and photo when the group still exists.
    void restore(const std::optional<QString> &groupID, const std::optional<QString> &photoID,
                 const QList<AnalysisGroup> &groups);

    // Photo moves cross group boundaries; a next move at the very last photo
    // keeps the selection and raises the end-of-review notice.
    void selectNextPhoto(const QList<AnalysisGroup> &groups);
    void selectPreviousPhoto(const QList<AnalysisGroup> &groups);
    // A photo move of the review: through the photos of `groupOnScreen` alone when it is a
    // smart collection (a move never leaves one), else through the sidebar's groups.
    void movePhoto(ReviewMoveDirection direction, const AnalysisGroup *groupOnScreen,
                   const QList<AnalysisGroup> &sidebarGroups);
    // Group moves are clamped at both ends and always land on the first photo.
    void selectNextGroup(const QList<AnalysisGroup> &groups);
    void selectPreviousGroup(const QList<AnalysisGroup> &groups);

    // A photo move that could not move while its photo is leaving a smart
    // collection steps off that photo. The photo it lands on, looked up among
    // the group's photos while they still hold the leaving one: the neighbour
    // in the move's direction, else the one on the other side; none when the
    // photo is alone or not in the group.
    static std::optional<QString> fallbackPhotoID(const QString &leavingPhotoID,
                                                  const AnalysisGroup &group,
                                                  ReviewMoveDirection direction);
    // Once the photo has left: selects `fallbackPhotoID`, else the first photo
    // of the first group of the list with `groupID` (none when that group is
    // gone or empty), and clears the notice.
    void stepOffLeavingPhoto(const std::optional<QString> &fallbackPhotoID, const QString &groupID,
                             const QList<AnalysisGroup> &groups);

    bool operator==(const ReviewSelectionController &) const = default;

private:
    std::optional<qsizetype> currentGroupIndex(const QList<AnalysisGroup> &groups) const;
    // Where the selected photo sits in the group; none when no photo is selected or the group
    // lacks it.
    std::optional<qsizetype> selectedPhotoIndex(const AnalysisGroup &group) const;
    // The selected photo's index in the group, else 0 (its first photo); none when it is empty.
    std::optional<qsizetype> currentPhotoIndex(const AnalysisGroup &group) const;
    void selectGroupAt(const QList<AnalysisGroup> &groups, qsizetype index, bool lastPhoto);
    void selectPhotoAt(const AnalysisGroup &group, qsizetype index);

    // Where the selected photo was last found in its group. Not part of the value.
    struct FoundAt
    {
        mutable RememberedIndex at;
        bool operator==(const FoundAt &) const { return true; }
    };
    FoundAt m_selectedPhotoFoundAt;
    // The same for the selected group in the list of groups, which a session of a hundred
    // thousand photos holds ten thousand of. The store looks it up in the review list (the
    // smart collections, then the sidebar's groups) and moves photos through the sidebar's
    // groups alone: the same group, as far from the end of either.
    FoundAt m_selectedGroupFoundAt;
};
