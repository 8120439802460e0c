#pragma once

#include "analysis/AnalysisModels.h"
#include "workspace/ReviewCollectionGroups.h"
#include "workspace/ReviewCollectionRemoval.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QUuid>

#include <chrono>
#include <functional>
#include <optional>

class QObject;
class QTimer;

// The smart-collection removals in their grace period and the one removal
// notice on screen. The two are independent: a removal can be committed while
// its notice still shows, and a notice can be dismissed while its removal is
// pending. Each pending removal runs a grace-period timer, which the workspace
// store starts and stops as it schedules, commits and cancels removals.
struct ReviewCollectionPresentationController
{
    // At most one pending removal per collection and photo.
    QHash<ReviewCollectionRemovalKey, ReviewCollectionRemoval> pendingRemovals;
    // The most recently scheduled removal, while its notice is shown.
    std::optional<ReviewCollectionRemoval> notice;

    // Removes the pending entry of the removal's key only when it is this very
    // removal (same id); a removal scheduled again since then stays pending.
    // The notice is not touched.
    bool commit(const ReviewCollectionRemoval &removal);
    // Hides the notice when it belongs to the removal with this id.
    void dismissNotice(const QUuid &id);

    // Stores the removal under its key (replacing an earlier one) and makes it the notice.
    void schedule(const ReviewCollectionRemoval &removal);
    // Forgets the pending removal of the key, and its notice when the notice is of that key.
    void cancel(const ReviewCollectionRemovalKey &key);
    const ReviewCollectionRemoval *pendingRemoval(const ReviewCollectionRemovalKey &key) const;
    // Whether the removal is the one pending under its key (same id).
    bool isPending(const ReviewCollectionRemoval &removal) const;
    // The removal pending for the photo in the group, when the group is a smart collection.
    std::optional<ReviewCollectionRemoval>
    pendingRemoval(const std::optional<QString> &groupID,
                   const std::optional<QString> &photoID) const;
    // Whether a removal whose grace period is over leaves now: while it is still pending and
    // its photo is not the one on screen in its collection (that one leaves when the selection
    // does).
    bool leavesWhenElapsed(const ReviewCollectionRemoval &removal,
                           const std::optional<QString> &selectedGroupID,
                           const std::optional<QString> &selectedPhotoID) const;
    // commit() that also stops the removal's timer once it is committed.
    bool commitRemoval(const ReviewCollectionRemoval &removal);
    // cancel() that also stops the key's timer.
    void cancelRemoval(const ReviewCollectionRemovalKey &key);
    // Clears every pending removal and the notice.
    void reset();

    // The Picked and Rated groups over the review's photos, in their order: the
    // photos that qualify, and those whose removal from that collection is still
    // pending, so the collection does not reshuffle under the user. No groups at
    // all for a workspace without photos; otherwise always both, maybe empty.
    QList<AnalysisGroup> collectionGroups(const QList<AnalysisPhoto> &allPhotos) const;
    // Who belongs in those groups, by their position in ReviewCollectionKinds::all().
    ReviewCollectionGroups::Membership membership() const;

    // A single-shot timer for the removal's grace period, a child of `context`
    // so that it ends with it, which calls `elapsed` once with the removal. A
    // timer still running for the same key is stopped first.
    void startRemovalTimer(const ReviewCollectionRemoval &removal,
                           std::chrono::milliseconds gracePeriod, QObject *context,
                           std::function<void(const ReviewCollectionRemoval &)> elapsed);
    void stopRemovalTimer(const ReviewCollectionRemovalKey &key);
    void stopRemovalTimers();

    // The pending removals and the notice; running timers do not count.
    bool operator==(const ReviewCollectionPresentationController &other) const
    {
        return pendingRemovals == other.pendingRemovals && notice == other.notice;
    }

private:
    QHash<ReviewCollectionRemovalKey, QPointer<QTimer>> m_removalTimers;
};
