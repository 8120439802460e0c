/*
 * Tests the streaming parser that cuts helper output into lines and decodes each JSON line into a
 * progress, inventory, result or error event. Fixed rows cover single lines, text split at
 * arbitrary points, oversized lines, finish(), localized progress messages and payload equality. A
 * reference decoder built on QJsonDocument defines the expected outcome for any line.
 * disagreement() runs both decoders on the same bytes, and both hostile rows and a seeded random
 * mutation loop demand identical results. The parser keeps state between calls: append buffers
 * partial lines, parsedEvents accumulates every event, and finish flushes the remainder once.
 */
#include "analysis/AnalysisHelperEventParser.h"
#include "support/ReviewBuilders.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QtTest>

#include <climits>
#include <cmath>

using OptionalEvent = std::optional<AnalysisHelperEvent>;
// Registering the optional event as a metatype lets it be a QTest data column.
Q_DECLARE_METATYPE(OptionalEvent)

namespace {

// Builds an inventory batch with the fields that inventoryKeys in decodesOneLine_data encodes:
// current 2, total 10, not complete. Rows using both must therefore compare equal.
AnalysisHelperInventoryBatch batch(QList<AnalysisPhoto> photos = {},
                                   QList<SkippedImageSample> samples = {})
{
    return {
        "/shoot", "/shoot/.tessaro/review-state.json", std::move(photos), std::move(samples), 2, 10,
        false};
}

// How lines were read before they were decoded straight from their bytes: a
// QJsonDocument tree per line, converted member by member. Kept here as the
// yardstick that the byte decoder must agree with on every line.
namespace TreeDecode {

// An absent or null key succeeds and leaves out empty. A key of any other non-string type fails,
// which drops the whole line.
bool readString(const QJsonObject &object, QLatin1String key, std::optional<QString> &out)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isString())
        return false;
    out = value.toString();
    return true;
}

// Integers that Qt holds as 64-bit values are taken directly. Other numbers are accepted only if
// finite, whole and inside the qint64 range, so the cast cannot overflow. For example, 2.0 gives
// 2, while 1.5 and 1e19 fail.
bool readInteger(const QJsonObject &object, QLatin1String key, std::optional<qint64> &out)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isDouble())
        return false;
    const QVariant variant = value.toVariant();
    if (variant.typeId() == QMetaType::LongLong) {
        out = variant.toLongLong();
        return true;
    }
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::trunc(number) != number || number < -9.2233720368547758e18 ||
        number >= 9.2233720368547758e18)
        return false;
    out = static_cast<qint64>(number);
    return true;
}

// Any parse error or non-object document gives no event, and type must be a string. Every known
// key is type-checked whatever the type, so a wrongly typed key that the event never uses still
// rejects the line.
OptionalEvent parseLine(const QByteArray &line)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue typeValue = object.value(QLatin1String("type"));
    if (!typeValue.isString())
        return std::nullopt;
    const QString type = typeValue.toString();
    std::optional<QString> stage, message, sourceRoot, analysisPath, statePath, reportPath, kind,
        diagnosticsPath;
    std::optional<qint64> current, total;
    // Evaluation stops at the first key with a wrong type; which key fails does not change the
    // outcome.
    if (!readString(object, QLatin1String("stage"), stage) ||
        !readString(object, QLatin1String("message"), message) ||
        !readInteger(object, QLatin1String("current"), current) ||
        !readInteger(object, QLatin1String("total"), total) ||
        !readString(object, QLatin1String("sourceRoot"), sourceRoot) ||
        !readString(object, QLatin1String("analysisPath"), analysisPath) ||
        !readString(object, QLatin1String("statePath"), statePath) ||
        !readString(object, QLatin1String("reportPath"), reportPath) ||
        !readString(object, QLatin1String("kind"), kind) ||
        !readString(object, QLatin1String("diagnosticsPath"), diagnosticsPath))
        return std::nullopt;
    // isComplete must be a JSON boolean, so 1 or "yes" rejects the line.
    std::optional<bool> isComplete;
    const QJsonValue completeValue = object.value(QLatin1String("isComplete"));
    if (!completeValue.isUndefined() && !completeValue.isNull()) {
        if (!completeValue.isBool())
            return std::nullopt;
        isComplete = completeValue.toBool();
    }
    // Photos and samples are decoded for every type, so a bad photo record also rejects a progress
    // line.
    QList<AnalysisPhoto> photos;
    const QJsonValue photosValue = object.value(QLatin1String("photos"));
    if (!photosValue.isUndefined() && !photosValue.isNull()) {
        if (!photosValue.isArray())
            return std::nullopt;
        Result<QList<AnalysisPhoto>> decoded =
            AnalysisDecoding::decodePhotos(photosValue.toArray());
        if (!decoded)
            return std::nullopt;
        photos = decoded.takeValue();
    }
    QList<SkippedImageSample> samples;
    const QJsonValue samplesValue = object.value(QLatin1String("rawPreviewSamples"));
    if (!samplesValue.isUndefined() && !samplesValue.isNull()) {
        if (!samplesValue.isArray())
            return std::nullopt;
        Result<QList<SkippedImageSample>> decoded =
            AnalysisDecoding::decodeSkippedImageSamples(samplesValue.toArray());
        if (!decoded)
            return std::nullopt;
        samples = decoded.takeValue();
    }

    if (type == QLatin1String("progress")) {
        if (!stage || !message)
            return std::nullopt;
        return AnalysisHelperProgress{*stage, *message, current, total};
    }
    if (type == QLatin1String("inventory")) {
        // An inventory line needs root, state path, both counts and isComplete. Photos and samples
        // stay empty when absent.
        if (!sourceRoot || !statePath || !current || !total || !isComplete)
            return std::nullopt;
        return AnalysisHelperInventoryBatch{*sourceRoot, *statePath, photos,     samples,
                                            *current,    *total,     *isComplete};
    }
    if (type == QLatin1String("result")) {
        if (!analysisPath)
            return std::nullopt;
        return AnalysisHelperResult{*analysisPath, statePath, reportPath};
    }
    // An error line never fails on missing fields: a missing message becomes the fallback text.
    if (type == QLatin1String("error"))
        return AnalysisHelperErrorEvent{message ? *message : QStringLiteral("Unknown helper error"),
                                        kind, diagnosticsPath};
    // Unknown types, including known ones in another letter case, give no event.
    return std::nullopt;
}

} // namespace TreeDecode

// Makes a line readable in failure output. It keeps the first 300 bytes, writes each non-printable
// byte as \x plus two lowercase hex digits (byte 10 becomes \x0a), and for longer lines appends
// the full size.
QByteArray printable(const QByteArray &line)
{
    QByteArray text;
    for (const char c : line.left(300)) {
        const auto byte = static_cast<unsigned char>(c);
        text += byte >= 0x20 && byte < 0x7f
                    ? QByteArray(1, c)
                    : "\\x" + QByteArray::number(byte, 16).rightJustified(2, '0');
    }
    return line.size() > 300 ? text + "... (" + QByteArray::number(line.size()) + " bytes)" : text;
}

// Both decoders on one line; an empty text when they agree.
QByteArray disagreement(const QByteArray &line)
{
    // The decoders agree when both give nothing, or both give events that compare equal.
    const OptionalEvent expected = TreeDecode::parseLine(line);
    const OptionalEvent actual = AnalysisHelperEventParser::parseLine(line);
    if (expected.has_value() == actual.has_value() && (!expected || *expected == *actual))
        return {};
    return "line " + printable(line) + ": tree decode " +
           (expected ? "gives an event" : "gives none") + ", byte decode " +
           (actual ? "gives an event" : "gives none") + (expected && actual ? " that differs" : "");
}

// Wraps inner in depth copies of open and close, so nested(2, "[", "", "]") is "[[]]". The
// surrounding object adds one more level.
QByteArray nested(int depth, const QByteArray &open, const QByteArray &inner,
                  const QByteArray &close)
{
    return open.repeated(depth) + inner + close.repeated(depth);
}

} // namespace

class TestAnalysisHelperEvents : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void decodesOneLine_data();
    void decodesOneLine();
    void cutsLinesWhereverTheTextIsSplit();
    void linesNoHelperWritesAreDropped_data();
    void linesNoHelperWritesAreDropped();
    void finishDecodesOnlyANonBlankRest_data();
    void finishDecodesOnlyANonBlankRest();
    void progressMessageFollowsTheStage_data();
    void progressMessageFollowsTheStage();
    void payloadsCompareEveryField();
    void agreesWithTheTreeDecodeOnHostileLines_data();
    void agreesWithTheTreeDecodeOnHostileLines();
    void agreesWithTheTreeDecodeOnDamagedLines();
};

void TestAnalysisHelperEvents::decodesOneLine_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<OptionalEvent>("expected");
    const OptionalEvent none;
    // Shared keys that match batch(), so inventory rows only add the fields under test.
    const QByteArray inventoryKeys =
        R"("type":"inventory","sourceRoot":"/shoot","statePath":"/shoot/.tessaro/review-state.json","current":2,"total":10)";

    QTest::newRow("progress without counts")
        << QByteArray(R"({"type":"progress","stage":"scan","message":"Scanning"})")
        << OptionalEvent(AnalysisHelperProgress{"scan", "Scanning", {}, {}});
    // The unknown eta key is ignored, and whole counts are kept.
    QTest::newRow("progress with counts and unknown keys")
        << QByteArray(
               R"({"type":"progress","stage":"embed","message":"m","current":3,"total":9,"eta":1.5})")
        << OptionalEvent(AnalysisHelperProgress{"embed", "m", 3, 9});
    QTest::newRow("progress without message")
        << QByteArray(R"({"type":"progress","stage":"scan"})") << none;
    // A fractional count rejects the whole line, not just the field.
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
    // A carriage return before the newline does not stop the line from decoding.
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
        << OptionalEvent(batch({photo("/shoot/a.jpg")},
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

    // With a repeated key only the last value is used, so the earlier string "x" does not reject
    // the line.
    QTest::newRow("a repeated key, the last one counts")
        << QByteArray(
               R"({"type":"progress","stage":"scan","message":"m","current":"x","current":4})")
        << OptionalEvent(AnalysisHelperProgress{"scan", "m", 4, {}});
    // A raw tab inside a string is accepted, and an escaped NUL is kept as a character in the
    // message.
    QTest::newRow("raw tab and escaped NUL kept in the message")
        << QByteArray("{\"type\":\"error\",\"message\":\"a\tb\\u0000\"}")
        << OptionalEvent(AnalysisHelperErrorEvent{QStringLiteral("a\tb") + QChar(0), {}, {}});
    // 1023 brackets inside the outer object make 1024 levels, which is accepted even in a key
    // nobody reads; one more level rejects the line.
    QTest::newRow("1024 levels of nesting in an unknown key")
        << QByteArray(R"({"type":"error","x":)" + QByteArray(1023, '[') + QByteArray(1023, ']') +
                      "}")
        << OptionalEvent(AnalysisHelperErrorEvent{"Unknown helper error", {}, {}});
    QTest::newRow("1025 levels of nesting in an unknown key")
        << QByteArray(R"({"type":"error","x":)" + QByteArray(1024, '[') + QByteArray(1024, ']') +
                      "}")
        << none;
    // A number too large for a double rejects the line even when the key is unused.
    QTest::newRow("a number beyond a double in an unknown key")
        << QByteArray(R"({"type":"error","x":1e400})") << none;
}

void TestAnalysisHelperEvents::decodesOneLine()
{
    QFETCH(QByteArray, line);
    QFETCH(OptionalEvent, expected);
    AnalysisHelperEventParser parser;
    // The newline completes the line, so append returns its event at once. parsedEvents must hold
    // exactly what append returned, and finish has nothing left to decode.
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

    // The first 30 characters have no newline, so nothing is decoded yet.
    QCOMPARE(parser.append(first.left(10)).size(), 0);
    QCOMPARE(parser.append(first.mid(10, 20)).size(), 0);
    // This piece completes the first line. The blank line and "noise" yield nothing, the second
    // line decodes, and the partial error object stays buffered.
    const QList<AnalysisHelperEvent> completed =
        parser.append(first.mid(30) + "\n\nnoise\n" + second + "\n" + R"({"type":"err)");
    QCOMPARE(completed.size(), 2);
    QCOMPARE(completed[0].kind(), AnalysisHelperEvent::Kind::progress);
    QCOMPARE(completed[1].kind(), AnalysisHelperEvent::Kind::result);
    // Still no newline, so the rejoined error line waits for finish.
    QCOMPARE(parser.append(R"(or"})").size(), 0);

    const OptionalEvent last = parser.finish();
    QVERIFY(last && last->error());
    const QList<AnalysisHelperEvent> all = parser.parsedEvents();
    QCOMPARE(all.size(), 3);
    QVERIFY(all[2] == *last);
    // A second finish gives nothing because the first one consumed the buffer.
    QVERIFY(!parser.finish());
}

void TestAnalysisHelperEvents::linesNoHelperWritesAreDropped_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<qsizetype>("piece"); // the size of the pieces it comes in
    // A message of maximumLineBytes characters plus its framing exceeds the limit.
    const QByteArray longMessage = R"({"type":"progress","stage":"scan","message":")" +
                                   QByteArray(AnalysisHelperEventParser::maximumLineBytes, 'm') +
                                   R"("})";
    // A piece larger than the text sends it in one call; 65536 spreads the long line across many
    // calls.
    QTest::newRow("longer than any event, at once") << longMessage << longMessage.size() + 1;
    QTest::newRow("longer than any event, in pieces") << longMessage << qsizetype(65536);
    // Short enough, yet listing more photos than any session holds.
    QTest::newRow("a list longer than any session's")
        << R"({"type":"inventory","sourceRoot":"/s","statePath":"/s/r.json","current":1,)"
           R"("total":1,"isComplete":true,"photos":[)" +
               QByteArray("{},").repeated(AnalysisDecoding::maximumEntries) + "{}]}"
        << qsizetype(1'000'000'000);
    QTest::newRow("a photo path longer than the system allows")
        << R"({"type":"inventory","sourceRoot":"/s","statePath":"/s/r.json","current":1,)"
           R"("total":1,"isComplete":true,"photos":[{"path":"/p/)" +
               QByteArray(PATH_MAX, 'p') + R"(.jpg","filename":"a.jpg"}]})"
        << qsizetype(1'000'000'000);
}

// Each row feeds the oversized line and then a valid result line.
void TestAnalysisHelperEvents::linesNoHelperWritesAreDropped()
{
    QFETCH(QByteArray, line);
    QFETCH(qsizetype, piece);
    AnalysisHelperEventParser parser;
    const QByteArray text =
        line + "\n" + R"({"type":"result","analysisPath":"/o/analysis.json"})" + "\n";
    QList<AnalysisHelperEvent> events;
    // The slice length is the lesser of the piece size and what remains. For example, 100 bytes of
    // text with 65536 pieces give a single 100-byte slice.
    for (qsizetype at = 0; at < text.size(); at += piece)
        events +=
            parser.appendUtf8(QByteArrayView(text).sliced(at, std::min(piece, text.size() - at)));
    // The line goes, and the line after it is read as ever.
    QCOMPARE(events.size(), 1);
    QVERIFY(events[0].result());
}

// finish decodes the rest only when it holds more than whitespace. Spaces around a JSON object are
// allowed, and plain text gives nothing.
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

// Known stages map to fixed text whatever the message says. "done" gives the RAW text only for its
// exact message without a full stop. Unknown stages, including "Scan" in capitals, fall back on
// words in the message. With nothing to match, the result is the final fallback.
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
    // The extra parentheses keep the commas in the braced initializer from splitting the macro's
    // arguments.
    QCOMPARE((AnalysisHelperProgress{stage, message, 1, 2}.localizedMessage()), expected);
}

void TestAnalysisHelperEvents::payloadsCompareEveryField()
{
    // Equality must notice an optional count that is set on one side only.
    QVERIFY((AnalysisHelperProgress{"scan", "m", {}, 5} !=
             AnalysisHelperProgress{"scan", "m", {}, {}}));
    AnalysisHelperInventoryBatch complete = batch();
    complete.isComplete = true;
    QVERIFY(complete != batch());
    // Events holding different payload kinds never compare equal.
    QVERIFY(AnalysisHelperEvent(batch()) != AnalysisHelperEvent(AnalysisHelperProgress{}));
}

// Each row only demands that both decoders agree, whatever the outcome. The groups cover malformed
// syntax, wrong types, numeric edges, duplicate keys, nesting depth, bad UTF-8, NUL and control
// bytes, escapes, byte order marks and odd whitespace, and very large inputs.
void TestAnalysisHelperEvents::agreesWithTheTreeDecodeOnHostileLines_data()
{
    QTest::addColumn<QByteArray>("line");
    const QByteArray error = R"({"type":"error","message":")";
    const QByteArray inventory =
        R"({"type":"inventory","sourceRoot":"/s","statePath":"/s/r.json","isComplete":true,)";
    const QByteArray photo = R"({"path":"/s/a.jpg","filename":"a.jpg")";
    // Keeps each row to one line.
    auto row = [](const char *name, const QByteArray &line) {
        QTest::newRow(name) << line;
    };

    row("unterminated object", R"({"type":"error")");
    row("trailing comma", R"({"type":"error",})");
    row("missing colon", R"({"type" "error"})");
    row("extra closing brace", R"({"type":"error"}})");
    row("single quotes", R"({"type":'error'})");
    row("bare key", R"({type:"error"})");
    row("text after the object", R"({"type":"error"} x)");
    row("top-level string", R"("error")");
    row("top-level number", "5");
    row("top-level null", "null");
    row("leading zero", R"({"type":"error","x":01})");
    row("capitalised literal", R"({"type":"error","x":True})");
    row("NaN", R"({"type":"error","x":NaN})");

    row("type is null", R"({"type":null})");
    row("type is an object", R"({"type":{}})");
    row("stage is a number", R"({"type":"progress","stage":1,"message":"m"})");
    row("current is true", R"({"type":"progress","stage":"s","message":"m","current":true})");
    row("total is null", R"({"type":"progress","stage":"s","message":"m","total":null})");
    row("total is 2.0", R"({"type":"progress","stage":"s","message":"m","total":2.0})");
    row("total is 1e2", R"({"type":"progress","stage":"s","message":"m","total":1e2})");
    row("isComplete is 1", inventory + R"("current":1,"total":1,"isComplete":1})");
    row("photos holds null", inventory + R"("current":1,"total":1,"photos":[null]})");
    row("photo without filename", inventory + R"("current":1,"total":1,"photos":[{"path":"/a"}]})");
    row("photo with quality and decision",
        inventory + R"("current":1,"total":1,"photos":[)" + photo +
            R"(,"quality":{"overall":0.5},"decision":{"rating":3,"picked":true}}]})");
    row("samples is a string", inventory + R"("current":1,"total":1,"rawPreviewSamples":"x"})");
    row("statePath is a number on an error line", R"({"type":"error","statePath":5})");

    // These counts sit on either side of the qint64 limits, where integer storage and double
    // storage meet in readInteger.
    row("largest count",
        R"({"type":"progress","stage":"s","message":"m","current":9223372036854775807})");
    row("count one past the largest",
        R"({"type":"progress","stage":"s","message":"m","current":9223372036854775808})");
    row("smallest count",
        R"({"type":"progress","stage":"s","message":"m","current":-9223372036854775808})");
    row("count one below the smallest",
        R"({"type":"progress","stage":"s","message":"m","current":-9223372036854775809})");
    row("count 1e19", R"({"type":"progress","stage":"s","message":"m","total":1e19})");
    row("count 1e400", R"({"type":"progress","stage":"s","message":"m","total":1e400})");
    row("1e400 in an unknown key", R"({"type":"error","x":1e400})");
    row("1e-400 in an unknown key", R"({"type":"error","x":1e-400})");
    row("2e-324 in an unknown key", R"({"type":"error","x":2e-324})");
    row("smallest subnormal in an unknown key", R"({"type":"error","x":5e-324})");
    row("310 digits in an unknown key", R"({"type":"error","x":)" + QByteArray(310, '9') + "}");
    row("0e99999999999",
        R"({"type":"progress","stage":"s","message":"m","current":0e99999999999})");
    row("count -0", R"({"type":"progress","stage":"s","message":"m","current":-0})");
    row("count written 2.", R"({"type":"progress","stage":"s","message":"m","current":2.})");
    row("count written .0", R"({"type":"progress","stage":"s","message":"m","current":.0})");
    row("count written -.5", R"({"type":"progress","stage":"s","message":"m","current":-.5})");
    row("count written 1.e1", R"({"type":"progress","stage":"s","message":"m","current":1.e1})");
    row("lone point", R"({"type":"error","x":.})");
    row("exponent without digits", R"({"type":"error","x":1e+})");
    row("photo modified at 1e308",
        inventory + R"("current":1,"total":1,"photos":[)" + photo + R"(,"modifiedAt":1e308}]})");
    row("photo modified at 1e-400",
        inventory + R"("current":1,"total":1,"photos":[)" + photo + R"(,"modifiedAt":1e-400}]})");

    // Duplicates check that both decoders keep the last value, even when the earlier value has a
    // bad type.
    row("type twice", R"({"type":"error","type":"progress","stage":"s","message":"m"})");
    row("count twice, the first a string",
        R"({"type":"progress","stage":"s","message":"m","current":"x","current":4})");
    row("count twice, the last a string",
        R"({"type":"progress","stage":"s","message":"m","current":4,"current":"x"})");
    row("photos twice, the first bad",
        inventory + R"("current":1,"total":1,"photos":[1],"photos":[)" + photo + "}]}");
    row("message null after a value", R"({"type":"error","message":"m","message":null})");
    row("duplicate key inside a photo",
        inventory + R"("current":1,"total":1,"photos":[)" + photo + R"(,"width":"w","width":3}]})");

    // Depth counts include the outer object: 1022 brackets give 1023 levels and 1024 brackets give
    // 1025.
    row("1023 levels in an unknown key",
        R"({"type":"error","x":)" + nested(1022, "[", "", "]") + "}");
    row("1024 levels in an unknown key",
        R"({"type":"error","x":)" + nested(1023, "[", "", "]") + "}");
    row("1025 levels in an unknown key",
        R"({"type":"error","x":)" + nested(1024, "[", "", "]") + "}");
    row("1024 levels of objects",
        R"({"type":"error","x":)" + nested(1023, R"({"a":)", "1", "}") + "}");
    // The inventory object, the photos array and the photo object make three levels, so 1021
    // brackets reach 1024 and 1022 go one past.
    row("deep nesting inside a photo", inventory + R"("current":1,"total":1,"photos":[)" + photo +
                                           R"(,"x":)" + nested(1021, "[", "", "]") + "}]}");
    row("too deep inside a photo", inventory + R"("current":1,"total":1,"photos":[)" + photo +
                                       R"(,"x":)" + nested(1022, "[", "", "]") + "}]}");

    row("overlong UTF-8", error + "\xC0\xAF\"}");
    row("UTF-8 surrogate", error + "\xED\xA0\x80\"}");
    row("UTF-8 above U+10FFFF", error + "\xF4\x90\x80\x80\"}");
    row("truncated UTF-8", error + "\xE2\x82\"}");
    row("lone continuation byte", error + "\x80\"}");
    row("byte F5", error + "\xF5\x80\x80\x80\"}");
    row("byte FF outside a string", "{\"type\":\"error\"\xFF}");
    row("invalid UTF-8 in a key", "{\"type\":\"error\",\"\xC3\":1}");
    row("noncharacter", error + "\xEF\xBF\xBE\"}");
    row("four-byte character", error + "\xF0\x9F\x98\x80 caf\xC3\xA9\"}");

    row("NUL inside a string", error + QByteArray("a\0b\"}", 5));
    row("escaped NUL", error + R"(a\u0000b"})");
    row("NUL between members", QByteArray("{\"type\":\"error\",\0\"message\":\"m\"}", 31));
    row("NUL after the object", QByteArray("{\"type\":\"error\"}\0", 17));
    row("NUL before the object", QByteArray("\0{\"type\":\"error\"}", 17));
    row("tab inside a string", error + "a\tb\"}");
    row("control character 1F inside a string", error + "a\x1f\"}");
    row("DEL inside a string", error + "a\x7f\"}");

    row("unpaired high surrogate", error + R"(\ud800"})");
    row("unpaired low surrogate", error + R"(\udc00x"})");
    row("surrogates in the wrong order", error + R"(\udc00\ud800"})");
    row("surrogate pair", error + R"(\ud83d\ude00"})");
    row("unknown escape", error + R"(\a\'\x41"})");
    row("escaped byte FF", error + "\\\xFF\"}");
    row("escaped lead byte", error + "\\\xC3\xA9\"}");
    row("escaped control character", error + "\\\x01\"}");
    row("bad hex digit", error + R"(\u12G4"})");
    row("short escape at the end", error + R"(\u41"})");
    row("escape in a key", R"({"t\u0079pe":"error","m\essage":"m"})");
    row("escaped quote in a key", R"({"ty\"pe":"error"})");

    row("byte order mark", "\xEF\xBB\xBF{\"type\":\"error\"}");
    row("space before a byte order mark", " \xEF\xBB\xBF{\"type\":\"error\"}");
    row("byte order mark inside", "{\xEF\xBB\xBF\"type\":\"error\"}");
    row("vertical tab as space", "{\"type\":\v\"error\"}");
    row("form feed as space", "{\"type\":\f\"error\"}");
    row("carriage returns as space", "{\r\"type\"\r:\r\"error\"\r}\r");
    row("empty key", R"({"":1,"type":"error"})");

    // These rows go straight to the static parseLine rather than through append, so the stream's
    // line limit does not apply here.
    row("one-megabyte message", error + QByteArray(1 << 20, 'm') + "\"}");
    row("one-megabyte unknown value",
        R"({"type":"error","x":")" + QByteArray(1 << 20, 'x') + "\"}");
    row("one-megabyte key", "{\"" + QByteArray(1 << 20, 'k') + R"(":1,"type":"error"})");
    row("unterminated one-megabyte string", error + QByteArray(1 << 20, 'm'));
    // 5000 repeated photos plus a final one make 5001 entries.
    row("thousands of photos", inventory + R"("current":1,"total":1,"photos":[)" +
                                   QByteArray(photo + "},").repeated(5000) + photo + "}]}");
}

void TestAnalysisHelperEvents::agreesWithTheTreeDecodeOnHostileLines()
{
    QFETCH(QByteArray, line);
    // On failure the message shows the line and what each decoder produced.
    const QByteArray problem = disagreement(line);
    QVERIFY2(problem.isEmpty(), problem.constData());
}

// Lines of every event type, damaged at random places with bytes that matter
// to a JSON reader: the two decoders must keep agreeing.
void TestAnalysisHelperEvents::agreesWithTheTreeDecodeOnDamagedLines()
{
    // One seed line for each event type, with escapes, non-ASCII text, nulls, fractions, unknown
    // keys and nested values for the edits to damage.
    const QList<QByteArray> lines = {
        R"({"type":"progress","stage":"embed","message":"Embedding caf\u00e9 \"x\"","current":12,"total":1.5e2})",
        R"({"type":"inventory","sourceRoot":"/s","statePath":"/s/r.json","current":2,"total":-7,"isComplete":false,)"
        R"("photos":[{"path":"/s/a.jpg","filename":"a.jpg","fileSize":81,"modifiedAt":1.25e9,"width":6000,)"
        R"("height":4000,"captureTime":"2024-06-10T12:00:00","quality":{"score":0.5,"sharpness":0.25},)"
        R"("decision":{"rating":4,"pick":true}},{"path":"/s/b.NEF","name":"b.NEF","takenAt":null}],)"
        R"("rawPreviewSamples":[{"path":"/s/b.NEF","extension":"nef","reason":"preview"}],"extra":[true,null,{}]})",
        R"({"type":"result","analysisPath":"/o/analysis.json","statePath":null,"reportPath":"/o/r.html"})",
        "{\"type\":\"error\",\"message\":\"\xE2\x82\xAC \xF0\x9F\x98\x80 "
        "\\ud83d\\ude00\",\"kind\":\"no_analyzable_images\","
        "\"diagnosticsPath\":\"/o/d.json\"}",
    };
    static const char alphabet[] = "\"\\{}[],:.-+eE0159untrfl /\x00\x01\x1f\x7f\x80\xA9\xBF\xC3\xE2"
                                   "\xED\xA0\xF0\xF4\x90\xFF\t\r";
    // Subtracting one drops only the terminator the literal adds; bytes written inside the literal
    // stay in the table.
    const int alphabetSize = int(sizeof(alphabet)) - 1;
    // A fixed seed makes every run apply the same edits, so a failing line can be reproduced.
    QRandomGenerator random(20240610);
    for (int round = 0; round < 40000; ++round) {
        QByteArray line = lines[random.bounded(int(lines.size()))];
        const int edits = 1 + random.bounded(3);
        // The loop stops on an empty line because bounded() needs a positive size.
        for (int e = 0; e < edits && !line.isEmpty(); ++e) {
            const int at = random.bounded(int(line.size()));
            const char byte = alphabet[random.bounded(alphabetSize)];
            // Five kinds of edit: replace a byte, insert one, remove 1 to 4 bytes (clamped at the
            // end), copy a slice of up to 11 bytes from elsewhere, or truncate.
            switch (random.bounded(5)) {
            case 0:
                line[at] = byte;
                break;
            case 1:
                line.insert(at, byte);
                break;
            case 2:
                line.remove(at, 1 + random.bounded(4));
                break;
            case 3:
                // bounded(12) can return 0, which makes this insert a no-op.
                line.insert(at, line.mid(random.bounded(int(line.size())), random.bounded(12)));
                break;
            default:
                line.truncate(at);
                break;
            }
        }
        const QByteArray problem = disagreement(line);
        QVERIFY2(problem.isEmpty(), problem.constData());
    }
}

// Runs the tests without a GUI application; the moc include is needed for the Q_OBJECT class
// declared in this file.
QTEST_GUILESS_MAIN(TestAnalysisHelperEvents)
#include "tst_analysishelperevents.moc"
