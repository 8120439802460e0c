/*
 * Holds a window's stored groups and ungrouped photos, plus caches derived from them on demand:
 * where each path sits in those lists, the flat list of review photos with each path's position,
 * the smart collection groups, and the review groups (collections first, then sidebar groups).
 * Whole-list setters drop every derived cache and bump a generation, so indexes built elsewhere
 * for older lists are refused. A single decision goes through replacePhoto, which writes only the
 * changed slots, releases only the review groups it touches and lets reviewGroups() refill them on
 * the next read. Spare copies let repeated writes avoid copying a list that is still shared
 * elsewhere.
 */
#include "workspace/ReviewPhotoLists.h"

#include <algorithm>

namespace {

// A rating of zero counts as no rating, the same as an absent rating or decision.
bool hasRating(const std::optional<ReviewDecision> &decision)
{
    return decision && decision->rating && *decision->rating > 0;
}

} // namespace

ReviewPhotoLists::ReviewPhotoLists(
    AnalysisInventoryPresentationController &analysisPresentation,
    const ReviewCollectionPresentationController &collectionPresentation)
    : m_analysisPresentation(analysisPresentation), m_collectionPresentation(collectionPresentation)
{}

// An equal list keeps every cache and returns false; a new one makes the spares, locations and
// derived photos stale, because they are all indexed by the old list.
bool ReviewPhotoLists::setGroups(QList<AnalysisGroup> groups)
{
    if (m_groups == groups)
        return false;
    m_groups = std::move(groups);
    dropSpares();
    m_groupLocations.reset();
    invalidateDerivedPhotos();
    return true;
}

bool ReviewPhotoLists::setUngrouped(QList<AnalysisPhoto> ungrouped)
{
    if (m_ungrouped == ungrouped)
        return false;
    m_ungrouped = std::move(ungrouped);
    dropSpares();
    m_groupLocations.reset();
    invalidateDerivedPhotos();
    return true;
}

// Only the review groups are built from the sidebar groups, so only that cache goes.
bool ReviewPhotoLists::setSidebarGroups(QList<AnalysisGroup> groups)
{
    if (m_sidebarGroups == groups)
        return false;
    m_sidebarGroups = std::move(groups);
    m_reviewGroupsCache.reset();
    return true;
}

QList<AnalysisGroup>
ReviewPhotoLists::assembledSidebarGroups(const QList<SkippedImageSample> &rawPreviewSamples) const
{
    return m_analysisPresentation.sidebarGroups(m_groups, m_ungrouped, rawPreviewSamples);
}

bool ReviewPhotoLists::presentsAllPhotos() const
{
    return m_analysisPresentation.mode() ==
           AnalysisInventoryPresentationController::Mode::allPhotos;
}

// Bumping the generation makes takeOpenedIndexes hand back any indexes that were built from lists
// older than this call.
void ReviewPhotoLists::invalidateDerivedPhotos()
{
    m_openedIndexes.reset();
    ++m_generation;
    m_allPhotosCache.reset();
    m_allPhotosPositions.reset();
    m_allPhotosRepeatPaths = false;
    m_collectionGroupsCache.reset();
    m_reviewGroupsCache.reset();
}

// Membership decides the collections, and the review groups begin with the collections; the photo
// list and positions stay valid.
void ReviewPhotoLists::collectionMembershipChanged()
{
    m_collectionGroupsCache.reset();
    m_reviewGroupsCache.reset();
}

void ReviewPhotoLists::takePrepared(QList<AnalysisPhoto> reviewPhotos,
                                    ReviewCollectionGroups collections)
{
    m_allPhotosCache = std::move(reviewPhotos);
    m_collectionGroupsCache = std::move(collections);
}

// Returns whatever is not kept, so the caller disposes of it. With generation 3 while m_generation
// is 4, the whole set comes back unused. An index this object already built is swapped out of the
// kept set, so the local one wins.
OpenedAnalysisIndexes ReviewPhotoLists::takeOpenedIndexes(OpenedAnalysisIndexes indexes,
                                                          quint64 generation)
{
    OpenedAnalysisIndexes unused;
    if (generation != m_generation)
        return indexes;
    // What was built on the main thread meanwhile stays.
    if (m_groupLocations)
        std::swap(unused.locations, indexes.locations);
    if (m_allPhotosPositions)
        std::swap(unused.reviewPositions, indexes.reviewPositions);
    m_openedIndexes = std::move(indexes);
    return unused;
}

// Before writing at `indexes`, keeps the write from copying a list that is shared: a spare of the
// same size that only this object holds is brought up to date at the indexes it fell behind on and
// swapped in. For example, a spare behind at {2} gets list[2], then becomes the list. Callers must
// write only at the indexes given.
template <typename Item>
void ReviewPhotoLists::prepareWrite(QList<Item> &list, std::optional<SpareList<Item>> &spare,
                                    const QList<qsizetype> &indexes)
{
    // No write follows, so the spare stays exactly as far behind as before.
    if (indexes.isEmpty())
        return;
    if (!list.isDetached()) {
        // A spare that is shared, or of another size, would itself be copied by the write or would
        // not line up by index.
        if (spare && spare->items.isDetached() && spare->items.size() == list.size()) {
            for (const qsizetype index : std::as_const(spare->behind))
                spare->items[index] = list.at(index);
            spare->behind.clear();
            // The list held elsewhere becomes the spare; the write goes to the one only the
            // store holds.
            std::swap(list, spare->items);
        } else {
            // This write copies the list; the one held elsewhere is kept as the next spare.
            spare = SpareList<Item>{list, {}};
        }
    }
    // After the write, the spare differs from the list at these indexes.
    if (spare)
        spare->behind.append(indexes);
}

// Spares mirror the lists index by index, so any change to a whole list makes them useless.
void ReviewPhotoLists::dropSpares()
{
    m_spareGroups.reset();
    m_spareUngrouped.reset();
}

// Drops the derived groups that may share photo lists with the stored groups, so that a following
// write to the stored lists does not copy them whole.
void ReviewPhotoLists::releaseDerivedShares()
{
    m_sidebarGroups.clear();
    m_reviewGroupsCache.reset();
}

void ReviewPhotoLists::reassembleSidebarGroups(const QList<SkippedImageSample> &rawPreviewSamples)
{
    m_sidebarGroups = assembledSidebarGroups(rawPreviewSamples);
    m_reviewGroupsCache.reset();
}

// Empties one cached group and records its index; reviewGroups() copies it back from its source.
// An index past the end means the cache no longer matches, so it is dropped whole.
void ReviewPhotoLists::releaseReviewGroup(qsizetype index)
{
    if (!m_reviewGroupsCache)
        return;
    if (index >= m_reviewGroupsCache->groups.size()) {
        m_reviewGroupsCache.reset();
        return;
    }
    m_reviewGroupsCache->groups[index].photos = QList<AnalysisPhoto>();
    m_reviewGroupsCache->released.append(index);
}

// Only when nothing is being presented, and the cache is shaped as collections plus sidebar
// groups, does stored group g sit at collections + g and the ungrouped photos at collections +
// group count. With 2 collections and 3 groups, group 1 maps to 3 and ungrouped to 5. Any id
// mismatch gives nullopt, and the caller then drops the review groups whole.
std::optional<QList<qsizetype>>
ReviewPhotoLists::reviewGroupsAt(const QList<PhotoLocations::Location> &locations) const
{
    if (!m_reviewGroupsCache || !m_collectionGroupsCache ||
        m_analysisPresentation.mode() != AnalysisInventoryPresentationController::Mode::none)
        return std::nullopt;
    const QList<AnalysisGroup> &groups = m_reviewGroupsCache->groups;
    const qsizetype first = m_collectionGroupsCache->groups().size();
    if (groups.size() != first + m_sidebarGroups.size())
        return std::nullopt;
    QList<qsizetype> indexes;
    for (const PhotoLocations::Location location : locations) {
        const bool ungrouped = location.group < 0;
        const qsizetype index = first + (ungrouped ? m_groups.size() : location.group);
        const QString &id = ungrouped ? AnalysisInventoryPresentationController::ungroupedGroupID
                                      : m_groups.at(location.group).id;
        if (index >= groups.size() || groups.at(index).id != id)
            return std::nullopt;
        indexes.append(index);
    }
    return indexes;
}

// Indexes from an opened session are taken once, leaving nullopt behind; otherwise the locations
// are built from the current lists.
const PhotoLocations &ReviewPhotoLists::groupLocations() const
{
    if (!m_groupLocations) {
        if (m_openedIndexes && m_openedIndexes->locations)
            m_groupLocations = std::exchange(m_openedIndexes->locations, std::nullopt);
        else
            m_groupLocations = PhotoLocations::of(m_groups, m_ungrouped);
    }
    return *m_groupLocations;
}

// The first place of each path is stored; any repeat sets the flag, and from then on every lookup
// returns nullopt. With paths a, b, a, even "b" gets nullopt. Opened positions are used only if
// their count matches the current review list.
std::optional<qsizetype> ReviewPhotoLists::reviewPosition(const QString &path) const
{
    if (presentsAllPhotos())
        return m_analysisPresentation.provisionalPosition(path);
    if (!m_allPhotosPositions) {
        const QList<AnalysisPhoto> &photos = allPhotos();
        // The loaded lists' positions, while the review holds just those lists' photos.
        if (m_openedIndexes && m_openedIndexes->reviewPositions &&
            m_openedIndexes->reviewCount == photos.size()) {
            m_allPhotosPositions = std::exchange(m_openedIndexes->reviewPositions, std::nullopt);
            m_allPhotosRepeatPaths = m_openedIndexes->repeatPaths;
        }
    }
    if (!m_allPhotosPositions) {
        const QList<AnalysisPhoto> &photos = allPhotos();
        m_allPhotosPositions.emplace();
        m_allPhotosPositions->reserve(photos.size());
        m_allPhotosRepeatPaths = false;
        for (qsizetype position = 0; position < photos.size(); ++position) {
            if (m_allPhotosPositions->contains(photos.at(position).path))
                m_allPhotosRepeatPaths = true;
            else
                m_allPhotosPositions->insert(photos.at(position).path, position);
        }
    }
    if (m_allPhotosRepeatPaths)
        return std::nullopt;
    const auto position = m_allPhotosPositions->constFind(path);
    return position == m_allPhotosPositions->cend() ? std::nullopt : std::optional(*position);
}

// The pair is (picks, ratings): each appended photo adds, and each replacement takes away its
// before and adds its after. Replacing a picked, unrated photo with an unpicked one rated 3 gives
// {-1, +1}.
ReviewPhotoLists::CountChange
ReviewPhotoLists::followPhotoChanges(const PhotoReplacements &replaced,
                                     const QList<AnalysisPhoto> &appended)
{
    CountChange counts{0, 0};
    const auto count = [&counts](const AnalysisPhoto &photo, qint64 sign) {
        counts.first += photo.decision && photo.decision->pick ? sign : 0;
        counts.second += hasRating(photo.decision) ? sign : 0;
    };
    for (const AnalysisPhoto &photo : appended)
        count(photo, 1);
    for (const auto &[before, after] : replaced) {
        count(before, -1);
        count(after, 1);
    }

    // New photos may add groups; changed ones are followed into the review groups one group
    // at a time.
    if (!appended.isEmpty() || !m_collectionGroupsCache)
        m_reviewGroupsCache.reset();
    // In the allPhotos mode the presentation's own list is the review's, already changed.
    if (!presentsAllPhotos() && m_allPhotosCache) {
        // Called only to build the positions; the answer for the empty path is ignored.
        if (!m_allPhotosPositions)
            reviewPosition(QString());
        for (const AnalysisPhoto &photo : appended) {
            if (m_allPhotosPositions->contains(photo.path))
                m_allPhotosRepeatPaths = true;
            else
                m_allPhotosPositions->insert(photo.path, m_allPhotosCache->size());
            m_allPhotosCache->append(photo);
        }
        // A repeated path cannot tell its copies apart by position: build everything again.
        if (m_allPhotosRepeatPaths) {
            invalidateDerivedPhotos();
            return counts;
        }
        // Each replacement overwrites the cached photo at its path's position.
        for (const auto &change : replaced)
            (*m_allPhotosCache)[m_allPhotosPositions->value(change.second.path)] = change.second;
    }
    // Collections are updated photo by photo rather than being rebuilt from every photo.
    if (m_collectionGroupsCache) {
        for (const AnalysisPhoto &photo : appended)
            followCollectionMembership(photo.path);
        for (const auto &change : replaced)
            followCollectionMembership(change.second.path);
    }
    return counts;
}

void ReviewPhotoLists::followCollectionMembership(const QString &photoID)
{
    if (!m_collectionGroupsCache) {
        m_reviewGroupsCache.reset();
        return;
    }
    // An empty position means the path is not in the review or appears in more than one place.
    const std::optional<qsizetype> position = reviewPosition(photoID);
    if (!position) {
        m_reviewGroupsCache.reset();
        // Not in the review (nothing to follow) or at more than one place (rebuilt on read).
        if (m_allPhotosRepeatPaths)
            m_collectionGroupsCache.reset();
        return;
    }
    // The collections lead the review groups, which let go of them first: a collection list
    // shared there would be copied whole by the change of a single photo.
    const qsizetype collections = m_collectionGroupsCache->groups().size();
    // With no collections to release, the review groups are dropped whole.
    if (collections == 0)
        m_reviewGroupsCache.reset();
    for (qsizetype collection = 0; collection < collections; ++collection)
        releaseReviewGroup(collection);
    m_collectionGroupsCache->update(allPhotos().at(*position), *position,
                                    m_collectionPresentation.membership());
}

ReviewPhotoLists::Replacement
ReviewPhotoLists::replacePhoto(const AnalysisPhoto &photo,
                               const QList<SkippedImageSample> &rawPreviewSamples)
{
    // Locations are found before any write, while the lists still match the cached locations.
    const QList<PhotoLocations::Location> locations = groupLocations().find(photo.path);
    // The review groups keep every group the decision leaves alone: putting thousands of them
    // together again costs more than the change.
    const std::optional<QList<qsizetype>> reviewGroupsChanged = reviewGroupsAt(locations);
    if (reviewGroupsChanged) {
        m_sidebarGroups.clear();
        for (const qsizetype index : *reviewGroupsChanged)
            releaseReviewGroup(index);
    } else {
        releaseDerivedShares();
    }
    // The stored groups are the review's photos unless the helper lists a new folder.
    const bool storedListsInReview = !presentsAllPhotos();
    QList<PhotoLocations::Location> changed;
    QList<qsizetype> changedGroups;
    QList<qsizetype> changedUngrouped;
    for (const PhotoLocations::Location location : locations) {
        const AnalysisPhoto &listed = location.group < 0
                                          ? m_ungrouped.at(location.photo)
                                          : m_groups.at(location.group).photos.at(location.photo);
        // An unchanged slot is neither written nor lets its list be copied.
        if (listed == photo)
            continue;
        changed.append(location);
        if (location.group < 0)
            changedUngrouped.append(location.photo);
        else
            changedGroups.append(location.group);
    }
    // prepareWrite may swap a list with its spare, so references to slots are taken only after
    // this point.
    prepareWrite(m_groups, m_spareGroups, changedGroups);
    prepareWrite(m_ungrouped, m_spareUngrouped, changedUngrouped);
    PhotoReplacements replaced;
    Replacement replacement;
    for (const PhotoLocations::Location location : std::as_const(changed)) {
        AnalysisPhoto &slot = PhotoLocations::at(m_groups, m_ungrouped, location);
        if (storedListsInReview)
            replaced.append({slot, photo});
        (location.group < 0 ? replacement.ungroupedChanged : replacement.groupsChanged) = true;
        slot = photo;
    }
    const auto provisional = m_analysisPresentation.replacePhoto(photo);
    if (provisional)
        replaced.append(*provisional);
    // On the narrow path the review cache keeps its released groups, so it is not reset;
    // reassembleSidebarGroups would reset it.
    if (reviewGroupsChanged)
        m_sidebarGroups = assembledSidebarGroups(rawPreviewSamples);
    else
        reassembleSidebarGroups(rawPreviewSamples);
    replacement.countChange = followPhotoChanges(replaced, {});
    replacement.sidebarChanged =
        provisional.has_value() ||
        (storedListsInReview && (replacement.groupsChanged || replacement.ungroupedChanged));
    return replacement;
}

// Stored locations are looked up only for existing groups; otherwise an empty set is passed.
// Shares and spares are dropped before the stored lists are handed to the merge, because the merge
// is given those lists directly.
AnalysisInventoryMerge
ReviewPhotoLists::mergeInventory(const AnalysisHelperInventoryBatch &batch,
                                 const QList<SkippedImageSample> &rawPreviewSamples,
                                 CountChange &countChange)
{
    // Only photos already listed in the stored groups are looked up there.
    static const PhotoLocations none;
    const bool existingGroups = m_analysisPresentation.mode() ==
                                AnalysisInventoryPresentationController::Mode::existingGroups;
    const PhotoLocations &locations = existingGroups ? groupLocations() : none;
    releaseDerivedShares();
    dropSpares();
    AnalysisInventoryMerge merge = m_analysisPresentation.merge(
        batch.photos, batch.rawPreviewSamples, m_groups, m_ungrouped, locations);
    reassembleSidebarGroups(rawPreviewSamples);
    countChange = followPhotoChanges(merge.replaced, merge.appended);
    return merge;
}

// Answers by mode, falling back to scanning the group's photos. `places` is filled at most once,
// so checking several groups for one photo finds its locations once. With 3 stored groups, index 3
// carrying the ungrouped id looks for group -1.
bool ReviewPhotoLists::sidebarGroupHolds(
    qsizetype index, const AnalysisGroup &group, const QString &photoID,
    std::optional<QList<PhotoLocations::Location>> &places) const
{
    using Presentation = AnalysisInventoryPresentationController;
    switch (m_analysisPresentation.mode()) {
    case Presentation::Mode::allPhotos:
        if (group.id == Presentation::allPhotosGroupID)
            return m_analysisPresentation.provisionalPosition(photoID).has_value();
        break;
    case Presentation::Mode::existingGroups:
        if (group.id == Presentation::newPhotosGroupID)
            return m_analysisPresentation.holdsNewPhoto(photoID);
        [[fallthrough]];
    case Presentation::Mode::none: {
        // The sidebar lists the stored groups first, then the ungrouped photos.
        const bool ungrouped =
            index == m_groups.size() && group.id == Presentation::ungroupedGroupID;
        if (index >= m_groups.size() && !ungrouped)
            break;
        const qsizetype wanted = ungrouped ? -1 : index;
        if (!places)
            places = groupLocations().find(photoID);
        return std::any_of(places->cbegin(), places->cend(),
                           [wanted](const PhotoLocations::Location &location) {
                               return location.group == wanted;
                           });
    }
    }
    return std::any_of(group.photos.cbegin(), group.photos.cend(),
                       [&](const AnalysisPhoto &photo) { return photo.path == photoID; });
}

const QList<AnalysisPhoto> &ReviewPhotoLists::allPhotos() const
{
    // While the helper lists a new folder the presentation's list is the review's: shared, not
    // copied, so that the next batch can extend it in place.
    if (presentsAllPhotos())
        return m_analysisPresentation.provisionalPhotos();
    // Built once from the stored lists and kept until the derived photos are invalidated or
    // replaced.
    if (!m_allPhotosCache)
        m_allPhotosCache = m_analysisPresentation.allPhotos(m_groups, m_ungrouped);
    return *m_allPhotosCache;
}

const QList<AnalysisGroup> &ReviewPhotoLists::smartCollectionGroups() const
{
    // Built from every review photo whenever no cache is held, for example after a membership
    // change.
    if (!m_collectionGroupsCache)
        m_collectionGroupsCache =
            ReviewCollectionGroups::build(allPhotos(), m_collectionPresentation.membership());
    return m_collectionGroupsCache->groups();
}

const QList<AnalysisGroup> &ReviewPhotoLists::reviewGroups() const
{
    const QList<AnalysisGroup> &collections = smartCollectionGroups();
    // Released groups are copied back only if the cache still has the same shape and each id still
    // matches its source; any mismatch drops the cache and it is rebuilt below.
    if (m_reviewGroupsCache && !m_reviewGroupsCache->released.isEmpty()) {
        // Only the groups a decision changed are taken again; every other one is as it was.
        QList<AnalysisGroup> &groups = m_reviewGroupsCache->groups;
        const bool sameShape = groups.size() == collections.size() + m_sidebarGroups.size();
        for (const qsizetype index : std::as_const(m_reviewGroupsCache->released)) {
            const AnalysisGroup *source = !sameShape ? nullptr
                                          : index < collections.size()
                                              ? &collections.at(index)
                                              : &m_sidebarGroups.at(index - collections.size());
            if (!source || source->id != groups.at(index).id) {
                m_reviewGroupsCache.reset();
                break;
            }
            groups[index] = *source;
        }
        if (m_reviewGroupsCache)
            m_reviewGroupsCache->released.clear();
    }
    // A full rebuild is the collections followed by the sidebar groups, with nothing released.
    if (!m_reviewGroupsCache)
        m_reviewGroupsCache = ReviewGroups{collections + m_sidebarGroups, {}};
    return m_reviewGroupsCache->groups;
}

// A linear scan that returns the first match. The pointer points into the current review list and
// holds only until that list changes.
const AnalysisPhoto *ReviewPhotoLists::photo(const QString &path) const
{
    for (const AnalysisPhoto &photo : allPhotos()) {
        if (photo.path == path)
            return &photo;
    }
    return nullptr;
}
