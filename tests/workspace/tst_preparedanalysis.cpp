/*
 * Checks what PreparedAnalysis::of derives from an AnalysisDocument: the flat review list, with
 * groups in order and then the ungrouped photos; a summary counted again from the photos instead
 * of copied from the document; the Picked and Rated review collections; and an unchanged copy of
 * the document's groups and ungrouped photos. A second case makes sure that an analysis whose only
 * group is empty yields no review photos, no collections and a default summary.
 */
#include "analysis/ReviewCollectionKind.h"
#include "support/ReviewBuilders.h"
#include "workspace/PreparedAnalysis.h"

#include <QtTest>

namespace {

// The photos' paths, in order, for comparing lists.
QStringList paths(const QList<AnalysisPhoto> &photos)
{
    QStringList result;
    for (const AnalysisPhoto &photo : photos)
        result << photo.path;
    return result;
}

} // namespace

// What an opened analysis brings along from the thread that decoded it.
class TestPreparedAnalysis : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void reviewPhotosCollectionsAndCounts();
    void analysisWithoutPhotosHasNoCollections();
};

void TestPreparedAnalysis::reviewPhotosCollectionsAndCounts()
{
    AnalysisDocument document;
    // Every field is set to a value the photos do not support, so that the prepared summary can
    // only match if it is counted again.
    document.summary = WorkspaceSummary{4, 3, 1, 7, 7}; // the file's own counts are not trusted
    AnalysisGroup first;
    first.id = QStringLiteral("group_1");
    first.photos = {ratedPhoto("/shoot/a.jpg", 3), ratedPhoto("/shoot/b.jpg", 0)};
    AnalysisGroup second;
    second.id = QStringLiteral("group_2");
    second.photos = {pickedPhoto("/shoot/c.jpg")};
    document.groups = {first, second};
    // The true argument makes d count as picked as well as rated, as both collections below
    // expect.
    document.ungrouped = {ratedPhoto("/shoot/d.jpg", 5, true)};

    const PreparedAnalysis prepared = PreparedAnalysis::of(document);

    QCOMPARE(paths(prepared.reviewPhotos),
             (QStringList{"/shoot/a.jpg", "/shoot/b.jpg", "/shoot/c.jpg", "/shoot/d.jpg"}));
    // A rating of 0 is no rating.
    QCOMPARE(prepared.summary, (WorkspaceSummary{4, 3, 1, 2, 2}));
    // Picked comes before Rated, and each collection lists its photos in review order, so the
    // ungrouped d is last in both; b, rated 0, is left out of Rated.
    const QList<AnalysisGroup> &collections = prepared.collections.groups();
    QCOMPARE(collections.size(), 2);
    QCOMPARE(collections.at(0).id, ReviewCollectionKinds::groupID(ReviewCollectionKind::picked));
    QCOMPARE(paths(collections.at(0).photos), (QStringList{"/shoot/c.jpg", "/shoot/d.jpg"}));
    QCOMPARE(collections.at(1).id, ReviewCollectionKinds::groupID(ReviewCollectionKind::rated));
    QCOMPARE(paths(collections.at(1).photos), (QStringList{"/shoot/a.jpg", "/shoot/d.jpg"}));
    // The groups and ungrouped photos pass through unchanged.
    QCOMPARE(prepared.document.groups, document.groups);
    QCOMPARE(prepared.document.ungrouped, document.ungrouped);
}

void TestPreparedAnalysis::analysisWithoutPhotosHasNoCollections()
{
    AnalysisGroup empty;
    empty.id = QStringLiteral("group_1");
    AnalysisDocument document;
    document.groups = {empty};
    const PreparedAnalysis prepared = PreparedAnalysis::of(document);
    QVERIFY(prepared.reviewPhotos.isEmpty());
    // With no photos at all, no collection groups are made, not even empty ones.
    QVERIFY(prepared.collections.groups().isEmpty());
    QCOMPARE(prepared.summary, WorkspaceSummary());
}

QTEST_MAIN(TestPreparedAnalysis)
#include "tst_preparedanalysis.moc"
