#pragma once

#include "analysis/AnalysisHelperInventoryBatch.h"
#include "analysis/AnalysisModels.h"
#include "workspace/AnalysisInventoryPresentationController.h"
#include "workspace/OpenedAnalysisIndexes.h"
#include "workspace/PhotoLocations.h"
#include "workspace/ReviewCollectionGroups.h"
#include "workspace/ReviewCollectionPresentationController.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

// The photos of one review: the stored groups and ungrouped photos, the sidebar's groups put
// together from them, and what is derived from them (every photo of the review in order, where
// each sits, the smart collections and the review groups). The derived lists are built on
// first read after the lists behind them are replaced, and followed in place when single
// photos change, so that a decision on one photo of a hundred thousand costs about one photo.
//
// It reads the inventory presentation (which lays out the sidebar while a helper run lists
// photos) and the collection presentation (who stays in a smart collection) it is given;
// merges and decisions also change the inventory presentation's own lists. It signals
// nothing: each change returns what it changed. Main thread only.
class ReviewPhotoLists final
{
public:
    using CountChange = std::pair<qint64, qint64>;

    ReviewPhotoLists(AnalysisInventoryPresentationController &analysisPresentation,
                     const ReviewCollectionPresentationController &collectionPresentation);
    ReviewPhotoLists(const ReviewPhotoLists &) = delete;
    ReviewPhotoLists &operator=(const ReviewPhotoLists &) = delete;

    const QList<AnalysisGroup> &groups() const { return m_groups; }
    const QList<AnalysisPhoto> &ungrouped() const { return m_ungrouped; }
    const QList<AnalysisGroup> &sidebarGroups() const { return m_sidebarGroups; }
    // Each stores the list and returns whether it differed.
    bool setGroups(QList<AnalysisGroup> groups);
    bool setUngrouped(QList<AnalysisPhoto> ungrouped);
    bool setSidebarGroups(QList<AnalysisGroup> groups);
    // The sidebar's groups as the inventory presentation lays out the stored lists, with the
    // placeholder of the given RAW preview samples of a finished scan.
    QList<AnalysisGroup>
    assembledSidebarGroups(const QList<SkippedImageSample> &rawPreviewSamples) const;

    // Every photo of the review, in order.
    const QList<AnalysisPhoto> &allPhotos() const;
    const QList<AnalysisGroup> &smartCollectionGroups() const;
    // smartCollectionGroups() followed by sidebarGroups(): the groups selection runs over.
    const QList<AnalysisGroup> &reviewGroups() const;
    // The review's photo of the path; null when it has none.
    const AnalysisPhoto *photo(const QString &path) const;

    // The lists behind the derived ones were replaced (or the presentation changed how it
    // lays them out): everything derived is built again on its next read.
    void invalidateDerivedPhotos();
    // Who stays in the smart collections changed for any number of photos.
    void collectionMembershipChanged();
    // ... for this photo alone: its place in the collections is updated in place.
    void followCollectionMembership(const QString &photoID);
    // Lists just set from a prepared analysis come with their review photos and collections
    // already built; they are taken over, not built again.
    void takePrepared(QList<AnalysisPhoto> reviewPhotos, ReviewCollectionGroups collections);

    // Counts up whenever the derived lists are let go of; indexes built for the lists of an
    // earlier generation no longer describe them.
    quint64 generation() const { return m_generation; }
    // Keeps the background-built indexes of the lists of `generation` until the derived lists
    // take them; returns what is not kept (all of it when the lists moved on meanwhile), for
    // the caller to free where it costs nothing.
    OpenedAnalysisIndexes takeOpenedIndexes(OpenedAnalysisIndexes indexes, quint64 generation);

    // One photo replaced everywhere it is listed (a decision the file accepted).
    struct Replacement
    {
        bool groupsChanged = false;
        bool ungroupedChanged = false;
        // Whether the sidebar's groups differ from before.
        bool sidebarChanged = false;
        // How many more photos are picked and rated.
        CountChange countChange{0, 0};
    };
    Replacement replacePhoto(const AnalysisPhoto &photo,
                             const QList<SkippedImageSample> &rawPreviewSamples);
    // One inventory batch merged into the stored lists in place; `countChange` is how many
    // more photos are picked and rated.
    AnalysisInventoryMerge mergeInventory(const AnalysisHelperInventoryBatch &batch,
                                          const QList<SkippedImageSample> &rawPreviewSamples,
                                          CountChange &countChange);

    // The derived lists share the stored ones, so they are let go of before a change in place
    // (else the change would copy a whole list) and the sidebar is put together again
    // afterwards from the shared lists.
    void releaseDerivedShares();
    // Whether the sidebar group at the index holds the photo, without walking its photos.
    // `places` keeps the photo's places in the stored lists once looked up: a search through
    // every sidebar group looks the photo up once, not once per group.
    bool sidebarGroupHolds(qsizetype index, const AnalysisGroup &group, const QString &photoID,
                           std::optional<QList<PhotoLocations::Location>> &places) const;

private:
    using PhotoReplacements = QList<std::pair<AnalysisPhoto, AnalysisPhoto>>;
    bool presentsAllPhotos() const;
    void reassembleSidebarGroups(const QList<SkippedImageSample> &rawPreviewSamples);
    // Lets the review groups' share of the photos of the group at `index` go before that list
    // changes in place; reviewGroups() takes the changed group back at its next read instead of
    // putting every group together again.
    void releaseReviewGroup(qsizetype index);
    // Which of the review groups hold the lists a decision on the photo at `locations` writes
    // to, while the sidebar lists the stored groups in order, then the ungrouped photos; none
    // when the review groups are not known to be laid out so.
    std::optional<QList<qsizetype>>
    reviewGroupsAt(const QList<PhotoLocations::Location> &locations) const;
    // Brings allPhotos(), its positions and the smart collections up to the review's photos
    // after `replaced` (before, after) and `appended` changed them; returns the change of
    // the picked and rated counts.
    CountChange followPhotoChanges(const PhotoReplacements &replaced,
                                   const QList<AnalysisPhoto> &appended);
    // Where the path sits in allPhotos(); none when it is not there. Positions are unknown
    // (and the derived lists are rebuilt) when a path repeats.
    std::optional<qsizetype> reviewPosition(const QString &path) const;
    const PhotoLocations &groupLocations() const;

    // A stored list the window may hold a share of (the sidebar's groups are the stored lists
    // themselves when nothing else is listed): a decision written into it would copy it whole,
    // ten thousand groups for one photo. So the list as it was before the last decision is kept
    // aside, and once the window has let go of it the next decision writes there, after
    // bringing the few entries changed since up to date.
    template <typename Item> struct SpareList
    {
        QList<Item> items;
        // The entries written in the stored list since `items` was its equal.
        QList<qsizetype> behind;
    };
    // Makes `list` writable at `indexes` without copying it whole where a spare allows.
    template <typename Item>
    static void prepareWrite(QList<Item> &list, std::optional<SpareList<Item>> &spare,
                             const QList<qsizetype> &indexes);
    void dropSpares();

    AnalysisInventoryPresentationController &m_analysisPresentation;
    const ReviewCollectionPresentationController &m_collectionPresentation;

    QList<AnalysisGroup> m_groups;
    QList<AnalysisPhoto> m_ungrouped;
    QList<AnalysisGroup> m_sidebarGroups;
    std::optional<SpareList<AnalysisGroup>> m_spareGroups;
    std::optional<SpareList<AnalysisPhoto>> m_spareUngrouped;

    mutable std::optional<QList<AnalysisPhoto>> m_allPhotosCache;
    mutable std::optional<QHash<QString, qsizetype>> m_allPhotosPositions;
    mutable bool m_allPhotosRepeatPaths = false;
    mutable std::optional<ReviewCollectionGroups> m_collectionGroupsCache;
    struct ReviewGroups
    {
        QList<AnalysisGroup> groups;
        // Positions whose photos were let go of before their lists changed.
        QList<qsizetype> released;
    };
    mutable std::optional<ReviewGroups> m_reviewGroupsCache;
    mutable std::optional<PhotoLocations> m_groupLocations;
    // The background-built indexes of the lists as loaded, until the lazy ones above take them;
    // let go of whenever the derived lists are, which also counts m_generation up.
    mutable std::optional<OpenedAnalysisIndexes> m_openedIndexes;
    quint64 m_generation = 0;
};
