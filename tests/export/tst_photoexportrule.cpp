/*
 * Checks the PhotoExportRules helpers against a fixed table. It covers the five rules in the order
 * all() yields them, their raw strings in both directions, exact-match parsing, and which rules
 * accept a photo given its review decision. Each test builds its inputs inline, so no state is
 * shared and the tests may run in any order.
 */
#include "analysis/AnalysisModels.h"
#include "export/PhotoExportMatching.h"

#include <QtTest>

// Test object run by QtTest; each private slot is one test, and each slot ending in _data supplies
// rows to the slot of the same name without that suffix.
class TestPhotoExportRule : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void rawValuesInMenuOrder();
    void parsesOnlyExactRawValues_data();
    void parsesOnlyExactRawValues();
    void matches_data();
    void matches();
};

// The order of all() is the order the expected list below holds; every data-driven test in this
// document that loops over all() depends on that same order.
void TestPhotoExportRule::rawValuesInMenuOrder()
{
    QStringList raws;
    for (PhotoExportRule rule : PhotoExportRules::all())
        raws << PhotoExportRules::rawValue(rule);
    QCOMPARE(raws, QStringList({"picks", "ratingThreePlus", "ratingFourPlus",
                                "picksAndRatingThreePlus", "picksAndRatingFourPlus"}));
    // Round trip: feeding each rule's raw string back through fromRawValue must give the same
    // rule, so no two rules share a raw string.
    for (PhotoExportRule rule : PhotoExportRules::all())
        QCOMPARE(PhotoExportRules::fromRawValue(PhotoExportRules::rawValue(rule)), rule);
}

// Strings that are close to a valid raw value but not equal to one: case, empty input, an unknown
// word and trailing whitespace must all fail to parse.
void TestPhotoExportRule::parsesOnlyExactRawValues_data()
{
    QTest::addColumn<QString>("raw");
    QTest::newRow("capitalised") << "Picks";
    QTest::newRow("empty") << "";
    QTest::newRow("unknown word") << "everything";
    QTest::newRow("trailing space") << "picks ";
}

void TestPhotoExportRule::parsesOnlyExactRawValues()
{
    QFETCH(QString, raw);
    // Parsing is exact, so none of these rows is trimmed or lower-cased into "picks"; each yields
    // an empty optional.
    QCOMPARE(PhotoExportRules::fromRawValue(raw), std::nullopt);
}

void TestPhotoExportRule::matches_data()
{
    QTest::addColumn<bool>("hasDecision");
    QTest::addColumn<int>("rating"); // 0: no rating
    QTest::addColumn<bool>("pick");
    QTest::addColumn<bool>("rejectAndDelete");
    // Matches of picks, 3+, 4+, picks & 3+, picks & 4+.
    QTest::addColumn<QList<bool>>("expected");
    // Without a decision the photo has neither a pick nor a rating, so every rule rejects it.
    QTest::newRow("no decision") << false << 0 << false << false
                                 << QList<bool>{false, false, false, false, false};
    QTest::newRow("rated 3, not picked")
        << true << 3 << false << false << QList<bool>{false, true, false, false, false};
    QTest::newRow("rated 5 and picked")
        << true << 5 << true << false << QList<bool>{true, true, true, true, true};
    QTest::newRow("picked, unrated")
        << true << 0 << true << false << QList<bool>{true, false, false, false, false};
    // A pick together with rating 3 satisfies the picks-and-3+ rule, but not picks-and-4+ because
    // 3 is below the 4 threshold.
    QTest::newRow("picked and rated 3")
        << true << 3 << true << false << QList<bool>{true, true, false, true, false};
    // Reject and delete flags are set here, yet the result matches "rated 5 and picked" at rating
    // 4, so these flags never veto a rule.
    QTest::newRow("flags never consulted")
        << true << 4 << true << true << QList<bool>{true, true, true, true, true};
}

void TestPhotoExportRule::matches()
{
    QFETCH(bool, hasDecision);
    QFETCH(int, rating);
    QFETCH(bool, pick);
    QFETCH(bool, rejectAndDelete);
    QFETCH(QList<bool>, expected);
    // A photo starts with no decision; one is attached only when the row asks for it.
    AnalysisPhoto photo;
    photo.path = QStringLiteral("/s/a.jpg");
    if (hasDecision) {
        ReviewDecision decision;
        // A rating of 0 leaves the decision's rating unset rather than storing 0, which is how the
        // data rows mean "unrated".
        if (rating > 0)
            decision.rating = rating;
        decision.pick = pick;
        decision.reject = rejectAndDelete;
        decision.markedDelete = rejectAndDelete;
        photo.decision = decision;
    }
    QList<bool> actual;
    // The results come out in all() order, so they line up with the expected list of each row.
    for (PhotoExportRule rule : PhotoExportRules::all())
        actual << PhotoExportRules::matches(rule, photo);
    QCOMPARE(actual, expected);
}

// Runs without a widget application, because these helpers need no GUI.
QTEST_GUILESS_MAIN(TestPhotoExportRule)
#include "tst_photoexportrule.moc"
