/*
 * Tests AnalysisDocumentLoader::load against analysis files and review-state files written into
 * temporary folders. The helpers build a two-photo analysis as JSON, or a large ungrouped analysis
 * from HostileJson::joined records, and `decisions` flattens the loaded first group into
 * comparable text lines. Failing loads are checked for the AnalysisDocumentLoadError they return:
 * its kind, the path it names, the source root it keeps, and its message. Succeeding loads are
 * checked for where saved decisions are looked for and how they replace those of the analysis, for
 * render sources taken from the thumbnail manifest, and for sessions whose files are links, FIFOs
 * or huge sparse files.
 */
#include "analysis/AnalysisDocumentLoader.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include "support/HostileJson.h"
#include "support/OddFiles.h"

#include <climits>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// Makes the parent folders first, so nested paths such as "session/analysis.json" or
// "derivatives/000002.jpg" can be written. It truncates, so a second write to the same path
// replaces the first. A failed open fails the test, but QVERIFY returns only from this helper.
void writeFile(const QString &path, const QByteArray &contents)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(contents);
}

// An analysis of two photos: a JPEG picked in the analysis and a RAW file.
QJsonObject analysis(const std::optional<QString> &reviewStatePath,
                     const std::optional<QString> &sourceRoot = QStringLiteral("/shoot"))
{
    // group_1 holds a.jpg, decided in the analysis (pick, rating 2), and b.nef with no decision.
    // Through `decisions` the pair reads {"2 1 0 0", "none"}, and picked_count 1 is what
    // savedDecisions expects to survive loading.
    QJsonObject document{
        {"summary", QJsonObject{{"total_photos", 2},
                                {"grouped_count", 2},
                                {"ungrouped_count", 0},
                                {"picked_count", 1}}},
        {"groups",
         QJsonArray{QJsonObject{
             {"id", "group_1"},
             {"photos",
              QJsonArray{QJsonObject{{"path", "/shoot/a.jpg"},
                                     {"filename", "a.jpg"},
                                     {"decision", QJsonObject{{"pick", true}, {"rating", 2}}}},
                         QJsonObject{{"path", "/shoot/b.nef"}, {"filename", "b.nef"}}}}}}},
        {"ungrouped", QJsonArray()},
    };
    // A nullopt leaves the key out entirely. savedDecisions uses this for "the document names no
    // review-state file", and damagedReviewState uses a missing sourceRoot to expect a nullopt
    // source root in the error.
    if (reviewStatePath)
        document.insert("reviewStatePath", *reviewStatePath);
    if (sourceRoot)
        document.insert("sourceRoot", *sourceRoot);
    return document;
}

QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson();
}

// a.jpg's entry carries no decision and b.nef's carries rating 5, picked and rejected. Loaded over
// the analysis, this gives {"2 1 0 0", "5 1 1 0"}, so a.jpg keeps the decision it had in the
// analysis.
const QByteArray savedDecisionsFile = R"({"photos": {
    "/shoot/a.jpg": {"path": "/shoot/a.jpg"},
    "/shoot/b.nef": {"decision": {"rating": 5, "picked": true, "rejected": true}}}})";

// "rating pick reject delete" of each photo, "none" when undecided.
QStringList decisions(const AnalysisDocument &document)
{
    // Reads only the first group. value(0) gives an empty group when there is none, so such a
    // document yields an empty list. A decision without a rating prints "-" in the rating place.
    QStringList lines;
    for (const AnalysisPhoto &photo : document.groups.value(0).photos) {
        const auto &d = photo.decision;
        lines << (d ? QStringLiteral("%1 %2 %3 %4")
                          .arg(d->rating ? QString::number(*d->rating) : QStringLiteral("-"))
                          .arg(int(d->pick))
                          .arg(int(d->reject))
                          .arg(int(d->markedDelete))
                    : QStringLiteral("none"));
    }
    return lines;
}

// Path and name are put into the JSON unescaped, so callers must pass text without quotes or
// backslashes.
QByteArray photoRecord(const QString &path, const QString &name)
{
    return QStringLiteral(R"({"path":"%1","filename":"%2"})").arg(path, name).toUtf8();
}

// An analysis of `count` ungrouped photos, `record(i)` each.
QByteArray ungroupedAnalysis(qsizetype count, const std::function<QByteArray(qsizetype)> &record)
{
    // The summary counts are written as zero whatever `count` is, so only the decoding of the
    // ungrouped array can refuse the file.
    return QByteArray(R"({"summary": {"total_photos": 0, "grouped_count": 0, )"
                      R"("ungrouped_count": 0}, "groups": [], "ungrouped": )") +
           HostileJson::joined(count, record) + "}";
}

} // namespace

// Each `_data` slot feeds rows to the slot of the same name without the suffix. The other slots
// run once each.
class TestAnalysisDocumentLoader : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void damagedAnalysisFile_data();
    void damagedAnalysisFile();
    void pathsAsLongAsTheSystemAllowsAreRead();
    void damagedReviewState_data();
    void damagedReviewState();
    void reviewStateMessageEndsItsSentences_data();
    void reviewStateMessageEndsItsSentences();
    void linkedReviewStateSaysSoInSentences();
    void savedDecisions_data();
    void savedDecisions();
    void renderSourcesAreApplied();
    void receivedSessionCannotSteerTheLoading_data();
    void receivedSessionCannotSteerTheLoading();
};

void TestAnalysisDocumentLoader::damagedAnalysisFile_data()
{
    // A null QByteArray means the file is never written. That differs from QByteArray(""), which
    // writes an empty file, as in damagedReviewState.
    QTest::addColumn<QByteArray>("contents"); // null: no file at all
    QTest::addColumn<QString>("cause");       // what the underlying error must say
    QTest::newRow("missing file") << QByteArray() << "No such file or directory";
    QTest::newRow("not JSON") << QByteArray("{") << "not valid JSON";
    QTest::newRow("no summary") << QByteArray(R"({"groups": [], "ungrouped": []})") << "summary";
    // Under the byte limit, yet each photo costs the window far more than its
    // few bytes: refused before all of them are held.
    QTest::newRow("more photos than any session has")
        << QByteArray(R"({"summary": {"total_photos": 0, "grouped_count": 0, )"
                      R"("ungrouped_count": 0}, "groups": [], "ungrouped": )") +
               HostileJson::joined(AnalysisDecoding::maximumEntries + 1,
                                   [](qsizetype i) -> QByteArray {
                                       // Builds maximumEntries + 1 small records, one past the
                                       // entry limit. The whole text stays under the byte limit,
                                       // so the entry count is the only thing that can refuse it.
                                       return QStringLiteral(
                                                  R"({"path":"/p/%1.jpg","name":"%1.jpg"})")
                                           .arg(i)
                                           .toUtf8();
                                   }) +
               "}"
        << "lists more than 250000 entries, far more than any session holds";
    // Under the byte and entry limits, yet each path is held at twice its
    // bytes: the texts kept are bounded too.
    const QString longFolder = HostileJson::longFolderPath(16);
    // 20,000 records stay far below the entry limit. Each carries a long folder path, so the limit
    // on total path text is what must refuse the file.
    QTest::newRow("photos whose paths together pass any session's")
        << ungroupedAnalysis(20'000,
                             [&](qsizetype i) {
                                 return photoRecord(longFolder + QStringLiteral("/%1.jpg").arg(i),
                                                    QStringLiteral("%1.jpg").arg(i));
                             })
        << "million characters, far more than any session holds";
    // One record whose whole path is past the system's limit. The expected message is the
    // path-length refusal.
    QTest::newRow("a path longer than the system allows") << ungroupedAnalysis(1, [](qsizetype) {
        return photoRecord(HostileJson::longFolderPath(17) + QStringLiteral("/a.jpg"),
                           QStringLiteral("a.jpg"));
    }) << "A path is longer than the system allows";
    // Here a single folder component of NAME_MAX + 1 characters inside the path is enough, and it
    // is reported with the same path message, not the file-name one.
    QTest::newRow("a folder name longer than the system allows")
        << ungroupedAnalysis(1,
                             [](qsizetype) {
                                 return photoRecord(QStringLiteral("/p/") +
                                                        QString(NAME_MAX + 1, u'n') +
                                                        QStringLiteral("/a.jpg"),
                                                    QStringLiteral("a.jpg"));
                             })
        << "A path is longer than the system allows";
    // The name is NAME_MAX - 3 "n"s plus ".jpg", one character over. With NAME_MAX 255 that is 252
    // + 4 = 256. The path stays short, so only the filename check can refuse it.
    QTest::newRow("a file name longer than the system allows")
        << ungroupedAnalysis(1,
                             [](qsizetype) {
                                 const QString name = QString(NAME_MAX - 3, u'n') + ".jpg";
                                 return photoRecord(QStringLiteral("/p/a.jpg"), name);
                             })
        << "A file name is longer than the system allows";
}

// The boundary case that must load: a name of exactly NAME_MAX characters inside a path of exactly
// PATH_MAX - 1 bytes.
void TestAnalysisDocumentLoader::pathsAsLongAsTheSystemAllowsAreRead()
{
    // PATH_MAX counts the ending zero; NAME_MAX does not.
    const QString name = QString(NAME_MAX - 4, u'n') + QStringLiteral(".jpg");
    QString path = HostileJson::longFolderPath(15);
    // The "x" folder fills the gap. Its length is PATH_MAX - 1 minus the folder, the two slashes
    // and the name. With PATH_MAX 4096 and NAME_MAX 255, the total is 4095 bytes.
    path += QLatin1Char('/') + QString(PATH_MAX - 1 - path.size() - 2 - name.size(), u'x') +
            QLatin1Char('/') + name;
    // Checks the length in UTF-8 bytes, so the limit is met as bytes, not just as characters.
    QCOMPARE(path.toUtf8().size(), PATH_MAX - 1);
    QTemporaryDir root;
    const QString file = root.filePath(QStringLiteral("analysis.json"));
    writeFile(file, ungroupedAnalysis(1, [&](qsizetype) { return photoRecord(path, name); }));
    const auto loaded = AnalysisDocumentLoader::load(file);
    // A failed load reports its message; the ok() guard keeps error() from being read after a
    // success.
    QVERIFY2(loaded.ok(), loaded.ok() ? "" : qPrintable(loaded.error()->localizedDescription()));
    QCOMPARE(loaded.value().ungrouped.value(0).path, path);
}

// For every row the error names the analysis file itself and keeps no source root, as the document
// was never decoded. The message is a fixed prefix with the bare file name, followed by the
// underlying text.
void TestAnalysisDocumentLoader::damagedAnalysisFile()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, cause);
    QTemporaryDir root;
    const QString path = root.filePath(QStringLiteral("analysis.json"));
    // The "missing file" row skips the write, so the loader meets a path that does not exist and
    // reports the system's reason.
    if (!contents.isNull())
        writeFile(path, contents);

    const auto loaded = AnalysisDocumentLoader::load(path);
    QVERIFY(!loaded.ok());
    const auto *error = errorAs<AnalysisDocumentLoadError>(loaded.error());
    QVERIFY(error);
    QCOMPARE(error->kind(), AnalysisDocumentLoadError::Kind::analysisDocument);
    QCOMPARE(error->path(), path);
    QCOMPARE(error->sourceRoot(), std::nullopt);
    const QString underlying = error->underlying()->localizedDescription();
    QVERIFY2(underlying.contains(cause), qPrintable(underlying));
    QCOMPARE(error->localizedDescription(),
             QStringLiteral("Analysis file analysis.json is damaged or unreadable: ") + underlying);
}

void TestAnalysisDocumentLoader::damagedReviewState_data()
{
    // Rows cover an empty file, a truncated object and an object without "photos". hasSourceRoot
    // decides whether the analysis gives a photo folder for the error to carry.
    QTest::addColumn<QByteArray>("stateContents");
    QTest::addColumn<bool>("hasSourceRoot");
    QTest::newRow("empty file, with photo folder") << QByteArray("") << true;
    QTest::newRow("truncated file, without photo folder") << QByteArray(R"({"photos": {)") << false;
    QTest::newRow("no photos") << QByteArray("{}") << true;
}

void TestAnalysisDocumentLoader::damagedReviewState()
{
    QFETCH(QByteArray, stateContents);
    QFETCH(bool, hasSourceRoot);
    QTemporaryDir root;
    const QString path = root.filePath(QStringLiteral("session/analysis.json"));
    const QString statePath = root.filePath(QStringLiteral("session/review-state.json"));
    // The analysis names its review-state file by absolute path inside its own folder, so the
    // loader reads it, and the damaged contents fail the load.
    writeFile(path, json(analysis(statePath, hasSourceRoot ? std::optional<QString>("/shoot")
                                                           : std::nullopt)));
    writeFile(statePath, stateContents);

    const auto loaded = AnalysisDocumentLoader::load(path);
    QVERIFY(!loaded.ok());
    const auto *error = errorAs<AnalysisDocumentLoadError>(loaded.error());
    QVERIFY(error);
    QCOMPARE(error->kind(), AnalysisDocumentLoadError::Kind::reviewState);
    QCOMPARE(error->path(), statePath);
    // The analysis was decoded before the state file failed, so the error carries the analysis's
    // sourceRoot, or nullopt when it has none.
    QCOMPARE(error->sourceRoot(), hasSourceRoot ? std::optional<QString>("/shoot") : std::nullopt);
    // The message says the way forward: every way into the session reads this file again.
    const QString message = error->localizedDescription();
    QVERIFY2(message.startsWith(QStringLiteral("Review state review-state.json is damaged or "
                                               "unreadable: ") +
                                error->underlying()->localizedDescription()) &&
                 message.endsWith(QStringLiteral(" To open this analysis without its saved "
                                                 "decisions, rename or remove ") +
                                  QDir::toNativeSeparators(statePath) + QLatin1Char('.')),
             qPrintable(message));
}

// The underlying text ends differently in each row: with a period, with none (a period is added),
// and with a question mark (kept as is). The advice always follows after one space.
void TestAnalysisDocumentLoader::reviewStateMessageEndsItsSentences_data()
{
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("expected");
    const QString advice = QStringLiteral("To open this analysis without its saved decisions, "
                                          "rename or remove /s/review-state.json.");
    QTest::newRow("a link refused") << "/s is a symbolic link or not a folder of its own, and was "
                                       "not opened."
                                    << "Review state review-state.json is damaged or unreadable: "
                                       "/s is a symbolic link or not a folder of its own, and was "
                                       "not opened. " +
                                           advice;
    QTest::newRow("the system's reason") << "/s/review-state.json: Permission denied"
                                         << "Review state review-state.json is damaged or "
                                            "unreadable: /s/review-state.json: Permission "
                                            "denied. " +
                                                advice;
    QTest::newRow("a question") << "Is it there?"
                                << "Review state review-state.json is damaged or unreadable: Is "
                                   "it there? " +
                                       advice;
}

void TestAnalysisDocumentLoader::reviewStateMessageEndsItsSentences()
{
    QFETCH(QString, cause);
    QFETCH(QString, expected);
    // Built directly, without loading, so only the message assembly is tested.
    const AnalysisDocumentLoadError error = AnalysisDocumentLoadError::reviewState(
        QStringLiteral("/s/review-state.json"), std::nullopt, makeError<PlatformError>(cause));
    QCOMPARE(error.localizedDescription(), expected);
}

// The link's target is a valid state file, yet the link is refused. Its text says "was not read"
// and gives the path with native separators.
void TestAnalysisDocumentLoader::linkedReviewStateSaysSoInSentences()
{
    // A review-state file that is a link is refused, in sentences that end.
    QTemporaryDir root;
    const QString path = root.filePath(QStringLiteral("session/analysis.json"));
    const QString statePath = root.filePath(QStringLiteral("session/review-state.json"));
    writeFile(path, json(analysis(statePath, std::nullopt)));
    writeFile(root.filePath(QStringLiteral("elsewhere.json")), "{}");
    QVERIFY(QFile::link(root.filePath(QStringLiteral("elsewhere.json")), statePath));
    const auto loaded = AnalysisDocumentLoader::load(path);
    QVERIFY(!loaded.ok());
    QCOMPARE(loaded.error()->localizedDescription(),
             QStringLiteral("Review state review-state.json is damaged or unreadable: %1 is a "
                            "symbolic link, and was not read. To open this analysis without its "
                            "saved decisions, rename or remove %1.")
                 .arg(QDir::toNativeSeparators(statePath)));
}

void TestAnalysisDocumentLoader::savedDecisions_data()
{
    // Where the document points ($SESSION: the folder of the analysis file,
    // $ROOT: the folder above it), where the saved decisions lie, and what the
    // photos end with; "beside" is the review-state file next to the analysis.
    QTest::addColumn<QString>("declared"); // empty: the document names none
    QTest::addColumn<QString>("savedAt");  // empty: no saved decisions anywhere
    QTest::addColumn<QString>("expectedPath");
    QTest::addColumn<QStringList>("expected");

    // fromAnalysis is the analysis's own decisions; fromFile is those of savedDecisionsFile
    // applied over them.
    const QStringList fromAnalysis{"2 1 0 0", "none"};
    const QStringList fromFile{"2 1 0 0", "5 1 1 0"};
    QTest::newRow("no review-state path: the file beside is not read")
        << ""
        << "$SESSION/review-state.json"
        << "" << fromAnalysis;
    // A named file that is absent does not fail the load. The photos keep the analysis's
    // decisions, and the path is still reported.
    QTest::newRow("named file does not exist") << "$SESSION/review-state.json"
                                               << ""
                                               << "$SESSION/review-state.json" << fromAnalysis;
    QTest::newRow("saved decisions replace those of the analysis")
        << "$SESSION/review-state.json"
        << "$SESSION/review-state.json"
        << "$SESSION/review-state.json" << fromFile;
    // A relative declared path is resolved against the analysis file's folder.
    QTest::newRow("relative path inside the session")
        << "state/decisions.json"
        << "$SESSION/state/decisions.json"
        << "$SESSION/state/decisions.json" << fromFile;
    // An absolute path outside the session is replaced by the file beside the analysis. That file
    // does not exist here, so the analysis's decisions stay.
    QTest::newRow("path outside the session is not followed")
        << "$ROOT/elsewhere/review-state.json"
        << "$ROOT/elsewhere/review-state.json"
        << "$SESSION/review-state.json" << fromAnalysis;
    // The same replacement, but the file beside exists, so its decisions apply.
    QTest::newRow("moved session: its old location gives way to the file beside")
        << "/old/place/.tessaro/review-state.json"
        << "$SESSION/review-state.json"
        << "$SESSION/review-state.json" << fromFile;
}

void TestAnalysisDocumentLoader::savedDecisions()
{
    QFETCH(QString, declared);
    QFETCH(QString, savedAt);
    QFETCH(QString, expectedPath);
    QFETCH(QStringList, expected);

    QTemporaryDir root;
    // The expected paths are built from a cleaned root, so the text comparison at the end does not
    // hinge on how the temporary folder's path is spelled.
    const QString rootPath = QDir::cleanPath(root.path());
    const QString session = rootPath + QStringLiteral("/session");
    auto expand = [&](QString text) {
        return text.replace(QStringLiteral("$SESSION"), session)
            .replace(QStringLiteral("$ROOT"), rootPath);
    };
    const QString path = session + QStringLiteral("/analysis.json");
    writeFile(path, json(analysis(declared.isEmpty() ? std::nullopt
                                                     : std::optional<QString>(expand(declared)))));
    if (!savedAt.isEmpty())
        writeFile(expand(savedAt), savedDecisionsFile);
    // Needed only when no path is declared. In the other rows the file beside may be a real saved
    // file.
    if (declared.isEmpty()) // a broken file beside it would fail the load if it were read
        writeFile(session + QStringLiteral("/review-state.json"), "broken");

    const auto loaded = AnalysisDocumentLoader::load(path);
    QVERIFY2(loaded.ok(), loaded.ok() ? "" : qPrintable(loaded.error()->localizedDescription()));
    QCOMPARE(decisions(loaded.value()), expected);
    // The resolved path is compared as text; an empty expected value means none was set.
    QCOMPARE(loaded.value().reviewStatePath.value_or(QString()), expand(expectedPath));
    // The helper's counts are kept as written.
    QCOMPARE(loaded.value().summary.pickedCount, 1);
}

// The manifest maps b.nef to a derivative given relative to the session folder. The loaded photo
// must carry it as an absolute path under that folder, while a.jpg, absent from the manifest,
// keeps its original.
void TestAnalysisDocumentLoader::renderSourcesAreApplied()
{
    QTemporaryDir root;
    const QString session = QDir::cleanPath(root.path());
    const QString path = session + QStringLiteral("/analysis.json");
    writeFile(path, json(analysis(std::nullopt)));
    writeFile(session + QStringLiteral("/derivatives/000002.jpg"), "x");
    writeFile(session + QStringLiteral("/thumbnails/manifest.json"),
              R"([{"id": 2, "path": "/shoot/b.nef", "analysis_path": "derivatives/000002.jpg"}])");

    const auto loaded = AnalysisDocumentLoader::load(path);
    QVERIFY(loaded.ok());
    const auto &photos = loaded.value().groups.value(0).photos;
    QCOMPARE(photos.value(0).renderSource, PhotoRenderSource::original());
    QCOMPARE(photos.value(1).renderSource,
             PhotoRenderSource::derivative(session + QStringLiteral("/derivatives/000002.jpg")));
}

void TestAnalysisDocumentLoader::receivedSessionCannotSteerTheLoading_data()
{
    // A photo folder received as an archive, its ".tessaro" built by someone
    // else: `placement` (below the photo folder "Shoot") is made a link to
    // the matching file of "Documents/project", a FIFO, or a sparse file
    // larger than the helper ever writes.
    QTest::addColumn<QString>("placement");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("refusal"); // empty: the session loads
    const QString link = QStringLiteral("symbolic link");
    // Every link row is refused with the words "symbolic link": a link for the session folder, for
    // the analysis, or for the review state.
    QTest::newRow("session folder is a link") << ".tessaro"
                                              << "link" << link;
    QTest::newRow("analysis is a link") << ".tessaro/analysis.json"
                                        << "link" << link;
    QTest::newRow("review state is a link") << ".tessaro/review-state.json"
                                            << "link" << link;
    QTest::newRow("analysis is a FIFO") << ".tessaro/analysis.json"
                                        << "fifo"
                                        << "not a regular file";
    // A FIFO in place of either manifest must neither block nor fail the load. Empty refusal means
    // the session loads with its own decisions.
    QTest::newRow("manifest is a FIFO") << ".tessaro/thumbnails/manifest.json"
                                        << "fifo"
                                        << "";
    QTest::newRow("planted cache manifest is a FIFO") << ".tessaro/cache/manifest.json"
                                                      << "fifo"
                                                      << "";
    // A sparse analysis past the size limit is refused with the system's text for EFBIG.
    QTest::newRow("huge sparse analysis") << ".tessaro/analysis.json"
                                          << "sparse" << QString::fromLocal8Bit(strerror(EFBIG));
    QTest::newRow("huge sparse manifest") << ".tessaro/thumbnails/manifest.json"
                                          << "sparse"
                                          << "";
    QTest::newRow("huge sparse planted manifest") << ".tessaro/cache/manifest.json"
                                                  << "sparse"
                                                  << "";
}

void TestAnalysisDocumentLoader::receivedSessionCannotSteerTheLoading()
{
    QFETCH(QString, placement);
    QFETCH(QString, kind);
    QFETCH(QString, refusal);
    QTemporaryDir root;
    const QString shoot = root.filePath(QStringLiteral("Shoot"));
    const QString project = root.filePath(QStringLiteral("Documents/project"));
    // Both folders hold a whole session; the one in "Documents" is the
    // receiver's own, with decisions the received session must not show.
    for (const QString &folder : QStringList{shoot + QStringLiteral("/.tessaro"), project}) {
        writeFile(folder + QStringLiteral("/analysis.json"),
                  json(analysis(QStringLiteral("review-state.json"), std::nullopt)));
        writeFile(folder + QStringLiteral("/thumbnails/manifest.json"), "[]");
        writeFile(folder + QStringLiteral("/review-state.json"), R"({"photos": {}})");
    }
    // Only the project's state file then gets decisions. A load that followed a link into it would
    // show "5 1 1 0" for b.nef instead of "none".
    writeFile(project + QStringLiteral("/review-state.json"), savedDecisionsFile);

    const QString at = shoot + QLatin1Char('/') + placement;
    QDir().mkpath(QFileInfo(at).path());
    if (kind == QLatin1String("link")) {
        // The existing file or folder must go first, as a link cannot be created over it.
        QVERIFY(QFileInfo(at).isDir() ? QDir(at).removeRecursively() : QFile::remove(at));
        // Strips ".tessaro" from the placement, so ".tessaro/analysis.json" points at project +
        // "/analysis.json" and ".tessaro" at the project folder itself. The link is relative to
        // its own folder.
        const QString target = project + placement.mid(int(qstrlen(".tessaro")));
        QVERIFY(QFile::link(QDir(QFileInfo(at).path()).relativeFilePath(target), at));
    } else if (kind == QLatin1String("fifo")) {
        QFile::remove(at);
        QVERIFY(::mkfifo(QFile::encodeName(at).constData(), 0600) == 0);
    } else {
        // 600 MiB long, a few bytes on disk; above every limit of the files read.
        QFile file(at);
        QVERIFY(file.open(QIODevice::ReadWrite | QIODevice::Truncate));
        // Resizing extends the file without writing its bytes.
        QVERIFY(file.resize(qint64(600) << 20));
    }

    // Peak resident size is sampled before and after, to tell a refusal by size from a full read.
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    std::optional<Result<AnalysisDocument>> loaded;
    // The load runs inside OddFiles::finishesWithin with the odd file's path. A false result fails
    // the test as a hang, and `loaded` is set from inside the lambda.
    QVERIFY2(OddFiles::finishesWithin(at,
                                      [&] {
                                          loaded = AnalysisDocumentLoader::load(
                                              shoot + QStringLiteral("/.tessaro/analysis.json"));
                                      }),
             "the loading hung");
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    // Nothing near the file's size was held: it was refused by its size, not read.
    QVERIFY2(
        after.ru_maxrss - before.ru_maxrss < 64 * 1024,
        qPrintable(QStringLiteral("peak grew by %1 KiB").arg(after.ru_maxrss - before.ru_maxrss)));
    // No refusal expected: the load must succeed and show the shoot's own decisions, not the
    // project's.
    if (refusal.isEmpty()) {
        if (!loaded->ok())
            QFAIL(qPrintable(loaded->error()->localizedDescription()));
        QCOMPARE(decisions(loaded->value()), QStringList({"2 1 0 0", "none"}));
        return;
    }
    QVERIFY(!loaded->ok());
    const QString description = loaded->error()->localizedDescription();
    QVERIFY2(description.contains(refusal), qPrintable(description));
}

// Runs the tests under a QCoreApplication, without any GUI.
QTEST_GUILESS_MAIN(TestAnalysisDocumentLoader)
#include "tst_analysisdocumentloader.moc"
