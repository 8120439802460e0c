#include "analysis/AnalysisRenderSourceResolver.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Writes `contents` to `relative` inside `root`, creating folders.
void writeFile(const QString &root, const QString &relative, const QByteArray &contents = "x")
{
    const QString path = root + QLatin1Char('/') + relative;
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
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
        if (it->kind() == PhotoRenderSource::Kind::derivative)
            lines << it.key() + QStringLiteral(" -> derivative ") + it->derivativePath();
        else
            lines << it.key() + (it->kind() == PhotoRenderSource::Kind::unavailable
                                     ? QStringLiteral(" -> unavailable")
                                     : QStringLiteral(" -> original"));
    }
    lines.replaceInStrings(root + QStringLiteral("/session"), QStringLiteral("$OUT"));
    lines.replaceInStrings(root, QStringLiteral("$ROOT"));
    lines.sort();
    return lines;
}

} // namespace

class TestAnalysisRenderSourceResolver : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void renderSources_data();
    void renderSources();
    void missingAnalysisFolderGivesNothing();
};

void TestAnalysisRenderSourceResolver::renderSources_data()
{
    // The output folder is "$OUT" in manifests, file lists and results; an
    // empty manifest cell means no such file.
    QTest::addColumn<QByteArray>("cacheManifest");
    QTest::addColumn<QByteArray>("thumbnailsManifest");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("expected");

    const QByteArray rawEntry =
        R"([{"id": 1, "path": "/p/a.cr2", "analysis_path": "cache/a.jpg"}])";
    const QStringList rawFiles{"cache/a.jpg", "thumbnails/000001.jpg"};

    QTest::newRow("no manifests") << QByteArray() << QByteArray() << rawFiles << QStringList();
    QTest::newRow("safe derivative, relative path")
        << rawEntry << QByteArray() << rawFiles
        << QStringList{"/p/a.cr2 -> derivative $OUT/cache/a.jpg"};
    QTest::newRow("manifest in thumbnails when cache has none")
        << QByteArray() << rawEntry << rawFiles
        << QStringList{"/p/a.cr2 -> derivative $OUT/cache/a.jpg"};
    QTest::newRow("empty cache array hides the thumbnails manifest")
        << QByteArray("[]") << rawEntry << rawFiles << QStringList();
    QTest::newRow("cache manifest that is not JSON falls through")
        << QByteArray("[{") << rawEntry << rawFiles
        << QStringList{"/p/a.cr2 -> derivative $OUT/cache/a.jpg"};
    QTest::newRow("one entry without path spoils the whole manifest")
        << QByteArray(R"([{"id": 1, "path": "/p/a.cr2", "analysis_path": "cache/a.jpg"},
                          {"id": 2, "analysis_path": "cache/b.jpg"}])")
        << QByteArray() << rawFiles << QStringList();
    QTest::newRow("id of the wrong type spoils the manifest, thumbnails used")
        << QByteArray(R"([{"id": "1", "path": "/p/a.cr2", "analysis_path": "cache/a.jpg"}])")
        << QByteArray(R"([{"path": "/p/b.cr2", "analysis_path": "cache/a.jpg"}])") << rawFiles
        << QStringList{"/p/b.cr2 -> derivative $OUT/cache/a.jpg"};
    QTest::newRow("absolute derivative path")
        << QByteArray(R"([{"path": "/p/a.cr2", "analysis_path": "$OUT/conv/a.png"}])")
        << QByteArray() << QStringList{"conv/a.png"}
        << QStringList{"/p/a.cr2 -> derivative $OUT/conv/a.png"};
    QTest::newRow("derivative that is the photo itself draws the thumbnail")
        << QByteArray(R"([{"id": 3, "path": "$OUT/../p/a.jpg", "analysis_path": "../p/./a.jpg"}])")
        << QByteArray() << QStringList{"../p/a.jpg", "thumbnails/000003.jpg"}
        << QStringList{"$OUT/../p/a.jpg -> derivative $OUT/thumbnails/000003.jpg"};
    QTest::newRow("derivative that is the photo itself, no id: nothing to draw")
        << QByteArray(R"([{"path": "$OUT/a.jpg", "analysis_path": "a.jpg"}])") << QByteArray()
        << QStringList{"a.jpg"} << QStringList{"$OUT/a.jpg -> unavailable"};
    QTest::newRow("dot-dot leading out of the output folder, as written")
        << QByteArray(R"([{"path": "/p/a.cr2", "analysis_path": "cache/../../side/a.jpg"}])")
        << QByteArray() << QStringList{"../side/a.jpg"}
        << QStringList{"/p/a.cr2 -> derivative $ROOT/side/a.jpg"};
    QTest::newRow("png in capitals is a raster derivative")
        << QByteArray(R"([{"path": "/p/a.cr2", "analysis_path": "cache/A.PNG"}])") << QByteArray()
        << QStringList{"cache/A.PNG"} << QStringList{"/p/a.cr2 -> derivative $OUT/cache/A.PNG"};
    QTest::newRow("tif is not, the thumbnail is drawn")
        << QByteArray(R"([{"id": 9, "path": "/p/a.cr2", "analysis_path": "cache/a.tif"}])")
        << QByteArray() << QStringList{"cache/a.tif", "thumbnails/000009.jpg"}
        << QStringList{"/p/a.cr2 -> derivative $OUT/thumbnails/000009.jpg"};
    QTest::newRow("missing derivative and thumbnail: unavailable")
        << QByteArray(R"([{"id": 9, "path": "/p/a.jpg", "analysis_path": "cache/a.jpg"}])")
        << QByteArray() << QStringList() << QStringList{"/p/a.jpg -> unavailable"};
    QTest::newRow("seven-digit id keeps its seven digits")
        << QByteArray(R"([{"id": 1234567, "path": "/p/a.cr2", "analysis_path": "/p/a.cr2"}])")
        << QByteArray() << QStringList{"thumbnails/1234567.jpg"}
        << QStringList{"/p/a.cr2 -> derivative $OUT/thumbnails/1234567.jpg"};
    QTest::newRow("entry without analysis path adds nothing")
        << QByteArray(R"([{"id": 1, "path": "/p/a.cr2"}, {"id": 1, "path": "/p/b.cr2",
                          "analysis_path": ""}])")
        << QByteArray() << rawFiles << QStringList();
    QTest::newRow("the later of two entries for one photo decides")
        << QByteArray(R"([{"path": "/p/a.cr2", "analysis_path": "cache/a.jpg"},
                          {"path": "/p/a.cr2", "analysis_path": "cache/gone.jpg"}])")
        << QByteArray() << rawFiles << QStringList{"/p/a.cr2 -> unavailable"};
    QTest::newRow("object manifest: numeric key is the thumbnail number")
        << QByteArray(R"({"12": {"path": "/p/a.cr2", "analysis_path": "/p/a.cr2"},
                          "+7": {"path": "/p/b.cr2", "analysis_path": "/p/b.cr2"},
                          "x7": {"path": "/p/c.cr2", "analysis_path": "/p/c.cr2"},
                          "5": {"id": 6, "path": "/p/d.cr2", "analysis_path": "/p/d.cr2"}})")
        << QByteArray()
        << QStringList{"thumbnails/000012.jpg", "thumbnails/000007.jpg", "thumbnails/000005.jpg",
                       "thumbnails/000006.jpg"}
        << QStringList{"/p/a.cr2 -> derivative $OUT/thumbnails/000012.jpg",
                       "/p/b.cr2 -> derivative $OUT/thumbnails/000007.jpg",
                       "/p/c.cr2 -> unavailable",
                       "/p/d.cr2 -> derivative $OUT/thumbnails/000006.jpg"};
    QTest::newRow("manifest that is neither array nor object of entries")
        << QByteArray(R"({"1": 5})") << QByteArray() << rawFiles << QStringList();
}

void TestAnalysisRenderSourceResolver::renderSources()
{
    QFETCH(QByteArray, cacheManifest);
    QFETCH(QByteArray, thumbnailsManifest);
    QFETCH(QStringList, files);
    QFETCH(QStringList, expected);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString output = root.filePath(QStringLiteral("session"));
    QVERIFY(QDir().mkpath(output));
    const QByteArray outputBytes = output.toUtf8();
    if (!cacheManifest.isNull())
        writeFile(output, QStringLiteral("cache/manifest.json"),
                  cacheManifest.replace("$OUT", outputBytes));
    if (!thumbnailsManifest.isNull())
        writeFile(output, QStringLiteral("thumbnails/manifest.json"),
                  thumbnailsManifest.replace("$OUT", outputBytes));
    for (const QString &file : files)
        writeFile(output, file);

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

QTEST_GUILESS_MAIN(TestAnalysisRenderSourceResolver)
#include "tst_analysisrendersourceresolver.moc"
