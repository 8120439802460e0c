/*
 * Keeps pending collection removals by collection and photo, the one notice, and one single-shot
 * timer per removal. A scheduled removal is committed when its grace period ends, or cancelled.
 * commitRemoval and cancelRemoval keep the timers in step with the pending entries. membership
 * keeps a photo with a pending removal in its collection until the commit.
 */
#include "workspace/ReviewCollectionPresentationController.h"

#include <QTimer>

bool ReviewCollectionPresentationController::commit(const ReviewCollectionRemoval &removal)
{
    const auto entry = pendingRemovals.constFind(removal.key);
    // The id check turns a commit from an older schedule of the same key into a no-op, because a
    // rescheduled key holds a newer id.
    if (entry == pendingRemovals.cend() || entry->id != removal.id)
        return false;
    pendingRemovals.erase(entry);
    return true;
}

void ReviewCollectionPresentationController::dismissNotice(const QUuid &id)
{
    if (notice && notice->id == id)
        notice.reset();
}

void ReviewCollectionPresentationController::schedule(const ReviewCollectionRemoval &removal)
{
    // insert replaces any pending removal of the same key, so the older id no longer matches.
    pendingRemovals.insert(removal.key, removal);
    notice = removal;
}

void ReviewCollectionPresentationController::cancel(const ReviewCollectionRemovalKey &key)
{
    pendingRemovals.remove(key);
    if (notice && notice->key == key)
        notice.reset();
}

const ReviewCollectionRemoval *
ReviewCollectionPresentationController::pendingRemoval(const ReviewCollectionRemovalKey &key) const
{
    const auto entry = pendingRemovals.constFind(key);
    return entry == pendingRemovals.cend() ? nullptr : &entry.value();
}

void ReviewCollectionPresentationController::reset()
{
    pendingRemovals.clear();
    notice.reset();
}

QList<AnalysisGroup> ReviewCollectionPresentationController::collectionGroups(
    const QList<AnalysisPhoto> &allPhotos) const
{
    return ReviewCollectionGroups::build(allPhotos, membership()).groups();
}

ReviewCollectionGroups::Membership ReviewCollectionPresentationController::membership() const
{
    // The returned function captures this, so the controller must outlive it.
    return [this](qsizetype collection, const AnalysisPhoto &photo) {
        const ReviewCollectionKind kind = ReviewCollectionKinds::all().at(collection);
        if (ReviewCollectionKinds::qualifies(kind, photo))
            return true;
        // Pending removals are few, usually none: most photos need no lookup.
        return !pendingRemovals.isEmpty() && pendingRemovals.contains({kind, photo.path});
    };
}

void ReviewCollectionPresentationController::startRemovalTimer(
    const ReviewCollectionRemoval &removal, std::chrono::milliseconds gracePeriod, QObject *context,
    std::function<void(const ReviewCollectionRemoval &)> elapsed)
{
    // Stopping first leaves one timer per key, so rescheduling a key drops the old timer before it
    // can fire.
    stopRemovalTimer(removal.key);
    auto *timer = new QTimer(context);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(gracePeriod);
    // With context as the receiver, the lambda runs only while context lives; the timer fires once
    // and then deletes itself.
    QObject::connect(timer, &QTimer::timeout, context,
                     [timer, removal, elapsed = std::move(elapsed)] {
                         timer->deleteLater();
                         elapsed(removal);
                     });
    // QPointer entries read null once a timer is deleted, whether with its context or after
    // firing, so the stop methods skip it.
    m_removalTimers.insert(removal.key, timer);
    timer->start();
}

void ReviewCollectionPresentationController::stopRemovalTimer(const ReviewCollectionRemovalKey &key)
{
    const QPointer<QTimer> timer = m_removalTimers.take(key);
    if (timer) {
        timer->stop();
        timer->deleteLater();
    }
}

void ReviewCollectionPresentationController::stopRemovalTimers()
{
    for (const QPointer<QTimer> &timer : std::as_const(m_removalTimers)) {
        if (timer) {
            timer->stop();
            timer->deleteLater();
        }
    }
    m_removalTimers.clear();
}

bool ReviewCollectionPresentationController::isPending(const ReviewCollectionRemoval &removal) const
{
    const ReviewCollectionRemoval *pending = pendingRemoval(removal.key);
    return pending && pending->id == removal.id;
}

std::optional<ReviewCollectionRemoval>
ReviewCollectionPresentationController::pendingRemoval(const std::optional<QString> &groupID,
                                                       const std::optional<QString> &photoID) const
{
    if (!groupID || !photoID)
        return std::nullopt;
    const std::optional<ReviewCollectionKind> kind = ReviewCollectionKinds::fromGroupID(*groupID);
    if (!kind)
        return std::nullopt;
    const ReviewCollectionRemoval *pending = pendingRemoval({*kind, *photoID});
    return pending ? std::optional(*pending) : std::nullopt;
}

bool ReviewCollectionPresentationController::leavesWhenElapsed(
    const ReviewCollectionRemoval &removal, const std::optional<QString> &selectedGroupID,
    const std::optional<QString> &selectedPhotoID) const
{
    if (!isPending(removal))
        return false;
    // The removal waits only while both its collection's group and its photo are selected; e.g. a
    // photo shown in Picked keeps its Picked removal, but the same photo selected in Rated leaves
    // Picked now.
    return selectedGroupID != ReviewCollectionKinds::groupID(removal.key.collection) ||
           selectedPhotoID != removal.key.photoID;
}

bool ReviewCollectionPresentationController::commitRemoval(const ReviewCollectionRemoval &removal)
{
    const bool committed = commit(removal);
    // The timer stops only on a real commit, so a stale removal leaves a newer schedule's timer
    // running.
    if (committed)
        stopRemovalTimer(removal.key);
    return committed;
}

void ReviewCollectionPresentationController::cancelRemoval(const ReviewCollectionRemovalKey &key)
{
    stopRemovalTimer(key);
    cancel(key);
}
