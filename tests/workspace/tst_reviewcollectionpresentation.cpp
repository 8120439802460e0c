/*
 * Exercises ReviewCollectionKinds and ReviewCollectionPresentationController, which decide which
 * photos belong to the Picked and Rated review collections and hold back removals from them. A
 * removal is made for a kind, a path and the photo's previous decision, and gets its own id;
 * scheduling it keeps one pending entry per kind and path and makes it the shown notice, and only
 * the removal with the matching id can later commit. The tests also cover the timers that report
 * an elapsed removal, the rule that an elapsed removal waits while its photo is on screen in its
 * own collection, and looking up the pending removal of the photo on screen.
 */
#include "support/ReviewBuilders.h"
#include "workspace/ReviewCollectionPresentationController.h"

#include <QtTest>

namespace {

// The group's photo paths, in order.
QStringList paths(const AnalysisGroup &group)
{
    QStringList result;
    for (const AnalysisPhoto &photo : group.photos)
        result.append(photo.path);
    return result;
}

} // namespace

class TestReviewCollectionPresentation : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void membership_data();
    void membership();
    void commitOnlyTheScheduledRemoval();
    void dismissOnlyTheShownNotice();
    void schedulingAgainReplacesTheEntry();
    void cancelClearsTheNoticeOfItsKeyOnly();
    void collectionGroupsKeepPendingPhotos();
    void removalTimersFireOnceForTheirLatestRemoval();
    void stoppedRemovalTimersNeverFire();
    void anElapsedRemovalWaitsForItsPhotoOnScreen_data();
    void anElapsedRemovalWaitsForItsPhotoOnScreen();
    void theRemovalOfWhatIsOnScreen_data();
    void theRemovalOfWhatIsOnScreen();
};

// The rows fix the rules: Picked follows the pick flag alone, even when reject is also set; Rated
// needs a rating above 0; no decision and an empty decision qualify for neither.
void TestReviewCollectionPresentation::membership_data()
{
    QTest::addColumn<bool>("hasDecision");
    QTest::addColumn<int>("rating"); // -100 for none
    QTest::addColumn<bool>("pick");
    QTest::addColumn<bool>("reject");
    QTest::addColumn<bool>("picked");
    QTest::addColumn<bool>("rated");

    QTest::newRow("no decision") << false << -100 << false << false << false << false;
    QTest::newRow("empty decision") << true << -100 << false << false << false << false;
    QTest::newRow("picked") << true << -100 << true << false << true << false;
    QTest::newRow("rated 3") << true << 3 << false << false << false << true;
    QTest::newRow("rating 0 stored") << true << 0 << false << false << false << false;
    QTest::newRow("negative rating") << true << -1 << false << false << false << false;
    QTest::newRow("picked and rated") << true << 5 << true << false << true << true;
    QTest::newRow("rejected pick still picked") << true << 1 << true << true << true << true;
    QTest::newRow("reject alone") << true << -100 << false << true << false << false;
}

void TestReviewCollectionPresentation::membership()
{
    QFETCH(bool, hasDecision);
    QFETCH(int, rating);
    QFETCH(bool, pick);
    QFETCH(bool, reject);
    QFETCH(bool, picked);
    QFETCH(bool, rated);

    // Left empty when hasDecision is false, so qualifies is also tried on a photo without any
    // decision.
    std::optional<ReviewDecision> value;
    if (hasDecision) {
        // The -100 marker becomes an absent rating.
        value = decision(rating == -100 ? std::nullopt : std::optional<qint64>(rating), pick);
        value->reject = reject;
    }
    QCOMPARE(ReviewCollectionKinds::qualifies(ReviewCollectionKind::picked, value), picked);
    QCOMPARE(ReviewCollectionKinds::qualifies(ReviewCollectionKind::rated, value), rated);
}

void TestReviewCollectionPresentation::commitOnlyTheScheduledRemoval()
{
    ReviewCollectionPresentationController presentation;
    // Both removals share a kind and path, and therefore a key, but get different ids.
    const auto older = ReviewCollectionRemoval::make(ReviewCollectionKind::picked,
                                                     QStringLiteral("/p/a.jpg"), decision(2, true));
    presentation.schedule(older);
    const auto newer = ReviewCollectionRemoval::make(ReviewCollectionKind::picked,
                                                     QStringLiteral("/p/a.jpg"), decision(2, true));
    presentation.schedule(newer);
    QVERIFY(older.id != newer.id);

    // The older removal was replaced, so committing it fails and leaves the newer entry pending.
    QVERIFY(!presentation.commit(older));
    QCOMPARE(presentation.pendingRemovals.size(), 1);
    QCOMPARE(*presentation.pendingRemoval(newer.key), newer);

    // A removal of a key without an entry: Rated instead of Picked.
    const auto other = ReviewCollectionRemoval::make(ReviewCollectionKind::rated,
                                                     QStringLiteral("/p/a.jpg"), decision(2, true));
    // Same path but another kind is another key, which has no entry.
    QVERIFY(!presentation.commit(other));

    // A matching commit removes the entry; repeating it fails since nothing is pending any more.
    QVERIFY(presentation.commit(newer));
    QVERIFY(presentation.pendingRemovals.isEmpty());
    // The notice outlives the committed removal.
    QCOMPARE(presentation.notice, newer);
    QVERIFY(!presentation.commit(newer));
}

void TestReviewCollectionPresentation::dismissOnlyTheShownNotice()
{
    ReviewCollectionPresentationController presentation;
    // An id that is not shown is ignored, here with no notice at all.
    presentation.dismissNotice(QUuid::createUuid());
    QCOMPARE(presentation.notice, std::nullopt);

    const auto first = ReviewCollectionRemoval::make(
        ReviewCollectionKind::picked, QStringLiteral("/p/a.jpg"), decision({}, true));
    const auto second = ReviewCollectionRemoval::make(
        ReviewCollectionKind::rated, QStringLiteral("/p/b.jpg"), decision(4, false));
    presentation.schedule(first);
    presentation.schedule(second);

    // The notice is second, scheduled last, so dismissing first leaves it shown.
    presentation.dismissNotice(first.id);
    QCOMPARE(presentation.notice, second);
    presentation.dismissNotice(second.id);
    QCOMPARE(presentation.notice, std::nullopt);
    // Dismissing never touches the pending removals.
    QCOMPARE(presentation.pendingRemovals.size(), 2);
}

void TestReviewCollectionPresentation::schedulingAgainReplacesTheEntry()
{
    ReviewCollectionPresentationController presentation;
    const auto first = ReviewCollectionRemoval::make(
        ReviewCollectionKind::rated, QStringLiteral("/p/a.jpg"), decision(3, false));
    const auto second = ReviewCollectionRemoval::make(
        ReviewCollectionKind::rated, QStringLiteral("/p/a.jpg"), decision(5, false));
    presentation.schedule(first);
    // Same key again: the entry is replaced, not added, which is why first.key finds second's
    // previous decision of 5.
    presentation.schedule(second);
    QCOMPARE(presentation.pendingRemovals.size(), 1);
    QCOMPARE(presentation.pendingRemoval(first.key)->previousDecision, decision(5, false));
    QCOMPARE(presentation.notice, second);

    // reset returns the controller to the state of a new one, compared as a whole.
    presentation.reset();
    QCOMPARE(presentation, ReviewCollectionPresentationController());
}

void TestReviewCollectionPresentation::cancelClearsTheNoticeOfItsKeyOnly()
{
    ReviewCollectionPresentationController presentation;
    const auto picked = ReviewCollectionRemoval::make(
        ReviewCollectionKind::picked, QStringLiteral("/p/a.jpg"), decision(3, true));
    const auto rated = ReviewCollectionRemoval::make(ReviewCollectionKind::rated,
                                                     QStringLiteral("/p/a.jpg"), decision(3, true));
    presentation.schedule(picked);
    presentation.schedule(rated);

    // Picked and Rated on one path are separate keys; cancelling one leaves the other's entry, and
    // the notice stays because it belongs to the other key.
    presentation.cancel(picked.key);
    QCOMPARE(presentation.pendingRemoval(picked.key), nullptr);
    QCOMPARE(presentation.notice, rated);

    // Cancelling the key of the shown notice clears the notice too.
    presentation.cancel(rated.key);
    QVERIFY(presentation.pendingRemovals.isEmpty());
    QCOMPARE(presentation.notice, std::nullopt);
}

void TestReviewCollectionPresentation::collectionGroupsKeepPendingPhotos()
{
    ReviewCollectionPresentationController presentation;
    // An empty photo list yields no groups at all, unlike the single unqualified photo below,
    // which still yields both.
    QVERIFY(presentation.collectionGroups({}).isEmpty());

    // c and e no longer qualify by their decisions, but each stays in its collection while a
    // removal for its key is pending; d, rated 0 but picked, counts only as picked; b, without a
    // decision, belongs nowhere.
    const QList<AnalysisPhoto> photos{
        photo(QStringLiteral("a"), decision(2, true)),
        photo(QStringLiteral("b"), std::nullopt),
        photo(QStringLiteral("c"), decision(std::nullopt, false)), // just unpicked
        photo(QStringLiteral("d"), decision(0, true)),
        photo(QStringLiteral("e"), decision(std::nullopt, false)), // just unrated
    };
    presentation.schedule(ReviewCollectionRemoval::make(ReviewCollectionKind::picked,
                                                        QStringLiteral("c"), decision({}, true)));
    presentation.schedule(ReviewCollectionRemoval::make(ReviewCollectionKind::rated,
                                                        QStringLiteral("e"), decision(4, false)));

    // Picked comes first, then Rated, each keeping the input order of its photos.
    const QList<AnalysisGroup> groups = presentation.collectionGroups(photos);
    QCOMPARE(groups.size(), 2);
    QCOMPARE(groups.at(0).id, QStringLiteral("review_collection_picked"));
    QCOMPARE(paths(groups.at(0)), (QStringList{"a", "c", "d"}));
    QCOMPARE(groups.at(1).id, QStringLiteral("review_collection_rated"));
    QCOMPARE(paths(groups.at(1)), (QStringList{"a", "e"}));
    // Collection groups carry no representative filename and no confidence.
    QCOMPARE(groups.at(1).representativeFilename, std::nullopt);
    QCOMPARE(groups.at(1).confidence, std::nullopt);

    // Both groups exist even when nothing qualifies.
    const QList<AnalysisGroup> none =
        ReviewCollectionPresentationController().collectionGroups({photos.at(1)});
    QCOMPARE(none.size(), 2);
    QVERIFY(none.at(0).photos.isEmpty() && none.at(1).photos.isEmpty());
}

void TestReviewCollectionPresentation::removalTimersFireOnceForTheirLatestRemoval()
{
    ReviewCollectionPresentationController presentation;
    QObject context;
    QList<QUuid> elapsed;
    const auto record = [&](const ReviewCollectionRemoval &removal) {
        elapsed.append(removal.id);
    };
    const auto picked = ReviewCollectionRemoval::make(
        ReviewCollectionKind::picked, QStringLiteral("/p/a.jpg"), decision(2, true));
    const auto again = ReviewCollectionRemoval::make(ReviewCollectionKind::picked,
                                                     QStringLiteral("/p/a.jpg"), decision(2, true));
    const auto rated = ReviewCollectionRemoval::make(ReviewCollectionKind::rated,
                                                     QStringLiteral("/p/a.jpg"), decision(2, true));
    // Every timer runs for 0 ms, so each can fire on the next turns of the event loop.
    presentation.startRemovalTimer(picked, std::chrono::milliseconds(0), &context, record);
    // The same key starts over with the newer removal; another key runs beside it.
    presentation.startRemovalTimer(again, std::chrono::milliseconds(0), &context, record);
    presentation.startRemovalTimer(rated, std::chrono::milliseconds(0), &context, record);

    // QTRY_COMPARE keeps running the event loop until both callbacks have arrived or the wait
    // times out.
    QTRY_COMPARE(elapsed.size(), 2);
    QVERIFY(elapsed.contains(again.id));
    QVERIFY(elapsed.contains(rated.id));
    // One more pass shows that neither the replaced timer nor a repeat of a fired one calls back.
    QCoreApplication::processEvents();
    QCOMPARE(elapsed.size(), 2);
}

void TestReviewCollectionPresentation::stoppedRemovalTimersNeverFire()
{
    ReviewCollectionPresentationController presentation;
    QObject context;
    int elapsed = 0;
    const auto count = [&](const ReviewCollectionRemoval &) {
        ++elapsed;
    };
    const auto first = ReviewCollectionRemoval::make(ReviewCollectionKind::picked,
                                                     QStringLiteral("/p/a.jpg"), decision(1, true));
    const auto second = ReviewCollectionRemoval::make(ReviewCollectionKind::rated,
                                                      QStringLiteral("/p/b.jpg"), decision(1));
    const auto third = ReviewCollectionRemoval::make(ReviewCollectionKind::rated,
                                                     QStringLiteral("/p/c.jpg"), decision(1));
    presentation.startRemovalTimer(first, std::chrono::milliseconds(0), &context, count);
    presentation.startRemovalTimer(second, std::chrono::milliseconds(0), &context, count);
    // stopRemovalTimer stops one key's timer and stopRemovalTimers the rest, so neither first nor
    // second may fire.
    presentation.stopRemovalTimer(first.key);
    presentation.stopRemovalTimers();
    {
        // A timer ends with its context.
        QObject shortLived;
        presentation.startRemovalTimer(third, std::chrono::milliseconds(0), &shortLived, count);
    }
    // Three passes give any 0 ms timer that is still running the chance to fire.
    for (int turn = 0; turn < 3; ++turn)
        QCoreApplication::processEvents();
    QCOMPARE(elapsed, 0);
}

void TestReviewCollectionPresentation::anElapsedRemovalWaitsForItsPhotoOnScreen_data()
{
    // since names what happened to the removal after it was scheduled; leaves is what
    // leavesWhenElapsed should answer.
    QTest::addColumn<QString>("since");
    QTest::addColumn<QString>("selectedGroup");
    QTest::addColumn<QString>("selectedPhoto");
    QTest::addColumn<bool>("leaves");

    const QString picked = QStringLiteral("review_collection_picked");
    // A pending removal leaves unless its own photo is selected in its own collection; a selection
    // of that photo in an ordinary group does not hold it back.
    QTest::newRow("another photo on screen in Picked") << "" << picked << "/p/b.jpg" << true;
    QTest::newRow("its photo on screen in Picked") << "" << picked << "/p/a.jpg" << false;
    QTest::newRow("its photo on screen in a group") << ""
                                                    << "g1"
                                                    << "/p/a.jpg" << true;
    // In these rows the removal is no longer pending, so it never leaves, whatever is on screen.
    QTest::newRow("scheduled again since") << "scheduled again"
                                           << "g1"
                                           << "/p/b.jpg" << false;
    QTest::newRow("committed since") << "committed"
                                     << "g1"
                                     << "/p/b.jpg" << false;
    QTest::newRow("cancelled since") << "cancelled"
                                     << "g1"
                                     << "/p/b.jpg" << false;
}

void TestReviewCollectionPresentation::anElapsedRemovalWaitsForItsPhotoOnScreen()
{
    QFETCH(QString, since);
    QFETCH(QString, selectedGroup);
    QFETCH(QString, selectedPhoto);
    QFETCH(bool, leaves);
    ReviewCollectionPresentationController presentation;
    const auto removal = ReviewCollectionRemoval::make(
        ReviewCollectionKind::picked, QStringLiteral("/p/a.jpg"), decision(2, true));
    presentation.schedule(removal);
    // Scheduling again makes a new removal with the same key, which replaces the one under test.
    if (since == "scheduled again")
        presentation.schedule(ReviewCollectionRemoval::make(
            ReviewCollectionKind::picked, QStringLiteral("/p/a.jpg"), decision(2, true)));
    else if (since == "committed")
        QVERIFY(presentation.commitRemoval(removal));
    else if (since == "cancelled")
        presentation.cancelRemoval(removal.key);

    // Only the rows with an empty since keep the removal pending.
    QCOMPARE(presentation.isPending(removal), since.isEmpty());
    QCOMPARE(presentation.leavesWhenElapsed(removal, selectedGroup, selectedPhoto), leaves);
}

void TestReviewCollectionPresentation::theRemovalOfWhatIsOnScreen_data()
{
    // Either part of the selection may be absent.
    QTest::addColumn<std::optional<QString>>("group");
    QTest::addColumn<std::optional<QString>>("photo");
    QTest::addColumn<bool>("found");

    const std::optional<QString> picked = QStringLiteral("review_collection_picked");
    const std::optional<QString> leaving = QStringLiteral("/p/a.jpg");
    // Only the leaving photo selected in the collection of the removal's kind finds it; any other
    // photo, another collection, an ordinary group or a missing part finds nothing.
    QTest::newRow("the leaving photo in Picked") << picked << leaving << true;
    QTest::newRow("another photo in Picked")
        << picked << std::optional<QString>(QStringLiteral("/p/b.jpg")) << false;
    QTest::newRow("the leaving photo in Rated")
        << std::optional<QString>(QStringLiteral("review_collection_rated")) << leaving << false;
    QTest::newRow("the leaving photo in a group")
        << std::optional<QString>(QStringLiteral("g1")) << leaving << false;
    QTest::newRow("no photo") << picked << std::optional<QString>() << false;
    QTest::newRow("no group") << std::optional<QString>() << leaving << false;
}

void TestReviewCollectionPresentation::theRemovalOfWhatIsOnScreen()
{
    QFETCH(std::optional<QString>, group);
    QFETCH(std::optional<QString>, photo);
    QFETCH(bool, found);
    ReviewCollectionPresentationController presentation;
    const auto removal = ReviewCollectionRemoval::make(
        ReviewCollectionKind::picked, QStringLiteral("/p/a.jpg"), decision(2, true));
    presentation.schedule(removal);

    // The lookup is by what is on screen, not by key.
    const std::optional<ReviewCollectionRemoval> pending =
        presentation.pendingRemoval(group, photo);
    QCOMPARE(pending.has_value(), found);
    if (pending)
        QCOMPARE(*pending, removal);
}

QTEST_GUILESS_MAIN(TestReviewCollectionPresentation)
#include "tst_reviewcollectionpresentation.moc"
