/*
 * Tests decoding of analysis JSON into AnalysisDocument, groups, photos, summaries and scan
 * diagnostics, and tests the value operations on those models. Helpers in the anonymous namespace
 * turn optionals, render sources, photo fields and decoding errors into short strings, so each
 * data row compares one QString with its expected text. photoFields sends every photo row through
 * three decoding entry points and adds each caller's path prefix to relative error paths.
 * documentFields decodes whole documents and prints the summary, the diagnostics or the groups as
 * joined counts. The other slots check the copying operations, renderPath, displayName,
 * pickedCount and identity.
 */
#include "analysis/AnalysisModels.h"
#include "support/ReviewBuilders.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

// An absent value prints as "none", so absent and present values never compare equal as text; a
// fileSize of 2048 prints as "2048".
QString text(const std::optional<qint64> &value)
{
    return value ? QString::number(*value) : QStringLiteral("none");
}

QString text(const std::optional<double> &value)
{
    // Uses 17 significant digits so a double prints exactly as stored. That is why 0.9 shows as
    // "0.90000000000000002" and 0.8 as "0.80000000000000004" in the expectations, while 0.5 and
    // -0.25 stay short.
    return value ? QString::number(*value, 'g', 17) : QStringLiteral("none");
}

QString text(const std::optional<QString> &value)
{
    return value ? *value : QStringLiteral("none");
}

// Prints the pick, reject and markedDelete flags as words inside the slash-joined decision text.
QString text(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString text(const PhotoRenderSource &source)
{
    // A derivative includes its path after a colon, so two derivatives with different paths give
    // different text. The unavailable case breaks out to the final return, so any kind the switch
    // does not name also reads "unavailable".
    switch (source.kind()) {
    case PhotoRenderSource::Kind::derivative:
        return QStringLiteral("derivative:") + source.derivativePath();
    case PhotoRenderSource::Kind::original:
        return QStringLiteral("original");
    case PhotoRenderSource::Kind::unavailable:
        break;
    }
    return QStringLiteral("unavailable");
}

// "kind path key | description", the parts a caller can rely on.
QString text(const ErrorPtr &error)
{
    // Any other error type becomes a fixed text, so the comparison fails with a readable value
    // instead of dereferencing a null pointer.
    const auto *decoding = errorAs<AnalysisDecodingError>(error);
    if (!decoding)
        return QStringLiteral("not a decoding error");
    // The table is indexed by the kind's integer value, so its names must stay in the same order
    // as the AnalysisDecodingError::Kind enumerators.
    static const char *kinds[] = {"keyNotFound", "valueNotFound", "typeMismatch", "dataCorrupted"};
    QString result = QString::fromLatin1(kinds[int(decoding->kind())]);
    // JSON syntax failures compare as the bare word "dataCorrupted", with no path or key.
    if (decoding->kind() == AnalysisDecodingError::Kind::dataCorrupted)
        return result;
    // The path comes first and the key follows after one more space. An empty path therefore gives
    // two spaces, as in "keyNotFound  path", and a root array with an empty path and key gives
    // "typeMismatch " with one trailing space.
    result += QLatin1Char(' ') + decoding->codingPathText();
    if (!decoding->key().isEmpty())
        result += QLatin1Char(' ') + decoding->key();
    // Only keyNotFound adds the description after " | ", so the other kinds compare without
    // depending on message wording.
    if (decoding->kind() == AnalysisDecodingError::Kind::keyNotFound)
        result += QStringLiteral(" | ") + decoding->debugDescription();
    return result;
}

// Flattens one field of a photo to text. A field name the function does not know returns "unknown
// field", so a misspelled table row fails visibly. Quality prints as score/sharpness/exposure and
// decision prints as rating/pick/reject/markedDelete, for example "5/true/false/false".
QString probePhoto(const AnalysisPhoto &photo, const QString &field)
{
    const std::optional<ReviewDecision> &decision = photo.decision;
    const std::optional<PhotoQuality> &quality = photo.quality;
    if (field == QLatin1String("filename"))
        return photo.filename;
    if (field == QLatin1String("fileSize"))
        return text(photo.fileSize);
    if (field == QLatin1String("modifiedAt"))
        return text(photo.modifiedAt);
    if (field == QLatin1String("size"))
        return text(photo.width) + QLatin1Char('x') + text(photo.height);
    if (field == QLatin1String("captureTime"))
        return text(photo.captureTime);
    if (field == QLatin1String("quality"))
        return quality ? text(std::optional<double>(quality->score)) + QLatin1Char('/') +
                             text(quality->sharpness) + QLatin1Char('/') + text(quality->exposure)
                       : QStringLiteral("none");
    if (field == QLatin1String("decision"))
        return decision ? text(decision->rating) + QLatin1Char('/') + text(decision->pick) +
                              QLatin1Char('/') + text(decision->reject) + QLatin1Char('/') +
                              text(decision->markedDelete)
                        : QStringLiteral("none");
    if (field == QLatin1String("render"))
        return text(photo.renderSource);
    return QStringLiteral("unknown field");
}

QByteArray documentWithUngrouped(const QByteArray &photos)
{
    // Builds a minimal valid document whose summary claims one ungrouped photo. The photo bytes
    // are pasted in verbatim, so a caller can pass several comma-separated objects.
    return R"({"summary":{"total_photos":1,"grouped_count":0,"ungrouped_count":1},"groups":[],)"
           R"("ungrouped":[)" +
           photos + "]}";
}

QByteArray documentWithSummary(const QByteArray &summary, const QByteArray &more = {})
{
    // The extra bytes are inserted after the ungrouped list, so they must begin with a comma, for
    // example ",\"scanDiagnostics\":null".
    return R"({"summary":)" + summary + R"(,"groups":[],"ungrouped":[])" + more + "}";
}

// The counts need not match the arrays: documents built with this summary have empty groups and
// still decode, so the decoder does not cross-check counts against the lists.
const QByteArray validSummary = R"({"total_photos":2,"grouped_count":1,"ungrouped_count":1})";

} // namespace

// Lets QTest::addColumn and QFETCH carry PhotoRenderSource values in the renderPath table.
Q_DECLARE_METATYPE(PhotoRenderSource)

class TestAnalysisModels : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void decodesWholeDocument();
    // Each _data slot builds the row table, and QtTest runs the matching slot once for every row.
    void photoFields_data();
    void photoFields();
    void documentFields_data();
    void documentFields();
    void skippedSampleLists_data();
    void skippedSampleLists();
    void reviewDecisionFromTree();
    void deepNestingIsAnErrorNotACrash();
    void errorDescriptionNamesThePath();
    void applyingReviewDecisions();
    void applyingRenderSources();
    void renderPath_data();
    void renderPath();
    void displayName_data();
    void displayName();
    void pickedCount();
    void identityAndEquality();
};

void TestAnalysisModels::decodesWholeDocument()
{
    // Exercises several aliases together. "name" stands in for filename, "averageSimilarity" fills
    // confidence and "capture_time" fills captureTime, and an unknown key holding nested values is
    // ignored.
    const QByteArray json = R"({
        "schemaVersion": 3, "sourceRoot": "/shoot", "reviewStatePath": "/out/review-state.json",
        "summary": {"total_photos": 4, "grouped_count": 3, "ungrouped_count": 1,
                    "picked_count": 1, "rated_count": 2},
        "scanDiagnostics": {"supportedCount": 4, "skippedRawCount": 2, "skippedCorruptCount": 1,
            "rawPreviewSamples": [{"path": "/shoot/r.nef", "extension": "nef", "reason": "preview"}]},
        "groups": [
            {"id": "group_2", "representative_filename": "b.jpg", "averageSimilarity": 0.75,
             "photos": [
                {"path": "/shoot/b.jpg", "filename": "b.jpg", "fileSize": 2048,
                 "modifiedAt": 1700000000.25, "width": 6000, "height": 4000,
                 "capture_time": "2024:05:01 10:00:00",
                 "quality": {"score": 0.9, "sharpness": 0.5, "exposure": -0.25},
                 "decision": {"rating": 5, "picked": true}},
                {"path": "/shoot/a.DNG", "name": "a.DNG"},
                {"path": "/shoot/README", "filename": "README", "decision": {}}]},
            {"id": "group_1", "photos": []}],
        "ungrouped": [{"path": "/shoot/c.heic", "filename": "c.heic", "unknown": [1, {"x": null}]}]
    })";
    const Result<AnalysisDocument> result = AnalysisDecoding::decodeDocument(json);
    // On failure, the decoding error text is printed as the failure message.
    QVERIFY2(result.ok(), qPrintable(text(result.error())));
    const AnalysisDocument &document = result.value();
    QCOMPARE(document.sourceRoot, std::optional<QString>(QStringLiteral("/shoot")));
    QCOMPARE(document.reviewStatePath,
             std::optional<QString>(QStringLiteral("/out/review-state.json")));
    // The WorkspaceSummary order is total, grouped, ungrouped, picked, rated.
    QCOMPARE(document.summary, (WorkspaceSummary{4, 3, 1, 1, 2}));

    QVERIFY(document.scanDiagnostics);
    const ScanDiagnostics &diagnostics = *document.scanDiagnostics;
    QCOMPARE(diagnostics.supportedCount, 4);
    QCOMPARE(diagnostics.skippedTotalCount, 3); // absent: the sum of the parts
    QCOMPARE(diagnostics.rawPreviewSamples,
             QList<SkippedImageSample>({{"/shoot/r.nef", "nef", "preview"}}));
    // An absent skippedSamples list decodes as empty, not as an error.
    QVERIFY(diagnostics.skippedSamples.isEmpty());

    QCOMPARE(document.groups.size(), 2);
    const AnalysisGroup &group = document.groups.at(0);
    // Groups keep file order: group_2 stays ahead of group_1.
    QCOMPARE(group.id, QStringLiteral("group_2"));
    QCOMPARE(group.representativeFilename, std::optional<QString>(QStringLiteral("b.jpg")));
    QCOMPARE(group.confidence, std::optional<double>(0.75));
    QCOMPARE(group.photos.size(), 3);
    const AnalysisPhoto &first = group.photos.at(0);
    QCOMPARE(first.path, QStringLiteral("/shoot/b.jpg"));
    QCOMPARE(probePhoto(first, "fileSize"), QStringLiteral("2048"));
    QCOMPARE(first.modifiedAt, std::optional<double>(1700000000.25));
    QCOMPARE(probePhoto(first, "size"), QStringLiteral("6000x4000"));
    QCOMPARE(first.captureTime, std::optional<QString>(QStringLiteral("2024:05:01 10:00:00")));
    QCOMPARE(probePhoto(first, "quality"), QStringLiteral("0.90000000000000002/0.5/-0.25"));
    QCOMPARE(probePhoto(first, "decision"), QStringLiteral("5/true/false/false"));
    QCOMPARE(probePhoto(group.photos.at(1), "filename"), QStringLiteral("a.DNG"));
    // A path ending in the capitalised raw extension ".DNG" gets an unavailable render source,
    // while "README" has no extension and renders from the original.
    QCOMPARE(probePhoto(group.photos.at(1), "render"), QStringLiteral("unavailable"));
    QCOMPARE(probePhoto(group.photos.at(1), "decision"), QStringLiteral("none"));
    // A present but empty decision is a decision, unlike an absent one.
    QCOMPARE(probePhoto(group.photos.at(2), "decision"), QStringLiteral("none/false/false/false"));
    QCOMPARE(probePhoto(group.photos.at(2), "render"), QStringLiteral("original"));
    QCOMPARE(document.groups.at(1).id, QStringLiteral("group_1"));
    QCOMPARE(document.ungrouped.size(), 1);
    QCOMPARE(document.ungrouped.at(0).path, QStringLiteral("/shoot/c.heic"));
}

// Every row is decoded three ways: as the only ungrouped photo of a document,
// as a photo list from bytes and as a photo list from an already parsed array.
// Error paths in the table are relative to the photo.
void TestAnalysisModels::photoFields_data()
{
    // Error rows put "error" in the field column and the expected error text in the last column.
    QTest::addColumn<QByteArray>("photo");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");

    QTest::newRow("name stands in for filename")
        << QByteArray(R"({"path":"/p/a.jpg","name":"shown.jpg"})") << "filename"
        << "shown.jpg";
    QTest::newRow("filename wins over name")
        << QByteArray(R"({"path":"p","name":"n","filename":"f"})") << "filename"
        << "f";
    QTest::newRow("null filename passes to name")
        << QByteArray(R"({"path":"p","filename":null,"name":"n"})") << "filename"
        << "n";
    // With neither filename nor name present, the error names the primary key, filename. The two
    // spaces mark an empty path that photoFields fills with its prefix.
    QTest::newRow("no filename key at all") << QByteArray(R"({"path":"p","fileSize":1})") << "error"
                                            << "keyNotFound  filename | Missing string field";
    QTest::newRow("filename of wrong type does not fall through")
        << QByteArray(R"({"path":"p","filename":7,"name":"n"})") << "error"
        << "typeMismatch filename";
    // The missing-key description comes from the decoder and quotes the key it looked for.
    QTest::newRow("missing path") << QByteArray(R"({"filename":"f"})") << "error"
                                  << "keyNotFound  path | No value associated with key \"path\".";
    QTest::newRow("null path") << QByteArray(R"({"path":null,"filename":"f"})") << "error"
                               << "valueNotFound path";
    // Fields are judged in table order, not in the order the file lists them.
    QTest::newRow("path error before an earlier-written bad quality")
        << QByteArray(R"({"quality":{},"filename":"f"})") << "error"
        << "keyNotFound  path | No value associated with key \"path\".";

    // The aliases are tried as captureTime, then capture_time, then takenAt, and the first
    // non-null value wins.
    QTest::newRow("captureTime first")
        << QByteArray(R"({"path":"p","filename":"f","takenAt":"t","capture_time":"c",)"
                      R"("captureTime":"ct"})")
        << "captureTime"
        << "ct";
    QTest::newRow("capture_time when captureTime is null")
        << QByteArray(R"({"path":"p","filename":"f","captureTime":null,"capture_time":"c",)"
                      R"("takenAt":"t"})")
        << "captureTime"
        << "c";
    QTest::newRow("takenAt only when both others are absent or null")
        << QByteArray(R"({"path":"p","filename":"f","capture_time":null,"takenAt":"t"})")
        << "captureTime"
        << "t";
    QTest::newRow("no capture time")
        << QByteArray(R"({"path":"p","filename":"f"})") << "captureTime"
        << "none";
    QTest::newRow("capture time of wrong type stops the aliases")
        << QByteArray(R"({"path":"p","filename":"f","captureTime":1,"takenAt":"t"})") << "error"
        << "typeMismatch captureTime";
    QTest::newRow("a later alias of wrong type is never tried")
        << QByteArray(R"({"path":"p","filename":"f","captureTime":"ct","takenAt":5})")
        << "captureTime"
        << "ct";

    QTest::newRow("integral real is an integer")
        << QByteArray(R"({"path":"p","filename":"f","width":6000.0,"height":4e3})") << "size"
        << "6000x4000";
    QTest::newRow("fractional integer")
        << QByteArray(R"({"path":"p","filename":"f","width":2.5})") << "error"
        << "typeMismatch width";
    QTest::newRow("largest 64-bit integer")
        << QByteArray(R"({"path":"p","filename":"f","fileSize":9223372036854775807})") << "fileSize"
        << "9223372036854775807";
    QTest::newRow("integer beyond 64 bits")
        << QByteArray(R"({"path":"p","filename":"f","fileSize":9223372036854775808})") << "error"
        << "typeMismatch fileSize";
    QTest::newRow("optional of wrong type is no default")
        << QByteArray(R"({"path":"p","filename":"f","fileSize":"12"})") << "error"
        << "typeMismatch fileSize";
    // modifiedAt is a double, and an integer literal fills it.
    QTest::newRow("modifiedAt takes integers")
        << QByteArray(R"({"path":"p","filename":"f","modifiedAt":1700000000})") << "modifiedAt"
        << "1700000000";

    QTest::newRow("quality from overall")
        << QByteArray(R"({"path":"p","filename":"f","quality":{"overall":0.8}})") << "quality"
        << "0.80000000000000004/none/none";
    QTest::newRow("score wins over overall")
        << QByteArray(R"({"path":"p","filename":"f","quality":{"overall":0.8,"score":0.5}})")
        << "quality"
        << "0.5/none/none";
    QTest::newRow("empty quality")
        << QByteArray(R"({"path":"p","filename":"f","quality":{}})") << "error"
        << "keyNotFound quality score | Missing double field";
    QTest::newRow("null quality") << QByteArray(R"({"path":"p","filename":"f","quality":null})")
                                  << "quality"
                                  << "none";
    QTest::newRow("quality that is not an object")
        << QByteArray(R"({"path":"p","filename":"f","quality":[]})") << "error"
        << "typeMismatch quality";

    QTest::newRow("pick null passes to picked")
        << QByteArray(R"({"path":"p","filename":"f","decision":{"pick":null,"picked":true}})")
        << "decision"
        << "none/true/false/false";
    QTest::newRow("pick as a number")
        << QByteArray(R"({"path":"p","filename":"f","decision":{"pick":1,"picked":true}})")
        << "error"
        << "typeMismatch decision.pick";
    QTest::newRow("flag aliases")
        << QByteArray(R"({"path":"p","filename":"f","decision":{"rating":-2,"rejected":true,)"
                      R"("markedDelete":true,"delete":null,"note":""}})")
        << "decision"
        << "-2/false/true/true";
    QTest::newRow("delete wins over markedDelete")
        << QByteArray(
               R"({"path":"p","filename":"f","decision":{"delete":false,"markedDelete":true}})")
        << "decision"
        << "none/false/false/false";
    QTest::newRow("null decision is no decision")
        << QByteArray(R"({"path":"p","filename":"f","decision":null})") << "decision"
        << "none";

    QTest::newRow("raw extension in capitals")
        << QByteArray(R"({"path":"/p/IMG_1.DNG","filename":"f"})") << "render"
        << "unavailable";
    QTest::newRow("jpeg") << QByteArray(R"({"path":"/p/a.jpg","filename":"f"})") << "render"
                          << "original";
    QTest::newRow("no extension") << QByteArray(R"({"path":"/p.cr3/a","filename":"f"})") << "render"
                                  << "original";

    QTest::newRow("escapes and characters beyond ASCII")
        << QByteArray(R"({"path":"p","filename":"\u00e9t\u00e9 \ud83d\udcf7 \"q\"\\/ )"
                      "\xe5\x86\x99\"}")
        << "filename" << QString::fromUtf8("été 📷 \"q\"\\/ 写");
}

void TestAnalysisModels::photoFields()
{
    QFETCH(QByteArray, photo);
    QFETCH(QString, field);
    QFETCH(QString, expected);

    // A generic lambda serves both a Result<AnalysisDocument> and a Result of a photo list; if
    // constexpr picks ungrouped[0] for a document and element 0 for a list. An error row that
    // unexpectedly decodes returns "decoded", so the comparison shows what went wrong.
    const auto outcome = [&](const auto &result) {
        if (!result.ok())
            return text(result.error());
        if (field == QLatin1String("error"))
            return QStringLiteral("decoded");
        if constexpr (std::is_same_v<std::decay_t<decltype(result.value())>, AnalysisDocument>)
            return probePhoto(result.value().ungrouped.at(0), field);
        else
            return probePhoto(result.value().at(0), field);
    };
    // Relative expectations gain the caller's prefix; "keyNotFound  filename"
    // (two spaces) is a key missing on the photo object itself.
    const auto expect = [&](const QString &prefix) -> QString {
        if (field != QLatin1String("error"))
            return expected;
        // Splits after the kind and inserts the prefix. "keyNotFound quality score" becomes
        // "keyNotFound ungrouped[0].quality score", while "keyNotFound  filename" has a rest that
        // starts with a space, so it becomes "keyNotFound ungrouped[0] filename" with no dot.
        const qsizetype space = expected.indexOf(QLatin1Char(' '));
        const QString rest = expected.mid(space + 1);
        const QString join = rest.startsWith(QLatin1Char(' ')) ? QString() : QStringLiteral(".");
        return expected.left(space + 1) + prefix + join + rest;
    };

    QCOMPARE(outcome(AnalysisDecoding::decodeDocument(documentWithUngrouped(photo))),
             expect(QStringLiteral("ungrouped[0]")));
    // Wraps the photo in brackets so the same bytes form a one-element list.
    const QByteArray list = '[' + photo + ']';
    QCOMPARE(outcome(AnalysisDecoding::decodePhotos(list)), expect(QStringLiteral("[0]")));
    const QJsonArray tree = QJsonDocument::fromJson(list).array();
    // The size check confirms that Qt's parser accepted the row; otherwise the array overload
    // would be tested on an empty array.
    QCOMPARE(tree.size(), 1);
    QCOMPARE(outcome(AnalysisDecoding::decodePhotos(tree)), expect(QStringLiteral("[0]")));
}

void TestAnalysisModels::documentFields_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");

    // photoCount stands in for total_photos, and the camelCase grouped and ungrouped names stand
    // in for the snake_case ones. Picked and rated default to 0 when absent.
    QTest::newRow("photoCount alone")
        << documentWithSummary(R"({"photoCount":12,"grouped_count":1,"ungrouped_count":1})")
        << "summary"
        << "12/1/1/0/0";
    QTest::newRow("total_photos wins")
        << documentWithSummary(
               R"({"photoCount":12,"total_photos":5,"groupedPhotoCount":2,"ungroupedPhotoCount":3})")
        << "summary"
        << "5/2/3/0/0";
    QTest::newRow("null total passes to photoCount")
        << documentWithSummary(
               R"({"total_photos":null,"photoCount":3,"grouped_count":1,"ungrouped_count":1,)"
               R"("picked_count":2,"rated_count":4})")
        << "summary"
        << "3/1/1/2/4";
    QTest::newRow("no total key") << documentWithSummary(
                                         R"({"grouped_count":1,"ungrouped_count":1})")
                                  << "error"
                                  << "keyNotFound summary total_photos | Missing integer field";
    QTest::newRow("no grouped key")
        << documentWithSummary(R"({"total_photos":1,"ungrouped_count":1})") << "error"
        << "keyNotFound summary grouped_count | Missing integer field";
    QTest::newRow("total as a string does not fall through")
        << documentWithSummary(
               R"({"total_photos":"1","photoCount":2,"grouped_count":1,"ungrouped_count":1})")
        << "error"
        << "typeMismatch summary.total_photos";
    QTest::newRow("missing summary")
        << QByteArray(R"({"groups":[],"ungrouped":[]})") << "error"
        << "keyNotFound  summary | No value associated with key \"summary\".";
    QTest::newRow("null groups")
        << documentWithSummary(validSummary).replace(R"("groups":[])", R"("groups":null)")
        << "error"
        << "valueNotFound groups";
    QTest::newRow("missing ungrouped")
        << documentWithSummary(validSummary).replace(R"(,"ungrouped":[])", "") << "error"
        << "keyNotFound  ungrouped | No value associated with key \"ungrouped\".";
    QTest::newRow("root that is an array") << QByteArray("[]") << "error"
                                           << "typeMismatch ";

    // An absent or null scanDiagnostics means no diagnostics, while an empty object gives every
    // count as zero.
    QTest::newRow("no scan diagnostics") << documentWithSummary(validSummary) << "diagnostics"
                                         << "none";
    QTest::newRow("null scan diagnostics")
        << documentWithSummary(validSummary, R"(,"scanDiagnostics":null)") << "diagnostics"
        << "none";
    QTest::newRow("empty scan diagnostics")
        << documentWithSummary(validSummary, R"(,"scanDiagnostics":{})") << "diagnostics"
        << "0/0/0/0/0/0/0/0/0/0";
    QTest::newRow("skipped total is the sum of the parts")
        << documentWithSummary(
               validSummary, R"(,"scanDiagnostics":{"skippedRawCount":2,"skippedCorruptCount":1})")
        << "diagnostics"
        << "0/0/0/0/3/2/0/0/1/0";
    QTest::newRow("files without read permission, also counted as corrupt")
        << documentWithSummary(validSummary, R"(,"scanDiagnostics":{"skippedCorruptCount":2,)"
                                             R"("skippedNoPermissionCount":2})")
        << "diagnostics"
        << "0/0/0/0/2/0/0/0/2/0/no permission 2";
    QTest::newRow("a written skipped total is kept")
        << documentWithSummary(validSummary, R"(,"scanDiagnostics":{"skippedTotalCount":10,)"
                                             R"("skippedHeicCount":3,"skippedUnsupportedCount":1,)"
                                             R"("supportedCount":7,"convertedHeicCount":2,)"
                                             R"("convertedRawCount":5,)"
                                             R"("skippedSamples":[{"path":"x","extension":"gif",)"
                                             R"("reason":"unsupported"}]})")
        << "diagnostics"
        << "7/2/5/0/10/0/3/1/0/1";
    QTest::newRow("skipped parts beyond 64 bits")
        << documentWithSummary(validSummary,
                               R"(,"scanDiagnostics":{"skippedRawCount":9223372036854775807,)"
                               R"("skippedHeicCount":1})")
        << "error"
        << "dataCorrupted";
    QTest::newRow("sample without a reason")
        << documentWithSummary(validSummary,
                               R"(,"scanDiagnostics":{"rawPreviewSamples":[{"path":"a",)"
                               R"("extension":"nef"}]})")
        << "error"
        << "keyNotFound scanDiagnostics.rawPreviewSamples[0] reason | No value associated with "
           "key \"reason\".";

    const QByteArray groups =
        R"({"summary":)" + validSummary +
        R"(,"ungrouped":[],"groups":[{"id":"g1","photos":[{"path":"a","filename":"a"}]},)"
        R"({"id":"g2","confidence":null,"averageSimilarity":0.5,"photos":[)"
        R"({"path":"b","filename":"b"},{"path":"c","filename":"c","width":"wide"}]}]})";
    QTest::newRow("one bad photo fails the document") << groups << "error"
                                                      << "typeMismatch groups[1].photos[1].width";
    QByteArray goodGroups = groups;
    goodGroups.replace(R"("width":"wide")", R"("width":3)");
    QTest::newRow("confidence from averageSimilarity") << goodGroups << "groups"
                                                       << "g1:1:none,g2:2:0.5";
    QTest::newRow("group without photos")
        << QByteArray(R"({"summary":)" + validSummary + R"(,"ungrouped":[],"groups":[{"id":"g"}]})")
        << "error"
        << "keyNotFound groups[0] photos | No value associated with key \"photos\".";
    QTest::newRow("null group") << QByteArray(R"({"summary":)" + validSummary +
                                              R"(,"ungrouped":[],"groups":[null]})")
                                << "error"
                                << "valueNotFound groups[0]";

    // A text that is not JSON is reported as such, even after a decoding error.
    QTest::newRow("syntax error after a type error")
        << documentWithSummary(R"({"total_photos":"x"})", R"(,"x":[1,2)") << "error"
        << "dataCorrupted";
    QTest::newRow("trailing garbage") << documentWithSummary(validSummary) + " {}"
                                      << "error"
                                      << "dataCorrupted";
    QTest::newRow("empty text") << QByteArray() << "error"
                                << "dataCorrupted";
    // A leading zero, NaN, an unpaired surrogate, invalid UTF-8 and a raw tab inside a string are
    // each rejected as dataCorrupted.
    QTest::newRow("leading zero")
        << documentWithSummary(R"({"total_photos":01,"grouped_count":0,"ungrouped_count":0})")
        << "error"
        << "dataCorrupted";
    QTest::newRow("NaN") << documentWithSummary(validSummary, R"(,"x":NaN)") << "error"
                         << "dataCorrupted";
    QTest::newRow("unpaired surrogate")
        << documentWithSummary(validSummary, R"(,"sourceRoot":"\ud800")") << "error"
        << "dataCorrupted";
    QTest::newRow("invalid UTF-8")
        << documentWithSummary(validSummary, ",\"sourceRoot\":\"\xc3\x28\"") << "error"
        << "dataCorrupted";
    QTest::newRow("control character in a string")
        << documentWithSummary(validSummary, ",\"sourceRoot\":\"a\tb\"") << "error"
        << "dataCorrupted";
    QTest::newRow("huge and tiny reals in unknown keys")
        << documentWithSummary(validSummary, R"(,"x":1e-400,"y":-0.0e5)") << "summary"
        << "2/1/1/0/0";
    QTest::newRow("unrepresentable real")
        << documentWithSummary(validSummary, R"(,"x":1e400)") << "error"
        << "dataCorrupted";
}

void TestAnalysisModels::documentFields()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, field);
    QFETCH(QString, expected);

    const Result<AnalysisDocument> result = AnalysisDecoding::decodeDocument(json);
    // Error rows must fail and match the error text; every other row must decode before its field
    // is printed.
    if (field == QLatin1String("error")) {
        QVERIFY(!result.ok());
        QCOMPARE(text(result.error()), expected);
        return;
    }
    QVERIFY2(result.ok(), qPrintable(text(result.error())));
    const AnalysisDocument &document = result.value();
    QString actual;
    if (field == QLatin1String("summary")) {
        const WorkspaceSummary &s = document.summary;
        actual = QStringLiteral("%1/%2/%3/%4/%5")
                     .arg(s.totalPhotos)
                     .arg(s.groupedCount)
                     .arg(s.ungroupedCount)
                     .arg(s.pickedCount)
                     .arg(s.ratedCount);
    } else if (field == QLatin1String("diagnostics")) {
        if (!document.scanDiagnostics) {
            actual = QStringLiteral("none");
        } else {
            const ScanDiagnostics &d = *document.scanDiagnostics;
            QStringList parts;
            // Fixed print order: supported, convertedHeic, convertedRaw, raw preview sample count,
            // skippedTotal, skippedRaw, skippedHeic, skippedUnsupported, skippedCorrupt and
            // skipped sample count.
            for (qint64 n : {d.supportedCount, d.convertedHeicCount, d.convertedRawCount,
                             qint64(d.rawPreviewSamples.size()), d.skippedTotalCount,
                             d.skippedRawCount, d.skippedHeicCount, d.skippedUnsupportedCount,
                             d.skippedCorruptCount, qint64(d.skippedSamples.size())})
                parts << QString::number(n);
            // The no-permission count is appended only when it is non-zero, so rows without it end
            // after the tenth number.
            if (d.skippedNoPermissionCount != 0)
                parts << QStringLiteral("no permission %1").arg(d.skippedNoPermissionCount);
            actual = parts.join(QLatin1Char('/'));
        }
    } else if (field == QLatin1String("groups")) {
        QStringList parts;
        for (const AnalysisGroup &group : document.groups)
            parts << group.id + QLatin1Char(':') + QString::number(group.photos.size()) +
                         QLatin1Char(':') + text(group.confidence);
        actual = parts.join(QLatin1Char(','));
    }
    QCOMPARE(actual, expected);
}

void TestAnalysisModels::skippedSampleLists_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("expected");
    // A sample's id is reason|path. The unknown "n" key is ignored, and key order inside a sample
    // does not matter.
    QTest::newRow("two samples")
        << QByteArray(R"([{"path":"/a.cr3","extension":"cr3","reason":"raw_preview","n":1},)"
                      R"({"reason":"corrupt","extension":"jpg","path":"/b.jpg"}])")
        << "raw_preview|/a.cr3,corrupt|/b.jpg";
    QTest::newRow("empty") << QByteArray("[]") << "";
    QTest::newRow("extension of wrong type")
        << QByteArray(R"([{"path":"a","extension":"x","reason":"r"},)"
                      R"({"path":"b","extension":3,"reason":"r"}])")
        << "typeMismatch [1].extension";
    // An object root where a list is expected gives typeMismatch with an empty path.
    QTest::newRow("not a list") << QByteArray(R"({"path":"a"})") << "typeMismatch ";
}

void TestAnalysisModels::skippedSampleLists()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, expected);
    const auto describe = [](const Result<QList<SkippedImageSample>> &result) {
        if (!result.ok())
            return text(result.error());
        QStringList ids;
        for (const SkippedImageSample &sample : result.value())
            ids << sample.id();
        return ids.join(QLatin1Char(','));
    };
    QCOMPARE(describe(AnalysisDecoding::decodeSkippedImageSamples(json)), expected);
    const QJsonDocument tree = QJsonDocument::fromJson(json);
    // The parsed-array overload runs only when Qt parses the text as an array, so the "not a list"
    // row checks only the bytes overload.
    if (tree.isArray())
        QCOMPARE(describe(AnalysisDecoding::decodeSkippedImageSamples(tree.array())), expected);
}

void TestAnalysisModels::reviewDecisionFromTree()
{
    // A rating of 3.0 is accepted as an integer and the empty note is ignored; the result must
    // equal the support builder's value.
    const QJsonObject object =
        QJsonDocument::fromJson(R"({"rating":3.0,"picked":true,"rejected":false,"note":""})")
            .object();
    const Result<ReviewDecision> result = AnalysisDecoding::decodeReviewDecision(object);
    QVERIFY(result.ok());
    QCOMPARE(result.value(), decision(3, true));

    const QJsonObject bad = QJsonDocument::fromJson(R"({"rating":"3"})").object();
    // A string rating is a type error on the key rating, with an empty path.
    QCOMPARE(text(AnalysisDecoding::decodeReviewDecision(bad).error()),
             QStringLiteral("typeMismatch rating"));
}

void TestAnalysisModels::deepNestingIsAnErrorNotACrash()
{
    // 200000 nested arrays must produce dataCorrupted instead of exhausting the stack.
    const QByteArray deep = QByteArray(200000, '[') + QByteArray(200000, ']');
    const Result<AnalysisDocument> result =
        AnalysisDecoding::decodeDocument(documentWithSummary(validSummary, ",\"x\":" + deep));
    QVERIFY(!result.ok());
    QCOMPARE(text(result.error()), QStringLiteral("dataCorrupted"));
}

void TestAnalysisModels::errorDescriptionNamesThePath()
{
    // The second photo lacks filename and has an empty quality. Filename is judged first, so it is
    // the reported key.
    const Result<AnalysisDocument> result = AnalysisDecoding::decodeDocument(
        documentWithUngrouped(R"({"path":"p","filename":"f"},{"path":"q","quality":{}})"));
    QVERIFY(!result.ok());
    const auto *error = errorAs<AnalysisDecodingError>(result.error());
    QVERIFY(error);
    // A component holds a name and an index: -1 marks a plain key, and an empty name with index 1
    // marks the second array element.
    QCOMPARE(error->codingPath(), (QList<AnalysisDecodingError::PathComponent>{
                                      {QStringLiteral("ungrouped"), -1}, {QString(), 1}}));
    QCOMPARE(error->key(), QStringLiteral("filename"));
    const QString description = error->localizedDescription();
    QVERIFY2(description.contains(QStringLiteral("ungrouped[1].filename")),
             qPrintable(description));
    QVERIFY2(description.contains(QStringLiteral("Missing string field")), qPrintable(description));
}

void TestAnalysisModels::applyingReviewDecisions()
{
    AnalysisDocument document;
    document.sourceRoot = QStringLiteral("/shoot");
    document.summary = {3, 2, 1, 0, 0};
    ReviewDecision rejected;
    rejected.reject = true;
    rejected.markedDelete = true;
    rejected.rating = 1;
    // Photo a starts rejected, marked for deletion and rated 1, to show that a replacement drops
    // all three.
    document.groups = {AnalysisGroup{QStringLiteral("g"),
                                     {photo(QStringLiteral("/s/a.jpg"), rejected),
                                      photo(QStringLiteral("/s/b.jpg"), decision(2, true))},
                                     QStringLiteral("a.jpg"),
                                     0.5}};
    document.ungrouped = {photo(QStringLiteral("/s/c.jpg"))};

    // Decisions are matched by exact path, so "/s/A.jpg" matches nothing, and a photo without an
    // entry keeps its own decision.
    const QHash<QString, ReviewDecision> decisions{
        {QStringLiteral("/s/a.jpg"), decision(std::nullopt, true)}, // replaces the whole decision
        {QStringLiteral("/s/c.jpg"), decision(4, false)},           // an ungrouped photo
        {QStringLiteral("/s/A.jpg"), decision(5, true)},            // no photo has this exact path
    };
    // Returns a changed copy; the summary, sourceRoot and group metadata carry over unchanged.
    const AnalysisDocument applied = document.applyingReviewDecisions(decisions);
    QCOMPARE(applied.groups.at(0).photos.at(0).decision,
             std::optional(decision(std::nullopt, true)));
    QCOMPARE(applied.groups.at(0).photos.at(1).decision, std::optional(decision(2, true)));
    QCOMPARE(applied.ungrouped.at(0).decision, std::optional(decision(4, false)));
    QCOMPARE(applied.summary, document.summary); // never recounted
    QCOMPARE(applied.sourceRoot, document.sourceRoot);
    QCOMPARE(applied.groups.at(0).representativeFilename,
             document.groups.at(0).representativeFilename);
    QCOMPARE(applied.groups.at(0).confidence, document.groups.at(0).confidence);

    // An empty map leaves every photo equal to the original.
    const AnalysisDocument unchanged = document.applyingReviewDecisions({});
    QCOMPARE(unchanged.groups, document.groups);
    QCOMPARE(unchanged.ungrouped, document.ungrouped);
}

void TestAnalysisModels::applyingRenderSources()
{
    const Result<AnalysisDocument> decoded = AnalysisDecoding::decodeDocument(
        R"({"summary":{"total_photos":3,"grouped_count":2,"ungrouped_count":1},)"
        R"("groups":[{"id":"g","photos":[{"path":"/s/a.nef","filename":"a.nef"},)"
        R"({"path":"/s/b.cr2","filename":"b.cr2"}]}],)"
        R"("ungrouped":[{"path":"/s/c.jpg","filename":"c.jpg"}]})");
    QVERIFY(decoded.ok());
    // Sources are matched by path, and a path with no photo, such as "/s/zzz.jpg", adds nothing.
    const AnalysisDocument applied = decoded.value().applyingRenderSources({
        {QStringLiteral("/s/a.nef"), PhotoRenderSource::derivative(QStringLiteral("/out/a.jpg"))},
        {QStringLiteral("/s/c.jpg"), PhotoRenderSource::unavailable()},
        {QStringLiteral("/s/zzz.jpg"), PhotoRenderSource::original()},
    });
    QCOMPARE(text(applied.groups.at(0).photos.at(0).renderSource),
             QStringLiteral("derivative:/out/a.jpg"));
    // No entry: the decoded render source stays.
    QCOMPARE(text(applied.groups.at(0).photos.at(1).renderSource), QStringLiteral("unavailable"));
    // An entry can also replace a decoded source with unavailable: c.jpg decoded as original.
    QCOMPARE(text(applied.ungrouped.at(0).renderSource), QStringLiteral("unavailable"));
    QCOMPARE(applied.ungrouped.size(), 1);
}

void TestAnalysisModels::renderPath_data()
{
    QTest::addColumn<PhotoRenderSource>("source");
    QTest::addColumn<QString>("expected");
    QTest::newRow("derivative") << PhotoRenderSource::derivative(QStringLiteral("/out/1.jpg"))
                                << "/out/1.jpg";
    QTest::newRow("original") << PhotoRenderSource::original() << "/s/a.jpg";
    QTest::newRow("unavailable") << PhotoRenderSource::unavailable() << "none";
}

void TestAnalysisModels::renderPath()
{
    QFETCH(PhotoRenderSource, source);
    QFETCH(QString, expected);
    AnalysisPhoto subject = photo(QStringLiteral("/s/a.jpg"));
    subject.renderSource = source;
    // A derivative yields its own path, original yields the photo's path and unavailable yields no
    // path.
    QCOMPARE(text(subject.renderPath()), expected);
}

void TestAnalysisModels::displayName_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("expected");
    // Fixed ids map to fixed names and match only in their exact lowercase form.
    QTest::newRow("all photos") << "all_photos"
                                << "All Photos";
    QTest::newRow("new photos") << "new_photos"
                                << "New Photos";
    QTest::newRow("ungrouped") << "ungrouped"
                               << "Ungrouped";
    QTest::newRow("raw preview") << "raw_preview"
                                 << "RAW Preview";
    QTest::newRow("picked collection") << "review_collection_picked"
                                       << "Picked";
    QTest::newRow("rated collection") << "review_collection_rated"
                                      << "Rated";
    // The collection prefix with nothing after it falls to the generic form.
    QTest::newRow("bare collection prefix") << "review_collection_"
                                            << "Group review_collection_";
    // A lowercase "group_" prefix is removed once, so "group_group_3" becomes "Group group_3"; an
    // id without it is shown as "Group " followed by the id.
    QTest::newRow("helper group") << "group_7"
                                  << "Group 7";
    QTest::newRow("prefix in capitals") << "Group_7"
                                        << "Group Group_7";
    QTest::newRow("prefix twice") << "group_group_3"
                                  << "Group group_3";
    QTest::newRow("no prefix") << "burst-4"
                               << "Group burst-4";
    QTest::newRow("synthetic id in capitals") << "Ungrouped"
                                              << "Group Ungrouped";
}

void TestAnalysisModels::displayName()
{
    QFETCH(QString, id);
    QFETCH(QString, expected);
    AnalysisGroup group;
    group.id = id;
    QCOMPARE(group.displayName(), expected);
}

void TestAnalysisModels::pickedCount()
{
    ReviewDecision rejectedAndRated;
    rejectedAndRated.reject = true;
    rejectedAndRated.rating = 5;
    AnalysisGroup group;
    // Only a true pick counts: a rating alone, no decision, or a rejected and rated photo add
    // nothing.
    group.photos = {photo(QStringLiteral("a"), decision(std::nullopt, true)),
                    photo(QStringLiteral("b"), decision(5, false)), photo(QStringLiteral("c")),
                    photo(QStringLiteral("d"), rejectedAndRated)};
    QCOMPARE(group.pickedCount(), 1);
    group.photos.append(photo(QStringLiteral("e"), decision(1, true)));
    QCOMPARE(group.pickedCount(), 2);
}

void TestAnalysisModels::identityAndEquality()
{
    AnalysisPhoto a = photo(QStringLiteral("/s/a.jpg"));
    AnalysisPhoto b = a;
    b.renderSource = PhotoRenderSource::derivative(QStringLiteral("/out/a.jpg"));
    // The id ignores the render source, while equality compares it, so the two copies share an id
    // but differ.
    QCOMPARE(a.id(), b.id());
    QVERIFY(a != b);
    QVERIFY(PhotoRenderSource::derivative(QStringLiteral("/x")) !=
            PhotoRenderSource::derivative(QStringLiteral("/y")));

    const SkippedImageSample sample{QStringLiteral("/s/x.gif"), QStringLiteral("gif"),
                                    QStringLiteral("unsupported")};
    // A sample's id joins reason and path with a bar.
    QCOMPARE(sample.id(), QStringLiteral("unsupported|/s/x.gif"));
}

// Runs the tests without a GUI application; the moc include is needed because the Q_OBJECT class
// is declared in this source file.
QTEST_GUILESS_MAIN(TestAnalysisModels)
#include "tst_analysismodels.moc"
