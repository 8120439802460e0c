/*
 * Checks what the helper does with an output session kept inside the photo folder under .tessaro,
 * when that folder may hold links, planted files, forged manifests, claim lists and cache records.
 * init gives each test a fresh folder of three photos an hour apart, plus a scratch home folder of
 * decoy files. Most tests run the helper once to make a real session, tamper with it, and run
 * again. They then compare folder snapshots, manifest numbers or the done message. Others feed
 * crafted bytes to the AnalysisOutputFolder and PhotoRecordCache parsers directly, checking which
 * entries are kept and that parsing stays within a memory bound.
 */
#include "HelperTestFolder.h"

#include "analysis/AnalysisDocumentLoader.h"
#include "helper/AnalysisOutputFolder.h"
#include "helper/HelperStages.h"
#include "helper/PhotoRecordCache.h"
#include "support/HostileJson.h"
#include "support/MemoryBound.h"
#include "support/TestFiles.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QtTest>

#include <cmath>
#include <fcntl.h>
#include <limits>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Forged quality and capture values; the tests expect records or numbers holding them to be
// rejected.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// Returns an empty array when the file cannot be opened, and also when its text does not parse to
// a JSON array.
QJsonArray readArray(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).array()
                                          : QJsonArray();
}

// The done line says how many photos were decoded and how many came from the cache.
QString doneMessage(const HelperRun &run)
{
    // Takes the first progress line whose stage is done. With none, it returns an empty string, so
    // every contains check on it fails.
    for (const QJsonObject &event : run.eventsOfType(QStringLiteral("progress"))) {
        if (event.value(QStringLiteral("stage")).toString() == QLatin1String("done"))
            return event.value(QStringLiteral("message")).toString();
    }
    return QString();
}

// A record the decoder keeps, as the sound row shows; cacheRecordsAreCheckedAsOutsideInput spoils
// one field of it at a time.
PhotoRecord soundRecord()
{
    PhotoRecord record;
    record.path = QStringLiteral("/p/a.jpg");
    record.fileSize = 1234;
    record.modifiedNanoseconds = 5678;
    record.width = 640;
    record.height = 480;
    record.captureSeconds = 1704103200.5;
    record.features = QByteArray(64, 'f');
    record.quality = {0.5, 0.25, 0.75};
    return record;
}

} // namespace

// A photo folder that comes with its session ("Keep with Photo Folder": the
// output is the folder's own .tessaro, the cache inside it), as an archive
// restores it with its links: whatever it holds, the helper writes and removes
// nothing outside the session, and takes nothing it finds there on trust.
class HelperHostileOutputTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void plantedEntryRefusesTheRun_data();
    void plantedEntryRefusesTheRun();
    void linkedSessionFolderIsNeitherLockedNorWrittenThrough_data();
    void linkedSessionFolderIsNeitherLockedNorWrittenThrough();
    void onlyWhatTheHelperWroteIsRemoved();
    void forgedManifestNumbersGiveEachPhotoItsOwnThumbnail();
    void lastManifestNumberKeepsNewPhotosInRange();
    void oversizedClaimFileClaimsNothing_data();
    void oversizedClaimFileClaimsNothing();
    void manifestNumbersAreCheckedAsOutsideInput_data();
    void manifestNumbersAreCheckedAsOutsideInput();
    void hostileListsCostNoMoreThanTheirText_data();
    void hostileListsCostNoMoreThanTheirText();
    void listsLongerThanAnySessionAreNotOurs_data();
    void listsLongerThanAnySessionAreNotOurs();
    void unsoundCacheRecordsAreReadAgain();
    void cacheRecordsAreCheckedAsOutsideInput_data();
    void cacheRecordsAreCheckedAsOutsideInput();
    void oversizedCacheIsNotRead();
    void outputInThePhotoFolderIsNotAnalysed();

private:
    // The session is the photo folder's own .tessaro and the cache sits inside it, so anything
    // planted in the photo folder can reach both.
    QString session() const { return m_folder->photos() + QStringLiteral("/.tessaro"); }
    QString cache() const { return session() + QStringLiteral("/cache"); }
    // A scratch folder outside the photo folder; the planted relative links lead here.
    QString home() const { return m_folder->scratch(QStringLiteral("home")); }
    HelperRun runOnSession() const
    {
        return HelperTestFolder::runOn(m_folder->photos(), session(), cache());
    }
    QJsonArray manifest() const
    {
        return readArray(session() + QStringLiteral("/thumbnails/manifest.json"));
    }

    // Replaced by init before each test, which destroys the previous folder, so no test sees
    // another's session.
    std::unique_ptr<HelperTestFolder> m_folder;
};

// QtTest calls this before each test function and each data row. It writes shot0 to shot2 at
// 14:00, 15:00 and 16:00, and fills home with decoys, two of them named like the helper's own
// image files.
void HelperHostileOutputTest::init()
{
    m_folder = std::make_unique<HelperTestFolder>();
    QVERIFY(m_folder->isValid());
    const QDateTime start(QDate(2024, 6, 1), QTime(14, 0), Qt::UTC);
    for (int i = 0; i < 3; ++i) {
        QVERIFY(m_folder->write(QStringLiteral("shot%1.jpg").arg(i),
                                jpegTakenAt(start.addSecs(3600 * i), 320, 240, i)));
    }
    // What a link in a received folder could reach: a home folder of its own.
    for (const char *name : {".bashrc", ".profile", ".gitconfig", ".netrc", "42.jpg", "000001.jpg"})
        QVERIFY(writeTestFile(home() + u'/' + QLatin1String(name), QByteArray("keep ") + name));
}

// Each row plants one entry in the session before a run. For analysedBefore rows, a real run first
// makes the session, and then the real file is deleted so the link can take its place.
void HelperHostileOutputTest::plantedEntryRefusesTheRun_data()
{
    QTest::addColumn<QString>("entry"); // below the photo folder
    QTest::addColumn<QString>("link");  // what it links to; empty: a plain file
    QTest::addColumn<bool>("analysedBefore");

    // Relative links, as an archive restores them, each reaching the home folder.
    QTest::newRow("thumbnails") << ".tessaro/thumbnails"
                                << "../../home" << false;
    QTest::newRow("derivatives") << ".tessaro/derivatives"
                                 << "../../home" << false;
    // A link is resolved from the folder that holds it. From photos/.tessaro, ../../home climbs to
    // the photo folder's parent, where home sits, while .tessaro itself lies in photos, so one ..
    // is enough.
    QTest::newRow("the session folder") << ".tessaro"
                                        << "../home" << false;
    QTest::newRow("the cache folder") << ".tessaro/cache"
                                      << "../../home" << false;
    QTest::newRow("the manifest") << ".tessaro/thumbnails/manifest.json"
                                  << "../../../home/.bashrc" << true;
    QTest::newRow("the pending numbers") << ".tessaro/thumbnails/pending-numbers.json"
                                         << "../../../home/.gitconfig" << false;
    QTest::newRow("analysis.json") << ".tessaro/analysis.json"
                                   << "../../home/.profile" << true;
    QTest::newRow("the cache file") << ".tessaro/cache/photo-records.bin"
                                    << "../../../home/.netrc" << true;
    // No link: a plain file where the helper expects the thumbnails folder.
    QTest::newRow("thumbnails as a file") << ".tessaro/thumbnails" << QString() << false;
}

// Whatever is planted, the run must exit with 1 and no result line, and emit exactly one error
// naming the planted entry on one line. Both the home folder and the photo folder must be left
// exactly as snapshotted.
void HelperHostileOutputTest::plantedEntryRefusesTheRun()
{
    QFETCH(QString, entry);
    QFETCH(QString, link);
    QFETCH(bool, analysedBefore);
    if (analysedBefore) {
        QCOMPARE(runOnSession().exitCode, 0);
        // QFile::link does not replace an existing path, so the file the first run wrote is
        // removed first.
        QVERIFY(QFile::remove(m_folder->photos() + u'/' + entry));
    }
    const QString path = m_folder->photos() + u'/' + entry;
    // Makes the entry's parent folders, which do not exist yet below .tessaro in a folder that was
    // never analysed.
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    if (link.isEmpty())
        QVERIFY(writeTestFile(path, "not a folder"));
    else
        QVERIFY(QFile::link(link, path));
    // Snapshots are taken after planting, so the planted entry is part of what must stay
    // unchanged.
    const QMap<QString, QByteArray> homeBefore = folderSnapshot(home());
    const QMap<QString, QByteArray> photosBefore = folderSnapshot(m_folder->photos());

    QElapsedTimer clock;
    clock.start();
    const HelperRun run = runOnSession();
    // The time is only logged, not checked.
    qInfo("refused in %lld ms", clock.elapsed());

    QCOMPARE(run.exitCode, 1);
    QVERIFY(run.eventsOfType(QStringLiteral("result")).isEmpty());
    const QList<QJsonObject> errors = run.eventsOfType(QStringLiteral("error"));
    QCOMPARE(errors.size(), 1);
    const QString message = errors.first().value(QStringLiteral("message")).toString();
    // The planted path's last component, such as manifest.json or .tessaro, must appear in the
    // message.
    QVERIFY2(message.contains(QFileInfo(path).fileName()) && !message.contains(u'\n'),
             qPrintable(message));
    QCOMPARE(folderSnapshot(home()), homeBefore);
    QCOMPARE(folderSnapshot(m_folder->photos()), photosBefore);
}

// In the heldThere row, the test holds an exclusive lock on the home folder first, so a run that
// followed the link and tried to lock there would block or fail instead of reporting the link.
void HelperHostileOutputTest::linkedSessionFolderIsNeitherLockedNorWrittenThrough_data()
{
    QTest::addColumn<QString>("output"); // below the photo folder
    QTest::addColumn<bool>("heldThere"); // another run writes where the link leads
    QTest::newRow("the session folder, where another run writes") << ".tessaro" << true;
    QTest::newRow("a folder in the session folder") << ".tessaro/run" << false;
}

void HelperHostileOutputTest::linkedSessionFolderIsNeitherLockedNorWrittenThrough()
{
    // The run's lock is on the folder it writes in: a ".tessaro" that leads
    // elsewhere is refused with the run's own message before anything is
    // made, locked or waited for where it leads.
    QFETCH(QString, output);
    QFETCH(bool, heldThere);
    QVERIFY(QFile::link(QStringLiteral("../home"), session()));
    const QMap<QString, QByteArray> homeBefore = folderSnapshot(home());
    // Opened as a directory descriptor so flock can lock the folder itself; the guard closes it on
    // any exit, which also releases the lock.
    const int held =
        ::open(QFile::encodeName(home()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(held >= 0);
    const auto closing = qScopeGuard([held] { ::close(held); });
    // LOCK_NB makes this fail at once rather than wait if the lock is already taken.
    if (heldThere)
        QCOMPARE(::flock(held, LOCK_EX | LOCK_NB), 0);

    // In the second row the output is .tessaro/run, so the link is one level above the output and
    // must still be found.
    const HelperRun run =
        HelperTestFolder::runOn(m_folder->photos(), m_folder->photos() + u'/' + output, cache());

    QCOMPARE(run.exitCode, 1);
    const QList<QJsonObject> errors = run.eventsOfType(QStringLiteral("error"));
    QCOMPARE(errors.size(), 1);
    const QString message = errors.first().value(QStringLiteral("message")).toString();
    // In both rows the message names the session path, not the output path.
    QVERIFY2(message.contains(session() + QStringLiteral(" is a symbolic link")),
             qPrintable(message));
    QCOMPARE(folderSnapshot(home()), homeBefore);
}

// Plants foreign files in both asset folders, removes one photo and adds another. The second run
// must delete only the gone photo's thumbnail and the partial file, and give the new photo a
// number no existing file uses.
void HelperHostileOutputTest::onlyWhatTheHelperWroteIsRemoved()
{
    QCOMPARE(runOnSession().exitCode, 0);
    const QString thumbnails = session() + QStringLiteral("/thumbnails");
    QCOMPARE(manifest().size(), 3);
    // Files the helper never wrote, some named as it names its own.
    const QStringList foreign = {QStringLiteral("/.hidden-note"), QStringLiteral("/42.jpg"),
                                 QStringLiteral("/000077.jpg"), QStringLiteral("/000004.jpg")};
    for (const QString &name : foreign)
        QVERIFY(writeTestFile(thumbnails + name, "not ours"));
    // A number is in use when either asset folder has a file of its name.
    const QString foreignDerivative = session() + QStringLiteral("/derivatives/000005.jpg");
    QVERIFY(writeTestFile(foreignDerivative, "not ours"));
    // A half-written file under a partial-file name; the second run must clear it.
    const QString leftover = thumbnails + QStringLiteral("/.tessaro-partial-000002.jpg-x1");
    QVERIFY(writeTestFile(leftover, "half written"));
    // One photo goes: its thumbnail, named by the manifest, goes with it.
    QString goneThumbnail;
    // Finds shot1's number in the manifest; thumbnailName turns it into the file name checked
    // before and after.
    for (const QJsonValue &entry : manifest()) {
        if (entry[QStringLiteral("path")].toString().endsWith(QLatin1String("shot1.jpg")))
            goneThumbnail =
                AnalysisOutputFolder::thumbnailName(entry[QStringLiteral("id")].toInt());
    }
    QVERIFY(QFile::exists(thumbnails + u'/' + goneThumbnail));
    QVERIFY(QFile::remove(m_folder->photos() + QStringLiteral("/shot1.jpg")));
    // new.jpg needs a number, which the checks below expect to avoid 4, 5 and 77.
    QVERIFY(m_folder->write(QStringLiteral("new.jpg"), jpegTakenAt(QDateTime(), 320, 240, 9)));

    QCOMPARE(runOnSession().exitCode, 0);
    for (const QString &name : foreign) {
        QFile file(thumbnails + name);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(name));
        QCOMPARE(file.readAll(), QByteArray("not ours"));
    }
    // 8 is the length of "not ours", so the foreign derivative still holds its text's size.
    QVERIFY(QFileInfo(foreignDerivative).size() == 8);
    QVERIFY(!QFile::exists(leftover));
    QVERIFY(!QFile::exists(thumbnails + u'/' + goneThumbnail));
    // The new photo took a number no file used.
    QSet<int> ids;
    for (const QJsonValue &entry : manifest())
        ids.insert(entry[QStringLiteral("id")].toInt());
    // Three photos remain, shot0, shot2 and new, each with its own number, and none of them uses
    // 4, 5 or 77, whose files were planted.
    QCOMPARE(ids.size(), 3);
    QVERIFY(!ids.contains(4) && !ids.contains(5) && !ids.contains(77));
}

// Gives every entry of a real manifest the number 7 and adds an entry numbered 1e300 for a new
// photo. After a run, all four photos must have distinct numbers within 1 to largestId, each with
// its thumbnail file.
void HelperHostileOutputTest::forgedManifestNumbersGiveEachPhotoItsOwnThumbnail()
{
    QCOMPARE(runOnSession().exitCode, 0);
    QJsonArray forged;
    for (QJsonValue entry : manifest()) {
        QJsonObject object = entry.toObject();
        object.insert(QStringLiteral("id"), 7);
        forged.append(object);
    }
    forged.append(QJsonObject{
        {QStringLiteral("id"), 1e300},
        {QStringLiteral("path"), QString(m_folder->photos() + QStringLiteral("/huge.jpg"))}});
    QVERIFY(writeTestFile(session() + QStringLiteral("/thumbnails/manifest.json"),
                          QJsonDocument(forged).toJson()));
    QVERIFY(m_folder->write(QStringLiteral("huge.jpg"), jpegTakenAt(QDateTime(), 320, 240, 5)));

    QCOMPARE(runOnSession().exitCode, 0);
    QSet<qint64> ids;
    for (const QJsonValue &entry : manifest()) {
        // Read as a double and cut to qint64, so a number beyond int's range is still seen as
        // large by the range check.
        const qint64 id = qint64(entry[QStringLiteral("id")].toDouble());
        QVERIFY(id >= 1 && id <= AnalysisOutputFolder::largestId);
        ids.insert(id);
        QVERIFY(QFileInfo(session() + QStringLiteral("/thumbnails/") +
                          AnalysisOutputFolder::thumbnailName(id))
                    .isFile());
    }
    QCOMPARE(ids.size(), 4);
}

// Moves one photo's thumbnail and manifest number to largestId and adds a photo. The new number
// must stay in range, and a further run must decode nothing and leave the same files.
void HelperHostileOutputTest::lastManifestNumberKeepsNewPhotosInRange()
{
    QCOMPARE(runOnSession().exitCode, 0);
    // The largest number a manifest may hold, given to one photo with its files.
    const QString thumbnails = session() + QStringLiteral("/thumbnails/");
    QJsonArray forged = manifest();
    QJsonObject first = forged.at(0).toObject();
    const QString oldName =
        AnalysisOutputFolder::thumbnailName(first[QStringLiteral("id")].toInt());
    const QString lastName = AnalysisOutputFolder::thumbnailName(AnalysisOutputFolder::largestId);
    // With its file renamed to match, the forged entry stays consistent, and that photo comes from
    // the cache, as the done message below checks with 1 decoded and 3 from the cache.
    QVERIFY(QFile::rename(thumbnails + oldName, thumbnails + lastName));
    first.insert(QStringLiteral("id"), double(AnalysisOutputFolder::largestId));
    forged.replace(0, first);
    QVERIFY(writeTestFile(thumbnails + QStringLiteral("manifest.json"),
                          QJsonDocument(forged).toJson()));
    QVERIFY(m_folder->write(QStringLiteral("new.jpg"), jpegTakenAt(QDateTime(), 320, 240, 9)));

    HelperRun run = runOnSession();
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(doneMessage(run).contains(QLatin1String("1 decoded, 3 from the cache")),
             qPrintable(doneMessage(run)));
    for (const QJsonValue &entry : manifest()) {
        const qint64 id = qint64(entry[QStringLiteral("id")].toDouble());
        QVERIFY2(id >= 1 && id <= AnalysisOutputFolder::largestId, qPrintable(QString::number(id)));
    }
    // Every photo is now known: the next run reads none and leaves no file more.
    const QStringList filesBefore = QDir(thumbnails).entryList(QDir::Files);
    run = runOnSession();
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(doneMessage(run).contains(QLatin1String("0 decoded, 4 from the cache")),
             qPrintable(doneMessage(run)));
    QCOMPARE(QDir(thumbnails).entryList(QDir::Files), filesBefore);
}

// Each row claims 50 plus numbers from 1000 upward: the first row claims 11 numbers (50 and 1000
// to 1009), the second 200,001.
void HelperHostileOutputTest::oversizedClaimFileClaimsNothing_data()
{
    QTest::addColumn<int>("numbers"); // claimed beside 50
    QTest::addColumn<bool>("removed");

    // What a stopped run leaves: its claimed files go once a run completes.
    QTest::newRow("as a run writes it") << 10 << true;
    // Far more than a folder of three photos could claim: not read at all.
    QTest::newRow("200,000 numbers") << 200'000 << false;
}

// Plants a file under number 50 and a claim list naming 50, then runs. The claim file is gone in
// both rows, but the file under 50 is removed only when the list was read, and the new photo never
// receives 50.
void HelperHostileOutputTest::oversizedClaimFileClaimsNothing()
{
    QFETCH(int, numbers);
    QFETCH(bool, removed);
    QCOMPARE(runOnSession().exitCode, 0);
    const QString thumbnails = session() + QStringLiteral("/thumbnails/");
    const QString claimedFile = thumbnails + AnalysisOutputFolder::thumbnailName(50);
    QVERIFY(writeTestFile(claimedFile, "under a claimed number"));
    QJsonArray claims{50};
    for (int i = 0; i < numbers; ++i)
        claims.append(1000 + i);
    QVERIFY(writeTestFile(thumbnails + QStringLiteral("pending-numbers.json"),
                          QJsonDocument(claims).toJson()));
    QVERIFY(m_folder->write(QStringLiteral("new.jpg"), jpegTakenAt(QDateTime(), 320, 240, 9)));

    QCOMPARE(runOnSession().exitCode, 0);
    QCOMPARE(!QFile::exists(claimedFile), removed);
    QVERIFY(!QFile::exists(thumbnails + QStringLiteral("pending-numbers.json")));
    // A number it claimed is never given to a new photo while its file is there.
    QSet<qint64> ids;
    for (const QJsonValue &entry : manifest())
        ids.insert(qint64(entry[QStringLiteral("id")].toDouble()));
    // Four numbers: the three photos plus new.jpg.
    QCOMPARE(ids.size(), 4);
    QVERIFY(!ids.contains(50));
}

// Each row gives manifest text and the paths expected to keep their number; a path whose entry
// fails any check, or that shares its number or path with another entry, is absent.
void HelperHostileOutputTest::manifestNumbersAreCheckedAsOutsideInput_data()
{
    QTest::addColumn<QByteArray>("manifest");
    QTest::addColumn<QStringList>("kept"); // paths whose number is taken

    QTest::newRow("sound") << QByteArray(R"([{"id":1,"path":"/a"},{"id":2,"path":"/b"}])")
                           << QStringList{"/a", "/b"};
    // A number used twice drops both /a and /b, leaving only /c.
    QTest::newRow("one number twice")
        << QByteArray(R"([{"id":3,"path":"/a"},{"id":3,"path":"/b"},{"id":4,"path":"/c"}])")
        << QStringList{"/c"};
    QTest::newRow("one path twice")
        << QByteArray(R"([{"id":1,"path":"/a"},{"id":2,"path":"/a"}])") << QStringList{};
    // Only 999999999 survives here; 0, -5, 1e300 and 1000000000 are all rejected.
    QTest::newRow("out of range")
        << QByteArray(R"([{"id":0,"path":"/a"},{"id":-5,"path":"/b"},{"id":1e300,"path":"/c"},)"
                      R"({"id":1000000000,"path":"/d"},{"id":999999999,"path":"/e"}])")
        << QStringList{"/e"};
    // A fractional number, a number written as a string and an empty path are each rejected.
    QTest::newRow("not whole numbers")
        << QByteArray(R"([{"id":1.5,"path":"/a"},{"id":"2","path":"/b"},{"id":3,"path":""}])")
        << QStringList{};
    // An object instead of an array yields nothing.
    QTest::newRow("not a manifest") << QByteArray("{\"id\":1}") << QStringList{};
}

// Only the sorted set of paths is compared, not the numbers given to them.
void HelperHostileOutputTest::manifestNumbersAreCheckedAsOutsideInput()
{
    QFETCH(QByteArray, manifest);
    QFETCH(QStringList, kept);
    const QHash<QString, qint64> ids = AnalysisOutputFolder::manifestIds(manifest);
    QStringList paths = ids.keys();
    paths.sort();
    QCOMPARE(paths, kept);
}

// The same text serves as a whole manifest, as the value of an unknown member inside an entry, and
// as a claim list.
void HelperHostileOutputTest::hostileListsCostNoMoreThanTheirText_data()
{
    QTest::addColumn<bool>("manifest"); // else the claim list
    QTest::addColumn<QByteArray>("text");
    // 24 MB each; a tree of them takes hundreds.
    const QByteArray zeros = HostileJson::zeros(12'000'000);
    QTest::newRow("manifest of zeros") << true << zeros;
    QTest::newRow("manifest entry's unknown member")
        << true << QByteArray(R"([{"id": 1, "path": "/a", "bulk": )") + zeros + "}]";
    QTest::newRow("claims of zeros") << false << zeros;
}

void HelperHostileOutputTest::hostileListsCostNoMoreThanTheirText()
{
    QFETCH(bool, manifest);
    QFETCH(QByteArray, text);
    // The parse must stay within twice the text's size in memory, and find at most one manifest
    // entry or no claims.
    QVERIFY(MemoryBound::runsWithin(2 * text.size(), [&] {
        // The unknown-member row may still yield its one entry with id 1 and path /a, hence at
        // most one.
        return manifest ? AnalysisOutputFolder::manifestIds(text).size() <= 1
                        : AnalysisOutputFolder::pendingIds(text).isEmpty();
    }));
}

// Exactly maximumEntries entries are read in full; with one more, nothing is read, not even the
// first maximumEntries.
void HelperHostileOutputTest::listsLongerThanAnySessionAreNotOurs_data()
{
    QTest::addColumn<bool>("manifest"); // else the claim list
    QTest::addColumn<qsizetype>("entries");
    QTest::addColumn<bool>("read");
    const qsizetype most = AnalysisDecoding::maximumEntries;
    QTest::newRow("manifest as long as a session's") << true << most << true;
    QTest::newRow("manifest one longer") << true << most + 1 << false;
    QTest::newRow("claims as many as a session's photos") << false << most << true;
    QTest::newRow("claims one more") << false << most + 1 << false;
}

void HelperHostileOutputTest::listsLongerThanAnySessionAreNotOurs()
{
    QFETCH(bool, manifest);
    QFETCH(qsizetype, entries);
    QFETCH(bool, read);
    const QByteArray text = HostileJson::joined(entries, [&](qsizetype i) -> QByteArray {
        // Entries number from 1 with one path per number, so entry 0 is
        // {"id":1,"path":"/p/1.jpg"}; claims are the plain numbers from 1 upward.
        return manifest ? QStringLiteral(R"({"id":%1,"path":"/p/%1.jpg"})").arg(i + 1).toUtf8()
                        : QByteArray::number(i + 1);
    });
    const qsizetype found = manifest ? AnalysisOutputFolder::manifestIds(text).size()
                                     : AnalysisOutputFolder::pendingIds(text).size();
    // Rows that are read expect every entry back, so no entry is lost to a duplicate or range
    // check.
    QCOMPARE(found, read ? entries : 0);
}

// Spoils two cached records with a NaN score and an infinite sharpness. Those two photos must be
// decoded again while the third comes from the cache, and the written analysis must hold no inf or
// nan and load in the application.
void HelperHostileOutputTest::unsoundCacheRecordsAreReadAgain()
{
    QCOMPARE(runOnSession().exitCode, 0);
    // Decoding with the standard stage version reads the file the run just wrote.
    const QByteArray version = HelperStages::standard().version();
    QFile file(cache() + u'/' + PhotoRecordCache::fileName());
    QVERIFY(file.open(QIODevice::ReadOnly));
    std::optional<QHash<QString, PhotoRecord>> records =
        PhotoRecordCache::decode(file.readAll(), version);
    file.close();
    QVERIFY(records && records->size() == 3);
    // values() follows the hash's order, so which two photos are spoiled is not fixed; the
    // expected counts do not depend on it.
    QList<PhotoRecord> forged = records->values();
    forged[0].quality.score = notANumber;
    forged[1].quality.sharpness = infinity;
    // Re-encoded with the same version, so only the bad values, not a version mismatch, can cause
    // the two re-reads.
    QVERIFY(writeTestFile(file.fileName(), PhotoRecordCache::encode(version, forged)));

    const HelperRun run = runOnSession();
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(doneMessage(run).contains(QLatin1String("2 decoded, 1 from the cache")),
             qPrintable(doneMessage(run)));
    QFile analysis(session() + QStringLiteral("/analysis.json"));
    QVERIFY(analysis.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(analysis.readAll());
    // Matches a JSON member whose value starts with inf or nan, with or without a minus sign, in
    // any letter case.
    static const QRegularExpression notANumberValue(QStringLiteral(R"(:\s*-?(inf|nan))"),
                                                    QRegularExpression::CaseInsensitiveOption);
    QVERIFY(!text.contains(notANumberValue));
    // What the window opens it with.
    const Result<AnalysisDocument> loaded = AnalysisDocumentLoader::load(analysis.fileName());
    QVERIFY2(loaded, loaded ? "" : qPrintable(loaded.error()->localizedDescription()));
}

void HelperHostileOutputTest::cacheRecordsAreCheckedAsOutsideInput_data()
{
    // In the test's switch, field 0 is score, 1 sharpness, 2 exposure, 3 capture time, 4 width and
    // 5 height; only the sound row expects the record kept.
    QTest::addColumn<int>("field");
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("kept");

    QTest::newRow("sound") << 0 << 0.5 << true;
    QTest::newRow("score NaN") << 0 << notANumber << false;
    QTest::newRow("score infinite") << 0 << infinity << false;
    QTest::newRow("score above one") << 0 << 1.5 << false;
    QTest::newRow("sharpness infinite") << 1 << -infinity << false;
    QTest::newRow("exposure negative") << 2 << -0.1 << false;
    QTest::newRow("capture time NaN") << 3 << notANumber << false;
    QTest::newRow("width huge") << 4 << 1e9 << false;
    // A height of 0.
    QTest::newRow("no size") << 5 << 0.0 << false;
}

void HelperHostileOutputTest::cacheRecordsAreCheckedAsOutsideInput()
{
    QFETCH(int, field);
    QFETCH(double, value);
    QFETCH(bool, kept);
    PhotoRecord record = soundRecord();
    switch (field) {
    case 0:
        record.quality.score = value;
        break;
    case 1:
        record.quality.sharpness = value;
        break;
    case 2:
        record.quality.exposure = value;
        break;
    case 3:
        record.captureSeconds = value;
        break;
    case 4:
        // Width and height are integers; 1e9 converts to qint64 exactly.
        record.width = qint64(value);
        break;
    case 5:
        record.height = qint64(value);
        break;
    }
    PhotoRecord other = soundRecord();
    other.path = QStringLiteral("/p/b.jpg");
    // Both records are encoded and decoded with the version "v", so a dropped record can only be
    // due to its own values.
    const auto records =
        PhotoRecordCache::decode(PhotoRecordCache::encode("v", {record, other}), "v");
    QVERIFY(records);
    // A record that fails is dropped alone; the sound one beside it stays.
    QCOMPARE(records->contains(record.path), kept);
    QVERIFY(records->contains(other.path));
}

// Writes a valid empty cache, then grows the file with resize to 1900 << 20 = 1,992,294,400 bytes.
// The run must finish within 20 seconds, decode all three photos, and leave a cache under 1 << 20
// = 1,048,576 bytes.
void HelperHostileOutputTest::oversizedCacheIsNotRead()
{
    QCOMPARE(runOnSession().exitCode, 0);
    const QString path = cache() + u'/' + PhotoRecordCache::fileName();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite | QIODevice::Truncate));
    QVERIFY(file.write(PhotoRecordCache::encode(HelperStages::standard().version(), {})));
    // Sparse: 1.9 GB of nothing, on no disk space.
    QVERIFY(file.resize(qint64(1900) << 20));
    file.close();

    QElapsedTimer clock;
    clock.start();
    const HelperRun run = runOnSession();
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY2(doneMessage(run).contains(QLatin1String("3 decoded")), qPrintable(doneMessage(run)));
    QVERIFY(QFileInfo(path).size() < 1 << 20);
}

// With output and photo folder the same, each of two runs must keep exactly three manifest
// entries, so the second does not take the first run's thumbnails for new photos; the analysis
// must name no path under thumbnails/.
void HelperHostileOutputTest::outputInThePhotoFolderIsNotAnalysed()
{
    const QString photos = m_folder->photos();
    for (int run = 0; run < 2; ++run) {
        const HelperRun result = HelperTestFolder::runOn(photos, photos, m_folder->cache());
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(readArray(photos + QStringLiteral("/thumbnails/manifest.json")).size(), 3);
    }
    QFile analysis(photos + QStringLiteral("/analysis.json"));
    QVERIFY(analysis.open(QIODevice::ReadOnly));
    QVERIFY(!analysis.readAll().contains("thumbnails/"));
}

QTEST_GUILESS_MAIN(HelperHostileOutputTest)
#include "tst_helperhostileoutput.moc"
