#include "analysis/AnalysisHelperEventParser.h"

#include <QtTest>

using OptionalEvent = std::optional<AnalysisHelperEvent>;
Q_DECLARE_METATYPE(OptionalEvent)

namespace {

AnalysisPhoto photo(const QString &path, const QString &name)
{
    AnalysisPhoto value;
    value.path = path;
    value.filename = name;
    return value;
}

AnalysisHelperInventoryBatch batch(QList<AnalysisPhoto> photos = {},
                                   QList<SkippedImageSample> samples = {})
{
    return {
        "/shoot", "/shoot/.tessaro/review-state.json", std::move(photos), std::move(samples), 2, 10,
        false};
}

} // namespace

class TestAnalysisHelperEvents : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void decodesOneLine_data();
    void decodesOneLine();
    void cutsLinesWhereverTheTextIsSplit();
    void finishDecodesOnlyANonBlankRest_data();
    void finishDecodesOnlyANonBlankRest();
    void progressMessageFollowsTheStage_data();
    void progressMessageFollowsTheStage();
    void payloadsCompareEveryField();
};

void TestAnalysisHelperEvents::decodesOneLine_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<OptionalEvent>("expected");
    const OptionalEvent none;
    const QByteArray inventoryKeys =
        R"("type":"inventory","sourceRoot":"/shoot","statePath":"/shoot/.tessaro/review-state.json","current":2,"total":10)";

    QTest::newRow("progress without counts")
        << QByteArray(R"({"type":"progress","stage":"scan","message":"Scanning"})")
        << OptionalEvent(AnalysisHelperProgress{"scan", "Scanning", {}, {}});
    QTest::newRow("progress with counts and unknown keys")
        << QByteArray(
               R"({"type":"progress","stage":"embed","message":"m","current":3,"total":9,"eta":1.5})")
        << OptionalEvent(AnalysisHelperProgress{"embed", "m", 3, 9});
    QTest::newRow("progress without message")
        << QByteArray(R"({"type":"progress","stage":"scan"})") << none;
    QTest::newRow("progress with a fractional count")
        << QByteArray(R"({"type":"progress","stage":"scan","message":"m","current":1.5})") << none;
    QTest::newRow("progress with a wrongly typed key it does not use")
        << QByteArray(R"({"type":"progress","stage":"scan","message":"m","isComplete":"yes"})")
        << none;
    QTest::newRow("progress whose photos are not an array")
        << QByteArray(R"({"type":"progress","stage":"scan","message":"m","photos":{}})") << none;
    QTest::newRow("progress with a bad photo record")
        << QByteArray(R"({"type":"progress","stage":"scan","message":"m","photos":[{"path":5}]})")
        << none;
    QTest::newRow("line ended by a carriage return")
        << QByteArray("{\"type\":\"progress\",\"stage\":\"scan\",\"message\":\"m\"}\r")
        << OptionalEvent(AnalysisHelperProgress{"scan", "m", {}, {}});

    QTest::newRow("inventory without lists")
        << QByteArray("{" + inventoryKeys + R"(,"isComplete":false})") << OptionalEvent(batch());
    QTest::newRow("inventory with photos and samples")
        << QByteArray(
               "{" + inventoryKeys +
               R"(,"isComplete":false,"photos":[{"path":"/shoot/a.jpg","filename":"a.jpg"}],)"
               R"("rawPreviewSamples":[{"path":"/shoot/b.nef","extension":"nef","reason":"preview"}]})")
        << OptionalEvent(batch({photo("/shoot/a.jpg", "a.jpg")},
                               {SkippedImageSample{"/shoot/b.nef", "nef", "preview"}}));
    QTest::newRow("inventory without isComplete") << QByteArray("{" + inventoryKeys + "}") << none;
    QTest::newRow("inventory with current as a string")
        << QByteArray(
               R"({"type":"inventory","sourceRoot":"/s","statePath":"/s/r.json","current":"2","total":10,"isComplete":true})")
        << none;
    QTest::newRow("inventory with a bad sample")
        << QByteArray("{" + inventoryKeys +
                      R"(,"isComplete":true,"rawPreviewSamples":[{"path":"/shoot/b.nef"}]})")
        << none;

    QTest::newRow("result with every path")
        << QByteArray(
               R"({"type":"result","analysisPath":"/o/analysis.json","statePath":"/o/s.json","reportPath":"/o/r.html"})")
        << OptionalEvent(AnalysisHelperResult{"/o/analysis.json", "/o/s.json", "/o/r.html"});
    QTest::newRow("result with a null statePath")
        << QByteArray(R"({"type":"result","analysisPath":"/o/analysis.json","statePath":null})")
        << OptionalEvent(AnalysisHelperResult{"/o/analysis.json", {}, {}});
    QTest::newRow("result without analysisPath") << QByteArray(R"({"type":"result"})") << none;

    QTest::newRow("error with only its type")
        << QByteArray(R"({"type":"error"})")
        << OptionalEvent(AnalysisHelperErrorEvent{"Unknown helper error", {}, {}});
    QTest::newRow("error with kind and diagnostics")
        << QByteArray(
               R"({"type":"error","message":"none","kind":"no_analyzable_images","diagnosticsPath":"/o/d.json"})")
        << OptionalEvent(AnalysisHelperErrorEvent{"none", "no_analyzable_images", "/o/d.json"});

    QTest::newRow("blank line") << QByteArray("") << none;
    QTest::newRow("plain text") << QByteArray("Loading model weights...") << none;
    QTest::newRow("two objects on one line")
        << QByteArray(R"({"type":"error"} {"type":"error"})") << none;
    QTest::newRow("an array") << QByteArray(R"([{"type":"error"}])") << none;
    QTest::newRow("unknown type") << QByteArray(R"({"type":"log","message":"m"})") << none;
    QTest::newRow("type in another case") << QByteArray(R"({"type":"Error"})") << none;
    QTest::newRow("type that is not a string") << QByteArray(R"({"type":1})") << none;
}

void TestAnalysisHelperEvents::decodesOneLine()
{
    QFETCH(QByteArray, line);
    QFETCH(OptionalEvent, expected);
    AnalysisHelperEventParser parser;
    const QList<AnalysisHelperEvent> events = parser.append(QString::fromUtf8(line + "\n"));
    QCOMPARE(events.size(), expected ? 1 : 0);
    if (expected)
        QVERIFY(events.first() == *expected);
    QCOMPARE(parser.parsedEvents(), events);
    QVERIFY(!parser.finish());
}

void TestAnalysisHelperEvents::cutsLinesWhereverTheTextIsSplit()
{
    AnalysisHelperEventParser parser;
    const QString first = R"({"type":"progress","stage":"scan","message":"a"})";
    const QString second = R"({"type":"result","analysisPath":"/o/analysis.json"})";

    QCOMPARE(parser.append(first.left(10)).size(), 0);
    QCOMPARE(parser.append(first.mid(10, 20)).size(), 0);
    const QList<AnalysisHelperEvent> completed =
        parser.append(first.mid(30) + "\n\nnoise\n" + second + "\n" + R"({"type":"err)");
    QCOMPARE(completed.size(), 2);
    QCOMPARE(completed[0].kind(), AnalysisHelperEvent::Kind::progress);
    QCOMPARE(completed[1].kind(), AnalysisHelperEvent::Kind::result);
    QCOMPARE(parser.append(R"(or"})").size(), 0);

    const OptionalEvent last = parser.finish();
    QVERIFY(last && last->error());
    const QList<AnalysisHelperEvent> all = parser.parsedEvents();
    QCOMPARE(all.size(), 3);
    QVERIFY(all[2] == *last);
    QVERIFY(!parser.finish());
}

void TestAnalysisHelperEvents::finishDecodesOnlyANonBlankRest_data()
{
    QTest::addColumn<QString>("rest");
    QTest::addColumn<bool>("yields");
    QTest::newRow("nothing") << "" << false;
    QTest::newRow("spaces") << "   \t " << false;
    QTest::newRow("an event") << R"(  {"type":"error"}  )" << true;
    QTest::newRow("plain text") << "Done." << false;
}

void TestAnalysisHelperEvents::finishDecodesOnlyANonBlankRest()
{
    QFETCH(QString, rest);
    QFETCH(bool, yields);
    AnalysisHelperEventParser parser;
    QVERIFY(parser.append(rest).isEmpty());
    QCOMPARE(parser.finish().has_value(), yields);
    QCOMPARE(parser.parsedEvents().size(), yields ? 1 : 0);
}

void TestAnalysisHelperEvents::progressMessageFollowsTheStage_data()
{
    QTest::addColumn<QString>("stage");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("expected");
    QTest::newRow("manifest") << "manifest"
                              << "x"
                              << "Scanning photos";
    QTest::newRow("convert") << "convert"
                             << "x"
                             << "Preparing photo previews";
    QTest::newRow("neighbors") << "neighbors"
                               << "x"
                               << "Finding similar photos";
    QTest::newRow("score") << "score"
                           << "x"
                           << "Scoring photos and recommending picks";
    QTest::newRow("symlinks") << "symlinks"
                              << "x"
                              << "Exporting group links";
    QTest::newRow("report") << "report"
                            << "x"
                            << "Writing report";
    QTest::newRow("done, RAW preview only") << "done"
                                            << "RAW preview-only analysis ready"
                                            << "RAW preview is ready";
    QTest::newRow("done, with a full stop") << "done"
                                            << "RAW preview-only analysis ready."
                                            << "Analysis pipeline complete";
    QTest::newRow("unknown stage, inferred from the words") << "Scan"
                                                            << "Building thumbnail cache"
                                                            << "Building thumbnails";
    QTest::newRow("unknown stage, nothing to infer") << ""
                                                     << ""
                                                     << "Writing results";
}

void TestAnalysisHelperEvents::progressMessageFollowsTheStage()
{
    QFETCH(QString, stage);
    QFETCH(QString, message);
    QFETCH(QString, expected);
    QCOMPARE((AnalysisHelperProgress{stage, message, 1, 2}.localizedMessage()), expected);
}

void TestAnalysisHelperEvents::payloadsCompareEveryField()
{
    QVERIFY((AnalysisHelperProgress{"scan", "m", {}, 5} !=
             AnalysisHelperProgress{"scan", "m", {}, {}}));
    AnalysisHelperInventoryBatch complete = batch();
    complete.isComplete = true;
    QVERIFY(complete != batch());
    QVERIFY(AnalysisHelperEvent(batch()) != AnalysisHelperEvent(AnalysisHelperProgress{}));
}

QTEST_GUILESS_MAIN(TestAnalysisHelperEvents)
#include "tst_analysishelperevents.moc"
