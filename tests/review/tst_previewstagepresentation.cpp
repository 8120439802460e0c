/*
 * Table-driven tests of the PreviewStagePresentation free functions, which decide from an optional
 * group, photo or decision what the preview stage shows: the empty-collection view, the bottom
 * content, the position text, the two pills, and star fill and pick state. Each row feeds the same
 * inputs to the functions and compares their results with the expected columns. No widgets are
 * created, so the test runs without a GUI.
 */
#include "review/PreviewStagePresentation.h"
#include "support/ReviewBuilders.h"

#include <QTest>

using namespace PreviewStagePresentation;

// QTest columns need types known to the meta-type system, and these declarations make the optional
// wrappers and BottomContent usable as columns.
Q_DECLARE_METATYPE(std::optional<AnalysisGroup>)
Q_DECLARE_METATYPE(std::optional<AnalysisPhoto>)
Q_DECLARE_METATYPE(std::optional<ReviewDecision>)
Q_DECLARE_METATYPE(std::optional<ReviewCollectionKind>)
Q_DECLARE_METATYPE(PreviewStagePresentation::BottomContent)

class TestPreviewStagePresentation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void stageContent_data();
    void stageContent();
    void positionAndPills_data();
    void positionAndPills();
    void starsAndPick_data();
    void starsAndPick();
};

namespace {

// Builds a group of count photos named IMG_1.jpg upward; a count of 0 gives a group with no
// photos, and the representative is left empty unless given.
AnalysisGroup group(const QString &id, int count, std::optional<QString> representative = {})
{
    AnalysisGroup result;
    result.id = id;
    for (int i = 1; i <= count; ++i)
        result.photos << missingPhoto(QStringLiteral("IMG_%1.jpg").arg(i));
    result.representativeFilename = representative;
    return result;
}

const std::optional<AnalysisGroup> noGroup;
const std::optional<AnalysisPhoto> noPhoto;

} // namespace

void TestPreviewStagePresentation::stageContent_data()
{
    QTest::addColumn<std::optional<AnalysisGroup>>("group");
    QTest::addColumn<std::optional<AnalysisPhoto>>("photo");
    QTest::addColumn<std::optional<ReviewCollectionKind>>("empty");
    QTest::addColumn<BottomContent>("bottom");

    // Picked and Rated have no photos, so they test the empty view; the raw_preview group has two.
    const auto picked = group(QStringLiteral("review_collection_picked"), 0);
    const auto rated = group(QStringLiteral("review_collection_rated"), 0);
    const auto raw = group(QStringLiteral("raw_preview"), 2);
    const auto some = missingPhoto(QStringLiteral("IMG_1.jpg"));
    QTest::newRow("nothing") << noGroup << noPhoto << std::optional<ReviewCollectionKind>()
                             << BottomContent::nothing;
    QTest::newRow("empty Picked") << std::optional(picked) << noPhoto
                                  << std::optional(ReviewCollectionKind::picked)
                                  << BottomContent::nothing;
    QTest::newRow("empty Rated") << std::optional(rated) << noPhoto
                                 << std::optional(ReviewCollectionKind::rated)
                                 << BottomContent::nothing;
    QTest::newRow("Picked with a photo")
        << std::optional(picked) << std::optional(some) << std::optional<ReviewCollectionKind>()
        << BottomContent::reviewControls;
    QTest::newRow("RAW preview with a photo")
        << std::optional(raw) << std::optional(some) << std::optional<ReviewCollectionKind>()
        << BottomContent::rawPreviewCaption;
    QTest::newRow("RAW preview without a photo")
        << std::optional(raw) << noPhoto << std::optional<ReviewCollectionKind>()
        << BottomContent::nothing;
    // Differs from the Picked collection id only in letter case and must not be taken as a
    // collection.
    QTest::newRow("near miss of a collection id")
        << std::optional(group(QStringLiteral("review_collection_Picked"), 0)) << noPhoto
        << std::optional<ReviewCollectionKind>() << BottomContent::nothing;
    QTest::newRow("ordinary group")
        << std::optional(group(QStringLiteral("group_3"), 2)) << std::optional(some)
        << std::optional<ReviewCollectionKind>() << BottomContent::reviewControls;
}

void TestPreviewStagePresentation::stageContent()
{
    QFETCH(std::optional<AnalysisGroup>, group);
    QFETCH(std::optional<AnalysisPhoto>, photo);
    QFETCH(std::optional<ReviewCollectionKind>, empty);
    QFETCH(BottomContent, bottom);
    QCOMPARE(emptyCollection(group, photo), empty);
    QCOMPARE(bottomContent(group, photo), bottom);
}

void TestPreviewStagePresentation::positionAndPills_data()
{
    QTest::addColumn<std::optional<AnalysisGroup>>("group");
    QTest::addColumn<std::optional<AnalysisPhoto>>("photo");
    QTest::addColumn<QString>("position");
    QTest::addColumn<bool>("recommended");
    QTest::addColumn<bool>("previewOnly");

    const auto twelve = group(QStringLiteral("group_1"), 12, QStringLiteral("IMG_3.jpg"));
    AnalysisPhoto changed = missingPhoto(QStringLiteral("IMG_3.jpg"));
    // Same file name as the representative but with a decision set, so it no longer equals the
    // group's own copy.
    changed.decision = ReviewDecision{2, false, false, false};
    QTest::newRow("nothing") << noGroup << noPhoto << "No photo" << false << false;
    QTest::newRow("third of twelve, recommended")
        << std::optional(twelve) << std::optional(missingPhoto(QStringLiteral("IMG_3.jpg")))
        << "3 / 12" << true << false;
    QTest::newRow("first of twelve")
        << std::optional(twelve) << std::optional(missingPhoto(QStringLiteral("IMG_1.jpg")))
        << "1 / 12" << false << false;
    // The position needs the exact photo in the group, while the pill only needs the file name to
    // match the representative.
    QTest::newRow("differs from the group's copy: no position, file name still recommended")
        << std::optional(twelve) << std::optional(changed) << "No photo" << true << false;
    QTest::newRow("group without a representative")
        << std::optional(group(QStringLiteral("group_1"), 2))
        << std::optional(missingPhoto(QStringLiteral("IMG_2.jpg"))) << "2 / 2" << false << false;
    // The preview-only pill depends on the group alone, so it shows even with no photo.
    QTest::newRow("RAW preview without a photo")
        << std::optional(group(QStringLiteral("raw_preview"), 2)) << noPhoto << "No photo" << false
        << true;
    QTest::newRow("RAW preview, recommended too")
        << std::optional(group(QStringLiteral("raw_preview"), 2, QStringLiteral("IMG_1.jpg")))
        << std::optional(missingPhoto(QStringLiteral("IMG_1.jpg"))) << "1 / 2" << true << true;
}

void TestPreviewStagePresentation::positionAndPills()
{
    QFETCH(std::optional<AnalysisGroup>, group);
    QFETCH(std::optional<AnalysisPhoto>, photo);
    QFETCH(QString, position);
    QFETCH(bool, recommended);
    QFETCH(bool, previewOnly);
    QCOMPARE(photoPositionText(group, photo), position);
    QCOMPARE(showsRecommendedPill(group, photo), recommended);
    QCOMPARE(showsPreviewOnlyPill(group), previewOnly);
}

void TestPreviewStagePresentation::starsAndPick_data()
{
    QTest::addColumn<std::optional<ReviewDecision>>("decision");
    QTest::addColumn<QString>("stars");
    QTest::addColumn<bool>("picked");

    // Each string draws stars 1 to 5 as '*' for filled and '-' for empty, so rating 3 gives
    // "***--".
    QTest::newRow("no decision") << std::optional<ReviewDecision>() << "-----" << false;
    QTest::newRow("no rating, picked")
        << std::optional(ReviewDecision{std::nullopt, true, false, false}) << "-----" << true;
    QTest::newRow("rating 3") << std::optional(ReviewDecision{3, false, false, false}) << "***--"
                              << false;
    // A rating above 5 fills all five stars, and ratings of 0 or below fill none.
    QTest::newRow("rating above 5")
        << std::optional(ReviewDecision{7, false, false, false}) << "*****" << false;
    QTest::newRow("rating 0") << std::optional(ReviewDecision{0, false, false, false}) << "-----"
                              << false;
    // Pick state is independent of the rating, even when the rating is out of range.
    QTest::newRow("rating below 0")
        << std::optional(ReviewDecision{-2, true, false, false}) << "-----" << true;
}

void TestPreviewStagePresentation::starsAndPick()
{
    QFETCH(std::optional<ReviewDecision>, decision);
    QFETCH(QString, stars);
    QFETCH(bool, picked);
    QString drawn;
    // Asks about each star separately, so each star's own fill rule is tested, not only the total
    // count.
    for (int star = 1; star <= 5; ++star)
        drawn += isStarFilled(decision, star) ? u'*' : u'-';
    QCOMPARE(drawn, stars);
    QCOMPARE(isPicked(decision), picked);
}

QTEST_GUILESS_MAIN(TestPreviewStagePresentation)
#include "tst_previewstagepresentation.moc"
