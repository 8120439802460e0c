#include "support/ReviewBuilders.h"
#include "workspace/ReviewPhotoLists.h"

#include <QtTest>

namespace {

// Two groups and an ungrouped photo: a is picked, c rated.
QList<AnalysisGroup> sampleGroups()
{
    return {groupOf("g1", {pickedPhoto("/p/a.jpg"), photo("/p/b.jpg")}),
            groupOf("g2", {ratedPhoto("/p/c.jpg", 3)})};
}

// Lists as a workspace holds them after loading, with every derived list read once.
void fill(ReviewPhotoLists &lists, const QList<AnalysisGroup> &groups,
          const QList<AnalysisPhoto> &ungrouped)
{
    lists.setGroups(groups);
    lists.setUngrouped(ungrouped);
    lists.setSidebarGroups(lists.assembledSidebarGroups({}));
    lists.reviewGroups();
}

QStringList paths(const AnalysisGroup &group)
{
    QStringList result;
    for (const AnalysisPhoto &photo : group.photos)
        result << photo.path;
    return result;
}

} // namespace

class TestReviewPhotoLists : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aDecisionIsFollowedInEveryDerivedList_data();
    void aDecisionIsFollowedInEveryDerivedList();
    void aSidebarTheWindowHoldsIsNotCopiedByEachDecision();
    void indexesOfEarlierListsAreHandedBack();
};

void TestReviewPhotoLists::aDecisionIsFollowedInEveryDerivedList_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<std::optional<ReviewDecision>>("decided");
    QTest::addColumn<bool>("leavingPicked");
    QTest::addColumn<bool>("groupsChanged");
    QTest::addColumn<bool>("ungroupedChanged");
    QTest::addColumn<qint64>("pickedChange");
    QTest::addColumn<qint64>("ratedChange");

    QTest::newRow("picking a grouped photo")
        << "/p/b.jpg" << std::optional(decision(std::nullopt, true)) << false << true << false
        << qint64(1) << qint64(0);
    QTest::newRow("rating the ungrouped photo") << "/p/d.jpg" << std::optional(decision(5)) << false
                                                << false << true << qint64(0) << qint64(1);
    QTest::newRow("clearing a rating") << "/p/c.jpg" << std::optional<ReviewDecision>() << false
                                       << true << false << qint64(0) << qint64(-1);
    QTest::newRow("unpicking a photo still leaving Picked")
        << "/p/a.jpg" << std::optional(decision(std::nullopt, false)) << true << true << false
        << qint64(-1) << qint64(0);
    QTest::newRow("the decision the photo has")
        << "/p/a.jpg" << std::optional(decision(std::nullopt, true)) << false << false << false
        << qint64(0) << qint64(0);
    QTest::newRow("a photo not listed") << "/p/z.jpg" << std::optional(decision(1)) << false
                                        << false << false << qint64(0) << qint64(0);
}

void TestReviewPhotoLists::aDecisionIsFollowedInEveryDerivedList()
{
    QFETCH(QString, path);
    QFETCH(std::optional<ReviewDecision>, decided);
    QFETCH(bool, leavingPicked);
    QFETCH(bool, groupsChanged);
    QFETCH(bool, ungroupedChanged);
    QFETCH(qint64, pickedChange);
    QFETCH(qint64, ratedChange);
    AnalysisInventoryPresentationController inventory;
    ReviewCollectionPresentationController collections;
    if (leavingPicked)
        collections.schedule(
            ReviewCollectionRemoval::make(ReviewCollectionKind::picked, path, *decided));
    ReviewPhotoLists lists(inventory, collections);
    const QList<AnalysisPhoto> ungrouped{photo("/p/d.jpg")};
    fill(lists, sampleGroups(), ungrouped);
    // The window holds the sidebar it shows until the next change.
    const QList<AnalysisGroup> shown = lists.sidebarGroups();

    const ReviewPhotoLists::Replacement replacement = lists.replacePhoto(photo(path, decided), {});

    QCOMPARE(replacement.groupsChanged, groupsChanged);
    QCOMPARE(replacement.ungroupedChanged, ungroupedChanged);
    QCOMPARE(replacement.sidebarChanged, groupsChanged || ungroupedChanged);
    QCOMPARE(replacement.countChange, std::make_pair(pickedChange, ratedChange));
    // What was followed in place is what lists built afresh from the changed ones hold.
    ReviewPhotoLists rebuilt(inventory, collections);
    fill(rebuilt, lists.groups(), lists.ungrouped());
    QCOMPARE(lists.allPhotos(), rebuilt.allPhotos());
    QCOMPARE(lists.smartCollectionGroups(), rebuilt.smartCollectionGroups());
    QCOMPARE(lists.sidebarGroups(), rebuilt.sidebarGroups());
    QCOMPARE(lists.reviewGroups(), rebuilt.reviewGroups());
    const AnalysisPhoto *now = lists.photo(path);
    QCOMPARE(now != nullptr, path != "/p/z.jpg");
    if (now)
        QCOMPARE(now->decision, decided);
    // A photo leaving Picked stays there until its removal is committed.
    QCOMPARE(paths(lists.smartCollectionGroups().at(0)).contains("/p/a.jpg"),
             path != "/p/a.jpg" || decided->pick || leavingPicked);
    // The sidebar the window holds still shows the lists as they were.
    ReviewPhotoLists before(inventory, collections);
    fill(before, sampleGroups(), ungrouped);
    QCOMPARE(shown, before.sidebarGroups());
}

void TestReviewPhotoLists::aSidebarTheWindowHoldsIsNotCopiedByEachDecision()
{
    AnalysisInventoryPresentationController inventory;
    ReviewCollectionPresentationController collections;
    ReviewPhotoLists lists(inventory, collections);
    QList<AnalysisGroup> groups;
    for (int g = 0; g < 1000; ++g) {
        groups << groupOf(QStringLiteral("g%1").arg(g),
                          {photo(QStringLiteral("/p/%1a.jpg").arg(g)),
                           photo(QStringLiteral("/p/%1b.jpg").arg(g))});
    }
    fill(lists, groups, {});
    // With nothing but the groups listed, the sidebar's groups are the stored list itself.
    QList<AnalysisGroup> shown = lists.sidebarGroups();
    QVERIFY(shown.isSharedWith(lists.groups()));

    QList<const AnalysisGroup *> written;
    QList<QList<AnalysisGroup>> elsewhere;
    for (int press = 0; press < 5; ++press) {
        const QString path = QStringLiteral("/p/%1b.jpg").arg(press * 7);
        lists.replacePhoto(photo(path, decision(press + 1)), {});
        written << lists.groups().constData();
        // The window takes the new sidebar and lets go of the one it held; memory freed
        // meanwhile goes to whatever asks next.
        shown = lists.sidebarGroups();
        elsewhere << QList<AnalysisGroup>(groups.size());
    }

    // After the first decision, each one writes into the list the window let go of.
    QVERIFY(written.at(0) != written.at(1));
    QCOMPARE(written.at(2), written.at(0));
    QCOMPARE(written.at(3), written.at(1));
    QCOMPARE(written.at(4), written.at(0));
    for (int press = 0; press < 5; ++press) {
        const AnalysisPhoto *decided = lists.photo(QStringLiteral("/p/%1b.jpg").arg(press * 7));
        QCOMPARE(decided->decision, std::optional(decision(press + 1)));
    }
    ReviewPhotoLists rebuilt(inventory, collections);
    fill(rebuilt, lists.groups(), {});
    QCOMPARE(shown, rebuilt.sidebarGroups());
    QCOMPARE(lists.reviewGroups(), rebuilt.reviewGroups());
}

void TestReviewPhotoLists::indexesOfEarlierListsAreHandedBack()
{
    AnalysisInventoryPresentationController inventory;
    ReviewCollectionPresentationController collections;
    ReviewPhotoLists lists(inventory, collections);
    fill(lists, sampleGroups(), {});
    const quint64 opened = lists.generation();
    const OpenedAnalysisIndexes built = OpenedAnalysisIndexes::of(lists.groups(), {});

    // Taken while the lists are the ones indexed.
    const OpenedAnalysisIndexes kept = lists.takeOpenedIndexes(built, opened);
    QVERIFY(!kept.locations && !kept.reviewPositions);
    // Built for lists replaced since: nothing is taken.
    lists.setGroups({groupOf("g3", {photo("/p/e.jpg")})});
    QVERIFY(lists.generation() != opened);
    const OpenedAnalysisIndexes stale = lists.takeOpenedIndexes(built, opened);
    QVERIFY(stale.locations && stale.reviewPositions);
    // The lists' own positions still hold.
    QCOMPARE(lists.allPhotos().size(), 1);
    QVERIFY(lists.replacePhoto(photo("/p/e.jpg", decision(2)), {}).groupsChanged);
    QCOMPARE(lists.allPhotos().first().decision, std::optional(decision(2)));
}

QTEST_GUILESS_MAIN(TestReviewPhotoLists)
#include "tst_reviewphotolists.moc"
