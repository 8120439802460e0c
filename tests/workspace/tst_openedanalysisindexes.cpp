/*
 * Checks that OpenedAnalysisIndexes::of, given analysis groups and ungrouped photos, maps each
 * path to a review position, flags whether any path repeats and counts the review's photos. The
 * expected positions are then looked up in the list that
 * AnalysisInventoryPresentationController::allPhotos builds from the same input, so the index and
 * the presentation must agree on the order: groups first, in their order, then the ungrouped
 * photos. Each data row gives the groups' paths, the ungrouped paths, the expected position map
 * and the expected repeat flag.
 */
#include "support/ReviewBuilders.h"
#include "workspace/AnalysisInventoryPresentationController.h"
#include "workspace/OpenedAnalysisIndexes.h"

#include <QtTest>

namespace {

// One photo per path, in the given order, built with the shared photo() builder.
QList<AnalysisPhoto> photos(const QStringList &paths)
{
    QList<AnalysisPhoto> result;
    for (const QString &path : paths)
        result.append(photo(path));
    return result;
}

} // namespace

using Positions = QHash<QString, qsizetype>;

class TestOpenedAnalysisIndexes : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void positionsFollowTheReviewOrder_data();
    void positionsFollowTheReviewOrder();
};

void TestOpenedAnalysisIndexes::positionsFollowTheReviewOrder_data()
{
    QTest::addColumn<QList<QStringList>>("groups");
    QTest::addColumn<QStringList>("ungrouped");
    QTest::addColumn<Positions>("positions");
    QTest::addColumn<bool>("repeatPaths");
    QTest::newRow("every path once") << QList<QStringList>{{"x", "a"}, {"b"}} << QStringList{"y"}
                                     << Positions{{"x", 0}, {"a", 1}, {"b", 2}, {"y", 3}} << false;
    // Flattened, the review is x0 a1 a2 b3 y4 a5; the map keeps only the first position of "a", so
    // it holds 4 keys while the review holds 6 photos.
    QTest::newRow("a path in two groups and ungrouped")
        << QList<QStringList>{{"x", "a"}, {"a", "b"}} << QStringList{"y", "a"}
        << Positions{{"x", 0}, {"a", 1}, {"b", 3}, {"y", 4}} << true;
    // A single empty group adds no positions, so the ungrouped photos start at 0.
    QTest::newRow("only ungrouped photos") << QList<QStringList>{{}} << QStringList{"y", "z"}
                                           << Positions{{"y", 0}, {"z", 1}} << false;
}

// The positions stand in for the ones the store would find in the review's list of the loaded
// lists, so they are checked against that list as the presentation makes it.
void TestOpenedAnalysisIndexes::positionsFollowTheReviewOrder()
{
    QFETCH(QList<QStringList>, groups);
    QFETCH(QStringList, ungrouped);
    QFETCH(Positions, positions);
    QFETCH(bool, repeatPaths);
    QList<AnalysisGroup> analysisGroups;
    for (const QStringList &paths : groups) {
        AnalysisGroup group;
        group.photos = photos(paths);
        analysisGroups.append(group);
    }
    const QList<AnalysisPhoto> ungroupedPhotos = photos(ungrouped);

    const OpenedAnalysisIndexes indexes =
        OpenedAnalysisIndexes::of(analysisGroups, ungroupedPhotos);
    // reviewPositions is checked for a value before it is dereferenced below.
    QVERIFY(indexes.reviewPositions);
    QCOMPARE(*indexes.reviewPositions, positions);
    QCOMPARE(indexes.repeatPaths, repeatPaths);
    const QList<AnalysisPhoto> review =
        AnalysisInventoryPresentationController().allPhotos(analysisGroups, ungroupedPhotos);
    // The count covers every photo, repeats included: 6 in the second row against 4 map keys.
    QCOMPARE(indexes.reviewCount, review.size());
    // Each expected position must land on a photo with that path in the presentation's list.
    for (auto position = positions.cbegin(); position != positions.cend(); ++position)
        QCOMPARE(review.at(*position).path, position.key());
    // Only the presence of the locations is checked here.
    QVERIFY(indexes.locations);
}

QTEST_GUILESS_MAIN(TestOpenedAnalysisIndexes)
#include "tst_openedanalysisindexes.moc"
