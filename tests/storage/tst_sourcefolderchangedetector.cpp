/*
 * Tests the change detector, which compares the photos an analysis document records with a fresh
 * inventory of the photo folder. It counts added, removed and modified photos, decides when a RAW
 * upgrade is available, and judges a stored analysis for each storage mode. Before each test, init
 * writes three empty photos and records them in m_document with their on-disk size and
 * modification time, so an untouched folder compares as unchanged. Each test changes the folder or
 * a copy of the document, takes an inventory, then compares a summary or status. The toString
 * overloads let QCOMPARE print summaries and statuses when a check fails.
 */
#include "analysis/AnalysisModels.h"
#include "analysis/AnalysisStorage.h"
#include "storage/SourceFolderChangeDetector.h"
#include "support/HostileJson.h"
#include "support/OddFiles.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Shifts a file's modification time by `seconds`, keeping its contents.
void shiftModificationTime(const QString &path, double seconds)
{
    // Works in whole nanoseconds so sub-second shifts survive: a time of 100.300000000 s shifted
    // by 0.02 becomes 100.320000000 s. A negative shift moves it back.
    struct stat info;
    QVERIFY(::stat(QFile::encodeName(path).constData(), &info) == 0);
    qint64 nanoseconds =
        qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec + qint64(seconds * 1e9);
    // The access time is kept as it was; only the modification time changes.
    const timespec times[2] = {info.st_atim,
                               {time_t(nanoseconds / 1000000000), long(nanoseconds % 1000000000)}};
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0);
}

// Records the file's size and its modification time as fractional seconds, as an analysis would
// have stored them when it ran.
AnalysisPhoto photoOnDisk(const QString &path)
{
    struct stat info;
    ::stat(QFile::encodeName(path).constData(), &info);
    AnalysisPhoto photo;
    photo.path = path;
    photo.filename = QFileInfo(path).fileName();
    photo.fileSize = info.st_size;
    photo.modifiedAt = double(info.st_mtim.tv_sec) + double(info.st_mtim.tv_nsec) / 1e9;
    return photo;
}

// Size and time are written only when present, so a document can omit them as an older analysis
// might.
QJsonObject photoJson(const AnalysisPhoto &photo)
{
    QJsonObject object{{"path", photo.path}, {"filename", photo.filename}};
    if (photo.fileSize)
        object.insert("fileSize", *photo.fileSize);
    if (photo.modifiedAt)
        object.insert("modifiedAt", *photo.modifiedAt);
    return object;
}

// Builds a minimal analysis with every photo in a single group "group_1", the summary counting all
// of them as grouped, and nothing ungrouped.
QByteArray documentJson(const QList<AnalysisPhoto> &photos, const QJsonObject &diagnostics = {})
{
    QJsonArray list;
    for (const AnalysisPhoto &photo : photos)
        list.append(photoJson(photo));
    QJsonObject document{{"summary", QJsonObject{{"total_photos", photos.size()},
                                                 {"grouped_count", photos.size()},
                                                 {"ungrouped_count", 0}}},
                         {"groups", QJsonArray{QJsonObject{{"id", "group_1"}, {"photos", list}}}},
                         {"ungrouped", QJsonArray()}};
    // Diagnostics are added only when given, so a plain document has no scanDiagnostics key at
    // all.
    if (!diagnostics.isEmpty())
        document.insert("scanDiagnostics", diagnostics);
    return QJsonDocument(document).toJson();
}

// The extension is the file's suffix without its dot, for example "cr2" for skipped.cr2.
SkippedImageSample sample(const QString &path, const QString &reason)
{
    return {path, QFileInfo(path).suffix(), reason};
}

} // namespace

// QTest calls this overload to print a summary when a comparison fails, and frees the result with
// delete[].
char *toString(const SourceFolderChangeSummary &summary)
{
    return QTest::toString(QStringLiteral("added %1, removed %2, modified %3")
                               .arg(summary.addedCount)
                               .arg(summary.removedCount)
                               .arg(summary.modifiedCount));
}

char *toString(const ExistingAnalysisStatus &status)
{
    // Indexed by int(kind), so the order must match the enumeration of
    // ExistingAnalysisStatus::Kind.
    static const char *const names[] = {"changed", "missing", "current", "upgradeAvailable",
                                        "unreadable"};
    QByteArray text = names[int(status.kind())];
    if (status.kind() == ExistingAnalysisStatus::Kind::changed) {
        // The nested toString allocates with new[], so unique_ptr<char[]> frees it once its text
        // is appended.
        const std::unique_ptr<char[]> summary(toString(status.summary()));
        text += QByteArray(" (") + summary.get() + ")";
    }
    // qstrdup allocates with new[], which is how QTest frees the returned string.
    return qstrdup(text.constData());
}

using Summary = SourceFolderChangeSummary;

class TestSourceFolderChangeDetector : public QObject
{
    Q_OBJECT

private:
    // One directory serves every test of this object, so init must reset the photo folder itself.
    QTemporaryDir m_dir;
    QString m_photos;
    AnalysisDocument m_document; // a.jpg, b.jpg, c.jpg as analysed

    QString photo(const QString &name) const { return m_photos + "/" + name; }

private Q_SLOTS:
    void init()
    {
        m_photos = m_dir.filePath("Shoot");
        // Clears what earlier tests left; removeRecursively also succeeds when the folder does not
        // exist yet.
        QVERIFY(QDir(m_photos).removeRecursively());
        m_document = AnalysisDocument{};
        AnalysisGroup group{"group_1", {}, {}, {}};
        // Photos are appended in the order a, b, c, so indices 1 and 2 used below are b.jpg and
        // c.jpg.
        for (const char *name : {"a.jpg", "b.jpg", "c.jpg"}) {
            QVERIFY(writeTestFile(photo(name)));
            group.photos.append(photoOnDisk(photo(name)));
        }
        m_document.groups = {group};
        // Matches the three listed photos, so the summary adds no removals.
        m_document.summary.totalPhotos = 3;
    }

    void changes_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<Summary>("expected");
        QTest::newRow("unchanged") << "unchanged" << Summary{0, 0, 0};
        QTest::newRow("one deleted") << "delete b" << Summary{0, 1, 0};
        QTest::newRow("one added") << "add d" << Summary{1, 0, 0};
        // A rename counts as one added and one removed photo, not as a move.
        QTest::newRow("one renamed") << "rename b" << Summary{1, 1, 0};
        // The 5 ms shift is not a change but 20 ms is, so the tolerance on modification times lies
        // between them.
        QTest::newRow("touched by 0.005 s") << "touch 0.005" << Summary{0, 0, 0};
        QTest::newRow("touched by 0.02 s") << "touch 0.02" << Summary{0, 0, 1};
        QTest::newRow("other size") << "resize b" << Summary{0, 0, 1};
        QTest::newRow("no recorded size is never modified") << "resize unrecorded" << Summary{};
        // Every recorded path points at "Old Shoot", so all three recorded photos are removed and
        // all three on disk are new.
        QTest::newRow("folder moved after analysis") << "moved" << Summary{3, 3, 0};
        // The summary claims five photos but only three are listed, so the two it cannot find
        // count as removed.
        QTest::newRow("summary expects more than listed") << "total 5" << Summary{0, 2, 0};
        QTest::newRow("added in a subfolder, upper-case extension") << "nested" << Summary{1, 0, 0};
        QTest::newRow("hidden photo counts") << "hidden" << Summary{1, 0, 0};
        QTest::newRow("other files, folders named like photos") << "noise" << Summary{};
        QTest::newRow(".tessaro at any depth") << "tessaro" << Summary{};
        QTest::newRow("symbolic links are not followed") << "links" << Summary{};
    }

    void changes()
    {
        QFETCH(QString, scenario);
        QFETCH(Summary, expected);
        AnalysisDocument document = m_document;
        if (scenario == "delete b") {
            QVERIFY(QFile::remove(photo("b.jpg")));
        } else if (scenario == "add d") {
            QVERIFY(writeTestFile(photo("d.jpg")));
        } else if (scenario == "rename b") {
            QVERIFY(QFile::rename(photo("b.jpg"), photo("b2.jpg")));
        } else if (scenario.startsWith("touch ")) {
            shiftModificationTime(photo("b.jpg"), scenario.mid(6).toDouble());
        } else if (scenario == "resize b") {
            // Rewrites b.jpg with new contents, then shifts its time back to the recorded one, so
            // only the size differs.
            const double before = *photoOnDisk(photo("b.jpg")).modifiedAt;
            QVERIFY(writeTestFile(photo("b.jpg"), "longer jpeg"));
            shiftModificationTime(photo("b.jpg"), before - *photoOnDisk(photo("b.jpg")).modifiedAt);
        } else if (scenario == "resize unrecorded") {
            // b.jpg keeps its time but loses its recorded size; c.jpg keeps its size but loses its
            // recorded time. Both are changed on disk, and neither may count as modified, since
            // each lacks one recorded value.
            document.groups[0].photos[1].fileSize.reset();
            document.groups[0].photos[2].modifiedAt.reset();
            QVERIFY(writeTestFile(photo("b.jpg"), "longer jpeg"));
            QVERIFY(writeTestFile(photo("c.jpg"), "longer jpeg"));
            shiftModificationTime(photo("c.jpg"), 5);
        } else if (scenario == "moved") {
            for (AnalysisPhoto &p : document.groups[0].photos)
                p.path.replace("/Shoot/", "/Old Shoot/");
        } else if (scenario == "total 5") {
            document.summary.totalPhotos = 5;
        } else if (scenario == "nested") {
            // Counted though it sits two folders deep and its extension is upper case.
            QVERIFY(writeTestFile(photo("day 2/sub/D.JPG")));
        } else if (scenario == "hidden") {
            QVERIFY(writeTestFile(photo(".e.jpg")));
        } else if (scenario == "noise") {
            QVERIFY(writeTestFile(photo("notes.txt")));
            QVERIFY(writeTestFile(photo("noext")));
            QVERIFY(QDir().mkpath(photo("folder.jpg")));
            // The inventory must skip a file with no image extension, a file with no extension, a
            // folder named like a photo and a FIFO named like a photo.
            QCOMPARE(::mkfifo(QFile::encodeName(photo("pipe.jpg")).constData(), 0600), 0);
        } else if (scenario == "tessaro") {
            // Thumbnails inside hidden session folders, at the top or deeper, are not photos of
            // the shoot.
            QVERIFY(writeTestFile(photo(".tessaro/thumbs/t1.jpg")));
            QVERIFY(writeTestFile(photo("day 2/.tessaro/cache/t2.jpg")));
        } else if (scenario == "links") {
            const QString outside = m_dir.filePath("outside");
            QVERIFY(writeTestFile(outside + "/x.jpg"));
            QVERIFY(QFile::link(outside, photo("linked folder")));
            QVERIFY(QFile::link(outside + "/x.jpg", photo("linked.jpg")));
            // A link to the photo folder itself would loop if links were followed; the links to a
            // folder and to a photo outside add nothing either.
            QVERIFY(QFile::link(m_photos, photo("loop")));
        }

        const Result<SourceFolderChangeDetector::Inventory> inventory =
            SourceFolderChangeDetector::inventory(m_photos);
        // The inventory must succeed before its comparison means anything.
        QVERIFY(inventory);
        QCOMPARE(SourceFolderChangeDetector::changes(document, inventory.value()), expected);
    }

    void skippedFilesAgainstTheFolder_data()
    {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("counted");
        QTest::addColumn<Summary>("expected");
        QTest::newRow("skipped RAW still there") << "raw_unsupported" << true << Summary{};
        QTest::newRow("skipped corrupt still there") << "corrupt" << true << Summary{};
        // A file skipped for an unsupported format is not known to the analysis, so its presence
        // counts as one added.
        QTest::newRow("unsupported format is new")
            << "unsupported_format" << false << Summary{1, 0, 0};
    }

    void skippedFilesAgainstTheFolder()
    {
        QFETCH(QString, reason);
        QFETCH(bool, counted);
        QFETCH(Summary, expected);
        // A RAW file that the analysis recorded only in its scan diagnostics, not among its
        // photos.
        QVERIFY(writeTestFile(photo("skipped.cr2")));
        ScanDiagnostics diagnostics;
        diagnostics.skippedSamples = {sample(photo("skipped.cr2"), reason)};
        if (reason == "raw_unsupported")
            diagnostics.skippedRawCount = 1;
        else if (reason == "corrupt")
            diagnostics.skippedCorruptCount = 1;
        else
            diagnostics.skippedUnsupportedCount = 1;
        diagnostics.skippedTotalCount = 1;
        AnalysisDocument document = m_document;
        document.scanDiagnostics = diagnostics;

        const auto inventory = SourceFolderChangeDetector::inventory(m_photos);
        QVERIFY(inventory);
        QCOMPARE(SourceFolderChangeDetector::changes(document, inventory.value()), expected);

        // A skipped file that disappears is one removed, by path or by count.
        QVERIFY(QFile::remove(photo("skipped.cr2")));
        // After deleting the skipped file, a known skip counts as one removed and an unsupported
        // one counts nothing.
        const auto after = SourceFolderChangeDetector::inventory(m_photos);
        const Summary afterRemoval = counted ? Summary{0, 1, 0} : Summary{};
        QCOMPARE(SourceFolderChangeDetector::changes(document, after.value()), afterRemoval);
    }

    void rawUpgrade_data()
    {
        QTest::addColumn<bool>("hasDiagnostics");
        QTest::addColumn<qint64>("convertedRaw");
        QTest::addColumn<QString>("previewReason");
        QTest::addColumn<QString>("skippedReason");
        QTest::addColumn<bool>("upgrade");
        QTest::newRow("no diagnostics") << false << qint64(0) << ""
                                        << "" << false;
        QTest::newRow("skipped for want of RAW support") << true << qint64(0) << ""
                                                         << "raw_unsupported" << true;
        QTest::newRow("preview for want of RAW support") << true << qint64(0) << "raw_unsupported"
                                                         << "" << true;
        QTest::newRow("some RAW converted") << true << qint64(1) << ""
                                            << "raw_unsupported" << false;
        // An upgrade is expected only when diagnostics exist, no RAW was converted and some
        // sample, preview or skipped, gives raw_unsupported as its reason.
        QTest::newRow("other reasons") << true << qint64(0) << "raw_preview"
                                       << "corrupt" << false;
    }

    void rawUpgrade()
    {
        QFETCH(bool, hasDiagnostics);
        QFETCH(qint64, convertedRaw);
        QFETCH(QString, previewReason);
        QFETCH(QString, skippedReason);
        QFETCH(bool, upgrade);
        AnalysisDocument document = m_document;
        if (hasDiagnostics) {
            ScanDiagnostics diagnostics;
            diagnostics.convertedRawCount = convertedRaw;
            if (!previewReason.isEmpty())
                diagnostics.rawPreviewSamples = {sample(photo("a.jpg"), previewReason)};
            if (!skippedReason.isEmpty())
                diagnostics.skippedSamples = {sample(photo("b.jpg"), skippedReason)};
            document.scanDiagnostics = diagnostics;
        }
        QCOMPARE(SourceFolderChangeDetector::requiresRawAnalysisUpgrade(document), upgrade);
        // With the folder unchanged, status reports upgradeAvailable where an upgrade is due and
        // current otherwise.
        const Result<ExistingAnalysisStatus> status =
            SourceFolderChangeDetector().status(document, m_photos);
        QVERIFY(status);
        QCOMPARE(status.value(), upgrade ? ExistingAnalysisStatus::upgradeAvailable()
                                         : ExistingAnalysisStatus::current());
    }

    void unlistableFolderFails()
    {
        // Listing a regular file and listing a missing path both fail, and status passes the
        // failure on.
        QVERIFY(!SourceFolderChangeDetector::inventory(photo("a.jpg")));
        QVERIFY(!SourceFolderChangeDetector::inventory(photo("gone")));
        QVERIFY(!SourceFolderChangeDetector().status(m_document, photo("gone")));
    }

    void receivedSessionIsJudgedWithoutBeingFollowed_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("link to a current analysis elsewhere") << "link";
        QTest::newRow("session folder that is a link") << "folder link";
    }

    void receivedSessionIsJudgedWithoutBeingFollowed()
    {
        // Choosing a received folder judges its ".tessaro" on a pool thread:
        // a FIFO there must not hang it, nor a link make another session's
        // analysis count as this folder's.
        QFETCH(QString, kind);
        const AnalysisStorageResolver resolver(m_dir.filePath("data"), m_dir.filePath("cache"));
        const QString elsewhere = m_dir.filePath("Documents/project");
        // A valid analysis of the current photos lies elsewhere, so reading through a link would
        // wrongly find it current.
        QVERIFY(
            writeTestFile(elsewhere + "/analysis.json", documentJson(m_document.groups[0].photos)));
        const QString session = m_photos + "/.tessaro";
        const QString analysis = session + "/analysis.json";
        // The session folder itself is a link here; in the other rows only analysis.json is odd.
        if (kind == QLatin1String("folder link")) {
            QVERIFY(QFile::link(elsewhere, session));
        } else {
            QVERIFY(QDir().mkpath(session));
            if (kind == QLatin1String("fifo"))
                QCOMPARE(OddFiles::make(QStringLiteral("fifo"), analysis), QString());
            else
                QVERIFY(QFile::link(elsewhere + "/analysis.json", analysis));
        }
        std::optional<ExistingAnalysisStatus> status;
        // Bounds the time of the judgement, so blocking on the FIFO fails the test instead of
        // hanging it.
        QVERIFY2(OddFiles::finishesWithin(
                     analysis,
                     [&] {
                         status = SourceFolderChangeDetector().existingAnalysisStatus(
                             resolver, m_photos, AnalysisStorageMode::portable);
                     }),
                 "the judgement hung");
        // All three cases must be judged unreadable: neither blocking nor following a link.
        QCOMPARE(*status, ExistingAnalysisStatus::unreadable());
    }

    // An analysis under its byte limit that lists millions of photos would
    // take the window gigabytes before the storage sheet shows: it is
    // unreadable once it lists more than any session has.
    void analysisListingMorePhotosThanAnySessionIsUnreadable()
    {
        const AnalysisStorageResolver resolver(m_dir.filePath("data"), m_dir.filePath("cache"));
        // One entry more than AnalysisDecoding::maximumEntries, placed in "ungrouped" while the
        // summary claims no photos at all.
        const QByteArray photos = HostileJson::joined(
            AnalysisDecoding::maximumEntries + 1, [](qsizetype i) -> QByteArray {
                return QStringLiteral(R"({"path":"/p/%1.jpg","name":"%1.jpg"})").arg(i).toUtf8();
            });
        QVERIFY(writeTestFile(m_photos + "/.tessaro/analysis.json",
                              R"({"summary": {"total_photos": 0, "grouped_count": 0, )"
                              R"("ungrouped_count": 0}, "groups": [], "ungrouped": )" +
                                  photos + "}"));
        QCOMPARE(SourceFolderChangeDetector().existingAnalysisStatus(resolver, m_photos,
                                                                     AnalysisStorageMode::portable),
                 ExistingAnalysisStatus::unreadable());
    }

    void judgementOfEachMode()
    {
        const AnalysisStorageResolver resolver(m_dir.filePath("data"), m_dir.filePath("cache"));
        const SourceFolderChangeDetector detector;
        // The managed analysis lives where the resolver places this folder's output; the portable
        // one lives inside the photo folder.
        const QString managedFile =
            resolver.locations(m_photos, AnalysisStorageMode::managed).outputDirectory +
            "/analysis.json";
        const QString portableFile = m_photos + "/.tessaro/analysis.json";
        using Status = ExistingAnalysisStatus;
        using Statuses = QMap<AnalysisStorageMode, ExistingAnalysisStatus>;
        const auto statuses = [&] {
            return detector.existingAnalysisStatuses(resolver, m_photos);
        };

        // Nothing written yet: both modes have no analysis.
        QCOMPARE(statuses(), (Statuses{{AnalysisStorageMode::managed, Status::missing()},
                                       {AnalysisStorageMode::portable, Status::missing()}}));

        QVERIFY(writeTestFile(managedFile, documentJson(m_document.groups[0].photos)));
        // The managed analysis lists exactly the three photos on disk, so it is current.
        QCOMPARE(statuses(), (Statuses{{AnalysisStorageMode::managed, Status::current()},
                                       {AnalysisStorageMode::portable, Status::missing()}}));

        QVERIFY(writeTestFile(portableFile, "{ not json"));
        QVERIFY(writeTestFile(photo("d.jpg")));
        // The new d.jpg makes the managed analysis changed by one added; the portable one is
        // unreadable JSON, not missing.
        QCOMPARE(statuses(), (Statuses{{AnalysisStorageMode::managed, Status::changed({1, 0, 0})},
                                       {AnalysisStorageMode::portable, Status::unreadable()}}));

        // Made without RAW support: the skipped RAW file is still there.
        QVERIFY(writeTestFile(photo("x.nef")));
        const QJsonObject withoutRaw{
            {"convertedRawCount", 0},
            {"skippedRawCount", 1},
            {"skippedSamples",
             QJsonArray{QJsonObject{
                 {"path", photo("x.nef")}, {"extension", "nef"}, {"reason", "raw_unsupported"}}}}};
        // x.nef is known as a skipped RAW file, so only d.jpg counts as added while it exists.
        QVERIFY(writeTestFile(portableFile, documentJson(m_document.groups[0].photos, withoutRaw)));
        QCOMPARE(detector.existingAnalysisStatus(resolver, m_photos, AnalysisStorageMode::portable),
                 Status::changed({1, 0, 0}));
        QVERIFY(QFile::remove(photo("d.jpg")));
        // With d.jpg gone nothing has changed, and no RAW was converted, so an upgrade is offered.
        QCOMPARE(detector.existingAnalysisStatus(resolver, m_photos, AnalysisStorageMode::portable),
                 Status::upgradeAvailable());

        // The folder itself no longer lists (here: it became a file).
        QVERIFY(QDir(m_photos).removeRecursively());
        // The photo folder becomes a regular file; the managed path is still computed from the
        // same folder path.
        QVERIFY(writeTestFile(m_photos));
        QVERIFY(writeTestFile(
            resolver.locations(m_photos, AnalysisStorageMode::managed).outputDirectory +
                "/analysis.json",
            documentJson(m_document.groups[0].photos)));
        // An analysis whose folder can no longer be listed is judged unreadable rather than
        // failing the call.
        QCOMPARE(detector.existingAnalysisStatus(resolver, m_photos, AnalysisStorageMode::managed),
                 Status::unreadable());
    }
};

// Runs the tests under a QCoreApplication without a GUI; the moc include is needed because
// Q_OBJECT is declared in this file.
QTEST_GUILESS_MAIN(TestSourceFolderChangeDetector)
#include "tst_sourcefolderchangedetector.moc"
