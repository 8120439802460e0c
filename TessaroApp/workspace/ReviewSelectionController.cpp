/*
 * Keeps the review's selected group and photo as ids and answers lookups and moves against
 * whatever list of groups each call passes in. Positions are looked up by id through the
 * remembered positions in m_selectedGroupFoundAt and m_selectedPhotoFoundAt, which selectGroupAt
 * and selectPhotoAt update whenever they choose an index. Photo moves step within a group and
 * cross into the neighbouring group at its ends. Most commands clear the end-of-review notice;
 * only a next photo move past the last photo of the last group sets it.
 */
#include "workspace/ReviewSelectionController.h"

#include "analysis/ReviewCollectionKind.h"

#include <algorithm>

namespace {

// Yields none for an empty group, so callers that fall back to a first photo leave the photo
// unselected there.
std::optional<QString> firstPhotoPath(const AnalysisGroup &group)
{
    if (group.photos.isEmpty())
        return std::nullopt;
    return group.photos.constFirst().path;
}

// A linear scan over the group's photos by path; its cost grows with the size of the group.
bool holdsPhoto(const AnalysisGroup &group, const QString &path)
{
    return std::any_of(group.photos.cbegin(), group.photos.cend(),
                       [&](const AnalysisPhoto &photo) { return photo.path == path; });
}

} // namespace

std::optional<qsizetype>
ReviewSelectionController::currentGroupIndex(const QList<AnalysisGroup> &groups) const
{
    // An empty list has no current group, even when an id is stored.
    if (groups.isEmpty())
        return std::nullopt;
    // With no id selected, the first group counts as current.
    if (!selectedGroupID)
        return 0;
    // The search starts from the remembered position, which selectGroupAt keeps up to date.
    return m_selectedGroupFoundAt.at.find(
        groups, [this](const AnalysisGroup &group) { return group.id == *selectedGroupID; });
}

const AnalysisGroup *
ReviewSelectionController::currentGroup(const QList<AnalysisGroup> &groups) const
{
    const auto index = currentGroupIndex(groups);
    return index ? &groups.at(*index) : nullptr;
}

std::optional<qsizetype>
ReviewSelectionController::selectedPhotoIndex(const AnalysisGroup &group) const
{
    if (!selectedPhotoID)
        return std::nullopt;
    return m_selectedPhotoFoundAt.at.find(group.photos, [this](const AnalysisPhoto &photo) {
        return photo.path == *selectedPhotoID;
    });
}

std::optional<qsizetype>
ReviewSelectionController::currentPhotoIndex(const AnalysisGroup &group) const
{
    if (group.photos.isEmpty())
        return std::nullopt;
    // A selected path that is missing from the group falls back to index 0. For example, path "b"
    // in photos [a, c] gives 0, so photo a is shown.
    return selectedPhotoIndex(group).value_or(0);
}

const AnalysisPhoto *
ReviewSelectionController::currentPhoto(const QList<AnalysisGroup> &groups) const
{
    const AnalysisGroup *group = currentGroup(groups);
    if (!group)
        return nullptr;
    const std::optional<qsizetype> index = currentPhotoIndex(*group);
    return index ? &group->photos.at(*index) : nullptr;
}

void ReviewSelectionController::selectPhotoAt(const AnalysisGroup &group, qsizetype index)
{
    selectedPhotoID = group.photos.at(index).path;
    // Stores the position together with the list size, for the next lookup of this photo.
    m_selectedPhotoFoundAt.at.remember(index, group.photos.size());
}

void ReviewSelectionController::selectGroupAt(const QList<AnalysisGroup> &groups, qsizetype index,
                                              bool lastPhoto)
{
    const AnalysisGroup &group = groups.at(index);
    selectedGroupID = group.id;
    m_selectedGroupFoundAt.at.remember(index, groups.size());
    // An empty group clears the photo id, so no photo from the previously selected group stays
    // selected.
    if (group.photos.isEmpty())
        selectedPhotoID.reset();
    else
        selectPhotoAt(group, lastPhoto ? group.photos.size() - 1 : 0);
}

void ReviewSelectionController::reset(const QList<AnalysisGroup> &groups)
{
    navigationNotice.reset();
    if (groups.isEmpty()) {
        selectedGroupID.reset();
        selectedPhotoID.reset();
        return;
    }
    selectGroupAt(groups, 0, false);
}

void ReviewSelectionController::selectGroup(const std::optional<QString> &groupID,
                                            const QList<AnalysisGroup> &groups)
{
    navigationNotice.reset();
    // The id is stored as given, even when the list lacks it; currentGroup then decides which
    // group follows.
    selectedGroupID = groupID;
    const AnalysisGroup *group = currentGroup(groups);
    if (!group) {
        selectedPhotoID.reset();
        return;
    }
    // Keeps the photo when the new group also lists it, for example when switching between a
    // sidebar group and a collection that hold the same photo.
    if (selectedPhotoID && holdsPhoto(*group, *selectedPhotoID))
        return;
    selectedPhotoID = firstPhotoPath(*group);
}

bool ReviewSelectionController::selectPhoto(const QString &photoID,
                                            const QList<AnalysisGroup> &groups)
{
    // This default check walks every group's photos, so a miss costs every photo of the list.
    return selectPhoto(photoID, groups,
                       [](qsizetype, const AnalysisGroup &group, const QString &path) {
                           return holdsPhoto(group, path);
                       });
}

bool ReviewSelectionController::selectPhoto(const QString &photoID,
                                            const QList<AnalysisGroup> &groups,
                                            const GroupHolds &holds)
{
    // Groups are checked in list order, and the first group that holds the photo wins. Neither
    // remembered position is updated here.
    for (qsizetype index = 0; index < groups.size(); ++index) {
        const AnalysisGroup &group = groups.at(index);
        if (holds(index, group, photoID)) {
            selectedGroupID = group.id;
            selectedPhotoID = photoID;
            navigationNotice.reset();
            return true;
        }
    }
    return false;
}

void ReviewSelectionController::restore(const std::optional<QString> &groupID,
                                        const std::optional<QString> &photoID,
                                        const QList<AnalysisGroup> &groups)
{
    // An unknown or missing group leaves the selection and the notice untouched.
    if (!groupID)
        return;
    const auto group = std::find_if(groups.cbegin(), groups.cend(),
                                    [&](const AnalysisGroup &g) { return g.id == *groupID; });
    if (group == groups.cend())
        return;
    selectedGroupID = groupID;
    // The remembered photo is kept only if the group still lists it; otherwise the group's first
    // photo is selected, or none when the group is empty.
    selectedPhotoID = photoID && holdsPhoto(*group, *photoID) ? photoID : firstPhotoPath(*group);
    navigationNotice.reset();
}

void ReviewSelectionController::selectNextPhoto(const QList<AnalysisGroup> &groups)
{
    const AnalysisGroup *group = currentGroup(groups);
    if (!group || group->photos.isEmpty())
        return;
    const qsizetype index = currentPhotoIndex(*group).value_or(0);
    // For example, with 3 photos, index 1 moves to 2, while index 2 goes on to the next group.
    if (index < group->photos.size() - 1) {
        selectPhotoAt(*group, index + 1);
        navigationNotice.reset();
        return;
    }
    const auto groupIndex = currentGroupIndex(groups);
    // When there is no later group, or the current group is not found, the selection is kept and
    // the notice is raised.
    if (!groupIndex || *groupIndex + 1 >= groups.size()) {
        navigationNotice = ReviewNavigationNotice::endOfReview();
        return;
    }
    selectGroupAt(groups, *groupIndex + 1, false);
    navigationNotice.reset();
}

void ReviewSelectionController::selectPreviousPhoto(const QList<AnalysisGroup> &groups)
{
    const AnalysisGroup *group = currentGroup(groups);
    if (!group || group->photos.isEmpty())
        return;
    // Cleared up front, because a previous move never raises the notice.
    navigationNotice.reset();
    const auto index = currentPhotoIndex(*group);
    if (index && *index > 0) {
        selectPhotoAt(*group, *index - 1);
        return;
    }
    const auto groupIndex = currentGroupIndex(groups);
    // Enters the previous group at its last photo, the mirror of a next move.
    if (groupIndex && *groupIndex > 0) {
        selectGroupAt(groups, *groupIndex - 1, true);
        return;
    }
    // At the review's first photo, this re-selects index 0. That pins the id to a photo the group
    // really holds.
    selectPhotoAt(*group, 0);
}

void ReviewSelectionController::movePhoto(ReviewMoveDirection direction,
                                          const AnalysisGroup *groupOnScreen,
                                          const QList<AnalysisGroup> &sidebarGroups)
{
    // A group counts as a smart collection when its id parses as a collection kind.
    const bool inCollection =
        groupOnScreen && ReviewCollectionKinds::fromGroupID(groupOnScreen->id).has_value();
    // A one-group list keeps moves inside the collection. At its last photo, a next move raises
    // the end-of-review notice instead of leaving.
    const QList<AnalysisGroup> moveList =
        inCollection ? QList<AnalysisGroup>{*groupOnScreen} : sidebarGroups;
    if (direction == ReviewMoveDirection::next)
        selectNextPhoto(moveList);
    else
        selectPreviousPhoto(moveList);
}

bool ReviewSelectionController::currentGroupHolds(const QString &photoID,
                                                  const QList<AnalysisGroup> &groups) const
{
    const AnalysisGroup *group = currentGroup(groups);
    return group && std::any_of(group->photos.cbegin(), group->photos.cend(),
                                [&](const AnalysisPhoto &photo) { return photo.path == photoID; });
}

void ReviewSelectionController::selectNextGroup(const QList<AnalysisGroup> &groups)
{
    if (groups.isEmpty())
        return;
    // A current group that cannot be found is treated as position 0.
    const qsizetype position = currentGroupIndex(groups).value_or(0);
    // The target is clamped to the last group. For example, 5 groups at position 4 give target 4:
    // the notice stays, but the photo is reset to the group's first.
    const qsizetype target = std::min(position + 1, groups.size() - 1);
    if (target != position)
        navigationNotice.reset();
    selectGroupAt(groups, target, false);
}

void ReviewSelectionController::selectPreviousGroup(const QList<AnalysisGroup> &groups)
{
    if (groups.isEmpty())
        return;
    const qsizetype position = currentGroupIndex(groups).value_or(0);
    // Clamped at 0, so a move at the first group re-selects it at its first photo.
    const qsizetype target = std::max<qsizetype>(position - 1, 0);
    if (target != position)
        navigationNotice.reset();
    selectGroupAt(groups, target, false);
}

std::optional<QString> ReviewSelectionController::fallbackPhotoID(const QString &leavingPhotoID,
                                                                  const AnalysisGroup &group,
                                                                  ReviewMoveDirection direction)
{
    const QList<AnalysisPhoto> &photos = group.photos;
    const qsizetype n = photos.size();
    qsizetype p = -1;
    // The first photo with the leaving path gives its position.
    for (qsizetype i = 0; i < n; ++i) {
        if (photos[i].path == leavingPhotoID) {
            p = i;
            break;
        }
    }
    if (p < 0)
        return std::nullopt;
    if (direction == ReviewMoveDirection::previous) {
        if (p > 0)
            return photos[p - 1].path;
        // At the first photo this falls forward. For example, [a, b, c] leaving a gives b, and a
        // lone photo gives none.
        return n > 1 ? std::optional(photos[1].path) : std::nullopt;
    }
    // A next move goes forward, or back from the last photo. For example, leaving b gives c, and
    // leaving c gives b.
    if (p + 1 < n)
        return photos[p + 1].path;
    return p > 0 ? std::optional(photos[p - 1].path) : std::nullopt;
}

void ReviewSelectionController::stepOffLeavingPhoto(const std::optional<QString> &fallbackPhotoID,
                                                    const QString &groupID,
                                                    const QList<AnalysisGroup> &groups)
{
    std::optional<QString> nextPhotoID = fallbackPhotoID;
    if (!nextPhotoID) {
        for (const AnalysisGroup &candidate : groups) {
            // Only the first group with the id is considered; the loop stops there even when that
            // group is empty.
            if (candidate.id != groupID)
                continue;
            if (!candidate.photos.isEmpty())
                nextPhotoID = candidate.photos.first().path;
            break;
        }
    }
    navigationNotice.reset();
    // May clear the photo selection when neither a fallback nor a first photo exists.
    selectedPhotoID = nextPhotoID;
}
