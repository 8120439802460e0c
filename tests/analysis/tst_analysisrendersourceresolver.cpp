/*
 * Checks that the resolver, given the path of a session's analysis.json, reads only
 * thumbnails/manifest.json beside it and maps each listed photo path to a derivative file, the
 * numbered thumbnail, or unavailable. Each row of the main table builds a temporary root with a
 * "session" output folder, writes regular files, symbolic links and manifests into it, and
 * compares the result as sorted text lines. Further tests bound the memory spent on huge manifests
 * and refuse manifests with more entries or longer paths than a session allows.
 */
#include "analysis/AnalysisRenderSourceResolver.h"

#include "support/HostileJson.h"
#include "support/MemoryBound.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <climits>

namespace {

// Writes `contents` to `relative` inside `root`, creating folders.
void writeFile(const QString &root, const QString &relative, const QByteArray &contents = "x")
{
    // The path is joined with '/', so `relative` may climb out of `root`: "../private.jpg" written
    // under the session folder lands in the temporary root beside it.
    const QString path = root + QLatin1Char('/') + relative;
    // Creates the parent folders first, so nested names such as "derivatives/000001.jpg" can be
    // opened for writing.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // A failed QVERIFY records the failure and returns from this helper only; the calling test
    // goes on.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(contents);
}

// "photo -> derivative <path>" or "photo -> unavailable", sorted, with the
// output folder written "$OUT" and the folder above it "$ROOT", so that a
// table row can name the whole result.
QStringList describe(const QHash<QString, PhotoRenderSource> &sources, const QString &root)
{
    QStringList lines;
    for (auto it = sources.cbegin(); it != sources.cend(); ++it) {
        // Any kind other than derivative or unavailable is written as "original".
        if (it->kind() == PhotoRenderSource::Kind::derivative)
            lines << it.key() + QStringLiteral(" -> derivative ") + it->derivativePath();
        else
            lines << it.key() + (it->kind() == PhotoRenderSource::Kind::unavailable
                                     ? QStringLiteral(" -> unavailable")
                                     : QStringLiteral(" -> original"));
    }
    // Order matters: root is a prefix of root + "/session", so replacing root first would turn the
    // output folder into "$ROOT/session" and "$OUT" would never appear.
    lines.replaceInStrings(root + QStringLiteral("/session"), QStringLiteral("$OUT"));
    lines.replaceInStrings(root, QStringLiteral("$ROOT"));
    // QHash iteration order is unspecified, so sorting lets a row's expected list be written in
    // any order.
    lines.sort();
    return lines;
}

// A manifest entry that would draw a file outside the session, for a linked
// manifest to point at.
QByteArray rawEntry()
{
    // Written into every ".json" entry of a row's file list, such as "../m.json", after "$ROOT" is
    // expanded, so a manifest link has real content to reach.
    return R"([{"id": 1, "path": "/p/a.cr2", "analysis_path": "$ROOT/m.json"}])";
}

} // namespace

class TestAnalysisRenderSourceResolver : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void renderSources_data();
    void renderSources();
    void missingAnalysisFolderGivesNothing();
    void hostileManifestCostsNoMoreThanItsText_data();
    void hostileManifestCostsNoMoreThanItsText();
    void manifestListingMorePhotosThanAnySessionIsRefused_data();
    void manifestListingMorePhotosThanAnySessionIsRefused();
};

void TestAnalysisRenderSourceResolver::renderSources_data()
{
    // The output folder is "$OUT" and the folder above it "$ROOT" in
    // manifests, file lists and results. "manifest" is the helper's
    // thumbnails/manifest.json (none when null); "files" are regular files,
    // "links" entries "name -> target" made as symbolic links; "planted" is a
    // cache/manifest.json the helper never writes.
    QTest::addColumn<QByteArray>("manifest");
    QTest::addColumn<QByteArray>("planted");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("links");
    QTest::addColumn<QStringList>("expected");

    // This local shadows the helper rawEntry() inside this function. Its id 1 matches
    // thumbnails/000001.jpg in rawFiles, so both the derivative and the fallback thumbnail exist.
    const QByteArray rawEntry =
        R"([{"id": 1, "path": "/p/a.cr2", "analysis_path": "derivatives/000001.jpg"}])";
    const QStringList rawFiles{"derivatives/000001.jpg", "thumbnails/000001.jpg"};
    const QStringList derived{"/p/a.cr2 -> derivative $OUT/derivatives/000001.jpg"};
    const QStringList none;

    // Even with derivative and thumbnail files present, no manifest means no results at all.
    QTest::newRow("no manifest") << QByteArray() << QByteArray() << rawFiles << none << none;
    QTest::newRow("the helper's derivative")
        << rawEntry << QByteArray() << rawFiles << none << derived;
    // The planted cache/manifest.json points at a file that really exists, so an empty result
    // shows that it was never read.
    QTest::newRow("a manifest the helper does not write is not read")
        << QByteArray() << QByteArray(R"([{"path": "/p/a.cr2", "analysis_path": "$ROOT/x.jpg"}])")
        << QStringList{"../x.jpg"} << none << none;
    QTest::newRow("nor does it hide the helper's")
        << rawEntry << QByteArray("[]") << rawFiles << none << derived;
    // The second entry lacks "path", and the expected result is empty, not just one photo fewer.
    QTest::newRow("one entry without path spoils the whole manifest")
        << QByteArray(R"([{"id": 1, "path": "/p/a.cr2", "analysis_path": "derivatives/000001.jpg"},
                          {"id": 2, "analysis_path": "derivatives/000002.jpg"}])")
        << QByteArray() << rawFiles << none << none;
    QTest::newRow("id of the wrong type spoils the manifest")
        << QByteArray(R"([{"id": "1", "path": "/p/a.cr2", "analysis_path": "x.jpg"}])")
        << QByteArray() << rawFiles << none << none;
    // The absolute analysis_path is not used; the entry falls back to the thumbnail named by its
    // id, zero-padded to six digits: id 1 gives thumbnails/000001.jpg.
    QTest::newRow("absolute path to a file elsewhere: the thumbnail")
        << QByteArray(R"([{"id": 1, "path": "/p/a.cr2", "analysis_path": "$ROOT/private.jpg"}])")
        << QByteArray() << QStringList{"../private.jpg", "thumbnails/000001.jpg"} << none
        << QStringList{"/p/a.cr2 -> derivative $OUT/thumbnails/000001.jpg"};
    // With no "id" there is no thumbnail to fall back on, so the photo is listed as unavailable
    // rather than dropped.
    QTest::newRow("absolute path into the session's own folder is not a name either")
        << QByteArray(R"([{"path": "/p/a.cr2", "analysis_path": "$OUT/derivatives/000001.jpg"}])")
        << QByteArray() << rawFiles << none << QStringList{"/p/a.cr2 -> unavailable"};
    QTest::newRow("dot-dot out of the asset folder")
        << QByteArray(R"([{"path": "/p/a.cr2", "analysis_path": "derivatives/../../x.jpg"}])")
        << QByteArray() << QStringList{"../x.jpg"} << none
        << QStringList{"/p/a.cr2 -> unavailable"};
    QTest::newRow("a folder other than the asset folders")
        << QByteArray(R"([{"path": "/p/a.cr2", "analysis_path": "cache/a.jpg"}])") << QByteArray()
        << QStringList{"cache/a.jpg"} << none << QStringList{"/p/a.cr2 -> unavailable"};
    // A link target is stored as written and resolved from the link's own folder:
    // derivatives/../../private.jpg is $ROOT/private.jpg. No thumbnail exists, hence unavailable.
    QTest::newRow("derivative that is a link to a file elsewhere")
        << rawEntry << QByteArray() << QStringList{"../private.jpg"}
        << QStringList{"derivatives/000001.jpg -> ../../private.jpg"}
        << QStringList{"/p/a.cr2 -> unavailable"};
    // With both asset folders linked elsewhere, the expected result is empty, not even
    // unavailable.
    QTest::newRow("asset folders that are links")
        << rawEntry << QByteArray() << QStringList{"../elsewhere/000001.jpg"}
        << QStringList{"derivatives -> ../elsewhere", "thumbnails -> ../elsewhere"} << none;
    // The linked-to file receives the expanded rawEntry(), so an empty result shows the link
    // itself is not followed.
    QTest::newRow("manifest that is a link")
        << QByteArray() << QByteArray() << QStringList{"derivatives/000001.jpg", "../m.json"}
        << QStringList{"thumbnails/manifest.json -> ../../m.json"} << none;
    // The extension check ignores case.
    QTest::newRow("png in capitals is a raster derivative")
        << QByteArray(R"([{"path": "/p/a.cr2", "analysis_path": "derivatives/A.PNG"}])")
        << QByteArray() << QStringList{"derivatives/A.PNG"} << none
        << QStringList{"/p/a.cr2 -> derivative $OUT/derivatives/A.PNG"};
    QTest::newRow("tif is not, the thumbnail is drawn")
        << QByteArray(R"([{"id": 9, "path": "/p/a.cr2", "analysis_path": "derivatives/a.tif"}])")
        << QByteArray() << QStringList{"derivatives/a.tif", "thumbnails/000009.jpg"} << none
        << QStringList{"/p/a.cr2 -> derivative $OUT/thumbnails/000009.jpg"};
    QTest::newRow("missing derivative and thumbnail: unavailable")
        << QByteArray(R"([{"id": 9, "path": "/p/a.jpg", "analysis_path": "derivatives/a.jpg"}])")
        << QByteArray() << QStringList() << none << QStringList{"/p/a.jpg -> unavailable"};
    // Six digits is a minimum width: id 1234567 keeps all seven, giving thumbnails/1234567.jpg.
    QTest::newRow("seven-digit id keeps its seven digits")
        << QByteArray(R"([{"id": 1234567, "path": "/p/a.cr2", "analysis_path": "/p/a.cr2"}])")
        << QByteArray() << QStringList{"thumbnails/1234567.jpg"} << none
        << QStringList{"/p/a.cr2 -> derivative $OUT/thumbnails/1234567.jpg"};
    // Both a missing and an empty analysis_path leave the photo out of the result.
    QTest::newRow("entry without analysis path adds nothing")
        << QByteArray(R"([{"id": 1, "path": "/p/a.cr2"}, {"id": 1, "path": "/p/b.cr2",
                          "analysis_path": ""}])")
        << QByteArray() << rawFiles << none << none;
    // The first entry alone would resolve; the second, naming a missing file with no id to fall
    // back on, replaces it.
    QTest::newRow("the later of two entries for one photo decides")
        << QByteArray(R"([{"path": "/p/a.cr2", "analysis_path": "derivatives/000001.jpg"},
                          {"path": "/p/a.cr2", "analysis_path": "derivatives/gone.jpg"}])")
        << QByteArray() << rawFiles << none << QStringList{"/p/a.cr2 -> unavailable"};
    // The key serves as the thumbnail number when it parses: "12" gives 000012, "+7" gives 000007,
    // and "x7" gives none, so c.cr2 is unavailable. An "id" in the entry wins over the key: "5"
    // with id 6 gives 000006.
    QTest::newRow("object manifest: numeric key is the thumbnail number")
        << QByteArray(R"({"12": {"path": "/p/a.cr2", "analysis_path": "/p/a.cr2"},
                          "+7": {"path": "/p/b.cr2", "analysis_path": "/p/b.cr2"},
                          "x7": {"path": "/p/c.cr2", "analysis_path": "/p/c.cr2"},
                          "5": {"id": 6, "path": "/p/d.cr2", "analysis_path": "/p/d.cr2"}})")
        << QByteArray()
        << QStringList{"thumbnails/000012.jpg", "thumbnails/000007.jpg", "thumbnails/000005.jpg",
                       "thumbnails/000006.jpg"}
        << none
        << QStringList{"/p/a.cr2 -> derivative $OUT/thumbnails/000012.jpg",
                       "/p/b.cr2 -> derivative $OUT/thumbnails/000007.jpg",
                       "/p/c.cr2 -> unavailable",
                       "/p/d.cr2 -> derivative $OUT/thumbnails/000006.jpg"};
    // A value that is not an entry object yields nothing for the whole manifest.
    QTest::newRow("manifest that is neither array nor object of entries")
        << QByteArray(R"({"1": 5})") << QByteArray() << rawFiles << none << none;
}

void TestAnalysisRenderSourceResolver::renderSources()
{
    QFETCH(QByteArray, manifest);
    QFETCH(QByteArray, planted);
    QFETCH(QStringList, files);
    QFETCH(QStringList, links);
    QFETCH(QStringList, expected);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    // Results and files are placed in a subfolder so that a row can put files in the root outside
    // the session.
    const QString output = root.filePath(QStringLiteral("session"));
    QVERIFY(QDir().mkpath(output));
    // The text is taken by value, so replace() edits a copy. $ROOT uses the cleaned path, matching
    // what describe() substitutes back.
    const auto expand = [&](QByteArray text) {
        return text.replace("$OUT", output.toUtf8())
            .replace("$ROOT", QDir::cleanPath(root.path()).toUtf8());
    };
    // Files ending ".json" get the expanded helper manifest; all others get the single byte "x".
    for (const QString &file : files)
        writeFile(output, file, file.endsWith(QLatin1String(".json")) ? expand(rawEntry()) : "x");
    for (const QString &link : links) {
        // parts[0] is the link's name under the session folder, parts[1] its target, stored
        // verbatim.
        const QStringList parts = link.split(QStringLiteral(" -> "));
        QDir().mkpath(QFileInfo(output + QLatin1Char('/') + parts[0]).path());
        QVERIFY(QFile::link(parts[1], output + QLatin1Char('/') + parts[0]));
    }
    // isNull() separates an absent manifest, QByteArray(), from the empty list "[]", which is
    // non-null and is written.
    if (!planted.isNull())
        writeFile(output, QStringLiteral("cache/manifest.json"), expand(planted));
    if (!manifest.isNull())
        writeFile(output, QStringLiteral("thumbnails/manifest.json"), expand(manifest));

    // analysis.json itself is never created; only its folder is used to find the manifest.
    const auto sources =
        AnalysisRenderSourceResolver().renderSources(output + QStringLiteral("/analysis.json"));
    QCOMPARE(describe(sources, QDir::cleanPath(root.path())), expected);
}

void TestAnalysisRenderSourceResolver::missingAnalysisFolderGivesNothing()
{
    QVERIFY(AnalysisRenderSourceResolver()
                .renderSources(QStringLiteral("/nonexistent/folder/analysis.json"))
                .isEmpty());
}

// main() only needs the class declared above, so the slots defined after it still run.
QTEST_GUILESS_MAIN(TestAnalysisRenderSourceResolver)
void TestAnalysisRenderSourceResolver::hostileManifestCostsNoMoreThanItsText_data()
{
    QTest::addColumn<QByteArray>("manifest");
    // 24 MB each; a tree of them takes hundreds.
    const QByteArray zeros = HostileJson::zeros(12'000'000);
    QTest::newRow("a list of zeros") << zeros;
    QTest::newRow("an entry's unknown member")
        << QByteArray(R"([{"id": 1, "path": "/p/a.jpg", "bulk": )") + zeros + "}]";
    QTest::newRow("a member of the object form")
        << QByteArray(R"({"1": {"path": "/p/a.jpg"}, "bulk": )") + zeros + "}";
}

void TestAnalysisRenderSourceResolver::hostileManifestCostsNoMoreThanItsText()
{
    QFETCH(QByteArray, manifest);
    QTemporaryDir root;
    // No asset files exist and no entry resolves, so each row is expected to produce an empty
    // result.
    writeFile(root.path(), QStringLiteral("session/thumbnails/manifest.json"), manifest);
    const QString analysis = root.filePath(QStringLiteral("session/analysis.json"));
    // The text once and a little more: it is read whole, then streamed.
    QVERIFY(MemoryBound::runsWithin(3 * manifest.size(), [&] {
        return AnalysisRenderSourceResolver().renderSources(analysis).isEmpty();
    }));
}

void TestAnalysisRenderSourceResolver::manifestListingMorePhotosThanAnySessionIsRefused_data()
{
    QTest::addColumn<qsizetype>("entries");
    QTest::addColumn<QString>("folder");   // of every photo's path
    QTest::addColumn<QString>("analysis"); // every entry's analysis_path
    QTest::addColumn<bool>("read");
    // The boundary: exactly maximumEntries entries are read; one more and the result is empty.
    QTest::newRow("as many as a session can have") << AnalysisDecoding::maximumEntries << "/p"
                                                   << "x" << true;
    QTest::newRow("one more") << AnalysisDecoding::maximumEntries + 1 << "/p"
                              << "x" << false;
    // Under both limits of size and number, yet held at twice their bytes.
    QTest::newRow("paths together past any session's")
        << qsizetype(20'000) << HostileJson::longFolderPath(16) << "x" << false;
    QTest::newRow("long paths the system allows")
        << qsizetype(1) << HostileJson::longFolderPath(15) << "x" << true;
    QTest::newRow("a path longer than the system allows")
        << qsizetype(1) << HostileJson::longFolderPath(17) << "x" << false;
    // A single analysis_path component one character longer than NAME_MAX causes the manifest to
    // be refused.
    QTest::newRow("a name longer than the system allows")
        << qsizetype(1) << "/p" << QString(NAME_MAX + 1, u'n') << false;
}

void TestAnalysisRenderSourceResolver::manifestListingMorePhotosThanAnySessionIsRefused()
{
    QFETCH(qsizetype, entries);
    QFETCH(QString, folder);
    QFETCH(QString, analysis);
    QFETCH(bool, read);
    QTemporaryDir root;
    // Each entry i gets id i + 1 and path folder/(i + 1).cr2, so every photo path is distinct and
    // each accepted entry adds its own key.
    writeFile(root.path(), QStringLiteral("session/thumbnails/manifest.json"),
              HostileJson::joined(entries, [&](qsizetype i) -> QByteArray {
                  // %1 appears twice and is filled by the first arg(); the two-argument arg() then
                  // fills %2 with the folder and %3 with the analysis path.
                  return QStringLiteral(R"({"id":%1,"path":"%2/%1.cr2","analysis_path":"%3"})")
                      .arg(i + 1)
                      .arg(folder, analysis)
                      .toUtf8();
              }));
    const auto sources = AnalysisRenderSourceResolver().renderSources(
        root.filePath(QStringLiteral("session/analysis.json")));
    // An analysis_path "x" names no file, yet accepted rows expect one result per entry, so
    // unavailable photos are counted too.
    QCOMPARE(sources.size(), read ? entries : 0);
}

#include "tst_analysisrendersourceresolver.moc"
