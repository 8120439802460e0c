/*
 * Tests ReviewCollectionKinds, which converts each review collection kind to and from its raw
 * value and its group ID. A group ID is "review_collection_" followed by the raw value.
 */
#include "analysis/ReviewCollectionKind.h"

#include <QtTest>

class TestReviewCollectionKind : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fromGroupID_data();
    void fromGroupID();
    void rawValuesRoundTrip();
};

void TestReviewCollectionKind::fromGroupID_data()
{
    QTest::addColumn<QString>("groupID");
    QTest::addColumn<QString>("expected"); // raw value, empty for none
    // Only the exact prefix followed by a known raw value maps to a kind.
    QTest::newRow("picked") << "review_collection_picked"
                            << "picked";
    QTest::newRow("rated") << "review_collection_rated"
                           << "rated";
    QTest::newRow("bare prefix") << "review_collection_"
                                 << "";
    // Matching is case-sensitive.
    QTest::newRow("capitalised") << "review_collection_Picked"
                                 << "";
    // A raw value without the prefix is not a group ID.
    QTest::newRow("raw value alone") << "picked"
                                     << "";
    // Analysis groups and built-in collections use other IDs and map to no kind.
    QTest::newRow("analysis group") << "group_0001"
                                    << "";
    QTest::newRow("all photos") << "all_photos"
                                << "";
    QTest::newRow("ungrouped") << "ungrouped"
                               << "";
    QTest::newRow("new photos") << "new_photos"
                                << "";
    QTest::newRow("raw preview") << "raw_preview"
                                 << "";
}

void TestReviewCollectionKind::fromGroupID()
{
    QFETCH(QString, groupID);
    QFETCH(QString, expected);
    const auto kind = ReviewCollectionKinds::fromGroupID(groupID);
    // An empty string stands for no kind, so each row compares a single string.
    QCOMPARE(kind ? ReviewCollectionKinds::rawValue(*kind) : QString(), expected);
}

void TestReviewCollectionKind::rawValuesRoundTrip()
{
    const auto &kinds = ReviewCollectionKinds::all();
    // Exactly two kinds, in a fixed order with picked first.
    QCOMPARE(kinds.size(), 2);
    QCOMPARE(kinds.first(), ReviewCollectionKind::picked);
    for (ReviewCollectionKind kind : kinds) {
        // Each kind survives both round trips, through its raw value and through its group ID.
        QCOMPARE(ReviewCollectionKinds::fromRawValue(ReviewCollectionKinds::rawValue(kind)), kind);
        QCOMPARE(ReviewCollectionKinds::fromGroupID(ReviewCollectionKinds::groupID(kind)), kind);
    }
    QCOMPARE(ReviewCollectionKinds::fromRawValue(QStringLiteral("Picked")), std::nullopt);
}

QTEST_GUILESS_MAIN(TestReviewCollectionKind)
#include "tst_reviewcollectionkind.moc"
