/*
 * Tests the exporter that copies a session's photos from its photo folder into a destination
 * folder. Each test gets its own photo folder and a destination three levels below a folder that
 * does not exist yet. Most tests call copyNow synchronously with an optional progress callback.
 * Some also pass a flush function that gets each descriptor to sync, which lets them record
 * flushes, fail one or ask for a stop. copy does the same work off the main thread. The checks
 * cover result counts, progress records, the exact entries left in the destination, and the error
 * kinds for bad sources, no photos, failed writes and stops.
 */
#include "export/PhotoCopyExporter.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The filename field differs from the name on disk, which lets the tests tell which of the two the
// exporter reports.
AnalysisPhoto photoAt(const QString &path)
{
    AnalysisPhoto photo;
    photo.path = path;
    photo.filename = QStringLiteral("as-analysed-") + QFileInfo(path).fileName();
    return photo;
}

// A failed read returns a marker instead of empty bytes, so a comparison against expected contents
// fails visibly.
QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Every entry of the folder, hidden ones included.
QStringList entries(const QString &folder)
{
    // Hidden and system entries are listed too, so any temporary or leftover file in the
    // destination shows up in the comparisons. The list is sorted by name.
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class TestPhotoCopyExporter : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_root;   // the session's photo folder
    QString m_target; // where copies go

private Q_SLOTS:
    void init();
    void copiesIntoNewFoldersWithProgress();
    void skipsNamesThatExist();
    void refusesSourcesOutsideThePhotoFolder_data();
    void refusesSourcesOutsideThePhotoFolder();
    void noPhotosTouchesNothing();
    void destinationThatCannotBeMade();
    void failureHalfwayKeepsEarlierCopiesAndNoTemporaryFile();
    void renameNeverReplaces();
    void completeOnlyOnceFilesAndFolderAreOnDisk();
    void failedFlushIsAFailure();
    void copiesOnItsOwnThreadReportingOnTheMainThread();
    void copiesEveryNameTheFileSystemAllows_data();
    void copiesEveryNameTheFileSystemAllows();
    void copiesGetPlainPermissionsOnly();
    void stoppingRemovesTheTemporaryFileInFlight();
    void removesLeftoversOfKilledCopiesWhenNoCopyUsesTheFolder_data();
    void removesLeftoversOfKilledCopiesWhenNoCopyUsesTheFolder();
};

void TestPhotoCopyExporter::init()
{
    // Each test function and data row gets its own folder under the one temporary directory, so
    // rows never see each other's files. Tests without data get an empty tag, for example
    // "skipsNamesThatExist-". Only the photo folder is created; the exporter must make the
    // destination and its parents.
    const QString base = m_dir.path() + QStringLiteral("/") + QTest::currentTestFunction() +
                         QStringLiteral("-") +
                         (QTest::currentDataTag() ? QTest::currentDataTag() : "");
    m_root = base + QStringLiteral("/Shoot");
    m_target = base + QStringLiteral("/out/nested/Shoot_bv_selected");
    QVERIFY(QDir().mkpath(m_root));
}

void TestPhotoCopyExporter::copiesIntoNewFoldersWithProgress()
{
    QVERIFY(writeTestFile(m_root + "/a.jpg", "alpha"));
    QVERIFY(writeTestFile(m_root + "/sub/b.jpg", "beta"));
    // Mode 0640 differs from the default, so the permission check below shows the mode was carried
    // over. sub/b.jpg lands flat in the destination as b.jpg.
    QVERIFY(::chmod(QFile::encodeName(m_root + "/a.jpg").constData(), 0640) == 0);
    QList<PhotoCopyExportProgress> seen;
    const auto result = PhotoCopyExporter::copyNow(
        {photoAt(m_root + "/a.jpg"), photoAt(m_root + "/sub/b.jpg")}, m_root, m_target,
        [&](const PhotoCopyExportProgress &p) { seen.append(p); });
    QVERIFY2(result.ok(), qPrintable(result.ok() ? "" : result.error()->localizedDescription()));
    QCOMPARE(result.value(), (PhotoCopyExportResult{m_target, 2, 0, 0}));
    QCOMPARE(entries(m_target), QStringList({"a.jpg", "b.jpg"}));
    QCOMPARE(contentsOf(m_target + "/b.jpg"), QByteArray("beta"));
    QCOMPARE(QFileInfo(m_target + "/a.jpg").permissions(),
             QFileInfo(m_root + "/a.jpg").permissions());
    QCOMPARE(QFileInfo(m_target + "/a.jpg").lastModified(),
             QFileInfo(m_root + "/a.jpg").lastModified());
    // The name on disk, not the one the analysis reported.
    QCOMPARE(seen, (QList<PhotoCopyExportProgress>{{1, 1, 0, 2, QStringLiteral("a.jpg")},
                                                   {2, 2, 0, 2, QStringLiteral("b.jpg")}}));
}

void TestPhotoCopyExporter::skipsNamesThatExist()
{
    QVERIFY(writeTestFile(m_root + "/a.jpg", "new a"));
    QVERIFY(writeTestFile(m_root + "/b.jpg", "new b"));
    QVERIFY(writeTestFile(m_root + "/c.jpg", "new c"));
    QVERIFY(writeTestFile(m_root + "/other/c.jpg", "other c"));
    QVERIFY(writeTestFile(m_root + "/d.jpg", "new d"));
    // Trace of the five photos: a.jpg is skipped because it exists, b.jpg is skipped because of
    // the link, c.jpg is copied, other/c.jpg is skipped because c.jpg now exists, and d.jpg is
    // copied. That gives 2 copied and 3 skipped.
    QVERIFY(writeTestFile(m_target + "/a.jpg", "kept"));
    // A link to nothing still holds its name.
    QVERIFY(QFile::link(m_dir.filePath("nowhere"), m_target + "/b.jpg"));

    QList<PhotoCopyExportProgress> seen;
    const auto result = PhotoCopyExporter::copyNow(
        {photoAt(m_root + "/a.jpg"), photoAt(m_root + "/b.jpg"), photoAt(m_root + "/c.jpg"),
         photoAt(m_root + "/other/c.jpg"), photoAt(m_root + "/d.jpg")},
        m_root, m_target, [&](const PhotoCopyExportProgress &p) { seen.append(p); });
    QVERIFY(result.ok());
    QCOMPARE(result.value(), (PhotoCopyExportResult{m_target, 2, 3, 0}));
    QCOMPARE(seen.last(), (PhotoCopyExportProgress{5, 2, 3, 5, QStringLiteral("d.jpg")}));
    QCOMPARE(contentsOf(m_target + "/a.jpg"), QByteArray("kept"));
    QVERIFY(QFileInfo(m_target + "/b.jpg").isSymLink());
    // The first of two photos with the same name wins.
    QCOMPARE(contentsOf(m_target + "/c.jpg"), QByteArray("new c"));
    QCOMPARE(entries(m_target), QStringList({"a.jpg", "b.jpg", "c.jpg", "d.jpg"}));
}

void TestPhotoCopyExporter::refusesSourcesOutsideThePhotoFolder_data()
{
    // Each kind turns the middle photo into a source that is not a regular file lying inside the
    // photo folder.
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing") << "missing";
    QTest::newRow("outside the photo folder") << "outside";
    QTest::newRow("sibling whose name starts with the folder's") << "sibling";
    QTest::newRow("dot-dot out of the folder") << "dotdot";
    QTest::newRow("link to a photo inside") << "link";
    QTest::newRow("inside a linked folder that lies outside") << "linked folder";
    QTest::newRow("folder") << "folder";
    QTest::newRow("named pipe") << "fifo";
}

void TestPhotoCopyExporter::refusesSourcesOutsideThePhotoFolder()
{
    QFETCH(QString, kind);
    // Private sits beside Shoot, in the same parent folder.
    const QString outside = QFileInfo(m_root).path() + "/Private";
    QVERIFY(writeTestFile(outside + "/secret.jpg", "secret"));
    QVERIFY(writeTestFile(m_root + "/first.jpg", "first"));
    QVERIFY(writeTestFile(m_root + "/third.jpg", "third"));
    QString bad = m_root + "/bad.jpg";
    if (kind == "outside")
        bad = outside + "/secret.jpg";
    else if (kind == "sibling") {
        // "Shoot-private" starts with the photo folder's path, so a plain prefix test on the
        // string would let it through.
        bad = m_root + "-private/secret.jpg";
        QVERIFY(writeTestFile(bad, "secret"));
    } else if (kind == "dotdot")
        bad = m_root + "/../Private/secret.jpg";
    else if (kind == "link")
        QVERIFY(QFile::link(m_root + "/third.jpg", bad));
    else if (kind == "linked folder") {
        QVERIFY(QFile::link(outside, m_root + "/linked"));
        bad = m_root + "/linked/secret.jpg";
    } else if (kind == "folder")
        QVERIFY(QDir().mkpath(bad));
    else if (kind == "fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(bad).constData(), 0600), 0);

    QList<PhotoCopyExportProgress> seen;
    const auto result = PhotoCopyExporter::copyNow(
        {photoAt(m_root + "/first.jpg"), photoAt(bad), photoAt(m_root + "/third.jpg")}, m_root,
        m_target, [&](const PhotoCopyExportProgress &p) { seen.append(p); });
    // The error keeps the path as given, not a resolved one. The copy stops at the bad photo: the
    // first was already copied, and the third is never reached.
    QVERIFY(!result.ok());
    const auto *error = errorAs<PhotoCopyExporterError>(result.error());
    QVERIFY(error);
    QCOMPARE(error->kind(), PhotoCopyExporterError::Kind::missingSource);
    QCOMPARE(error->localizedDescription(), "Source photo does not exist: " + bad);
    // The first photo was copied and reported; the third was never touched.
    QCOMPARE(seen.size(), 1);
    QCOMPARE(entries(m_target), QStringList({"first.jpg"}));
}

void TestPhotoCopyExporter::noPhotosTouchesNothing()
{
    const auto result = PhotoCopyExporter::copyNow({}, m_root, m_target, {});
    QVERIFY(!result.ok());
    QCOMPARE(errorAs<PhotoCopyExporterError>(result.error())->kind(),
             PhotoCopyExporterError::Kind::noPhotos);
    QCOMPARE(result.error()->localizedDescription(),
             QStringLiteral("No picked photos are available to copy."));
    // With no photos, not even the parent folders of the destination are made.
    QVERIFY(!QFileInfo::exists(QFileInfo(m_target).path()));
}

void TestPhotoCopyExporter::destinationThatCannotBeMade()
{
    QVERIFY(writeTestFile(m_root + "/a.jpg", "alpha"));
    // A file stands where a folder of the destination should be.
    const QString blocker = QFileInfo(m_target).path();
    QVERIFY(writeTestFile(blocker, "a file"));
    int progressCalls = 0;
    const auto result = PhotoCopyExporter::copyNow({photoAt(m_root + "/a.jpg")}, m_root, m_target,
                                                   [&](const auto &) { ++progressCalls; });
    QVERIFY(!result.ok());
    QVERIFY(!errorAs<PhotoCopyExporterError>(result.error()));
    QVERIFY2(result.error()->localizedDescription().contains(blocker),
             qPrintable(result.error()->localizedDescription()));
    QCOMPARE(progressCalls, 0);
}

void TestPhotoCopyExporter::failureHalfwayKeepsEarlierCopiesAndNoTemporaryFile()
{
    QVERIFY(writeTestFile(m_root + "/small.jpg", QByteArray(1000, 's')));
    QVERIFY(writeTestFile(m_root + "/large.jpg", QByteArray(300000, 'l')));
    QVERIFY(writeTestFile(m_root + "/last.jpg", "last"));
    // A file-size limit fails the large write as a full disk would.
    struct rlimit previous;
    // Writes past RLIMIT_FSIZE raise SIGXFSZ, which would kill the process. Ignoring it makes the
    // write fail with an error instead. 1000 bytes fits under 100000, but 300000 does not. The
    // limit and the handler are restored right after the copy.
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = previous;
    limited.rlim_cur = 100000;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const auto result =
        PhotoCopyExporter::copyNow({photoAt(m_root + "/small.jpg"), photoAt(m_root + "/large.jpg"),
                                    photoAt(m_root + "/last.jpg")},
                                   m_root, m_target, {});
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    QVERIFY(!result.ok());
    QVERIFY2(result.error()->localizedDescription().contains("large.jpg"),
             qPrintable(result.error()->localizedDescription()));
    // last.jpg is never reached, and the failed large copy leaves neither a partial file nor a
    // temporary one.
    QCOMPARE(entries(m_target), QStringList({"small.jpg"}));
    QCOMPARE(contentsOf(m_target + "/small.jpg"), QByteArray(1000, 's'));

    // Copying again later copies the photo whole instead of skipping a fragment.
    const auto again = PhotoCopyExporter::copyNow(
        {photoAt(m_root + "/small.jpg"), photoAt(m_root + "/large.jpg")}, m_root, m_target, {});
    QVERIFY(again.ok());
    // On the retry small.jpg is skipped as present and large.jpg is copied whole: 1 copied, 1
    // skipped.
    QCOMPARE(again.value(), (PhotoCopyExportResult{m_target, 1, 1, 0}));
    QCOMPARE(contentsOf(m_target + "/large.jpg"), QByteArray(300000, 'l'));
}

void TestPhotoCopyExporter::renameNeverReplaces()
{
    QVERIFY(writeTestFile(m_target + "/.a.jpg.partial", "copy"));
    QVERIFY(writeTestFile(m_target + "/a.jpg", "arrived meanwhile"));
    QVERIFY(writeTestFile(m_target + "/.b.jpg.partial", "copy"));
    const int folder = ::open(QFile::encodeName(m_target).constData(), O_RDONLY | O_DIRECTORY);
    QVERIFY(folder >= 0);
    // The rename works relative to the folder's descriptor and returns an errno value: EEXIST
    // leaves the existing a.jpg untouched, and 0 means b.jpg took the copy.
    QCOMPARE(PhotoCopyExporter::renameWithoutReplacing(folder, ".a.jpg.partial", "a.jpg"), EEXIST);
    QCOMPARE(PhotoCopyExporter::renameWithoutReplacing(folder, ".b.jpg.partial", "b.jpg"), 0);
    ::close(folder);
    QCOMPARE(contentsOf(m_target + "/a.jpg"), QByteArray("arrived meanwhile"));
    QCOMPARE(contentsOf(m_target + "/b.jpg"), QByteArray("copy"));
}

void TestPhotoCopyExporter::completeOnlyOnceFilesAndFolderAreOnDisk()
{
    QVERIFY(writeTestFile(m_root + "/a.jpg", "alpha"));
    QVERIFY(writeTestFile(m_root + "/b.jpg", "beta"));
    QStringList flushed;
    const auto result = PhotoCopyExporter::copyNow(
        {photoAt(m_root + "/a.jpg"), photoAt(m_root + "/b.jpg")}, m_root, m_target, {},
        [&](int fd) {
            // A file is flushed before it takes its name: record which file it is.
            struct stat info;
            const bool isFile = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
            // Regular files are recorded by inode, because their final name does not exist yet
            // when they are flushed. Folders are recorded by the path behind the descriptor.
            flushed << (isFile ? QString::number(info.st_ino) : pathOfDescriptor(fd));
            return ::fsync(fd);
        });
    QVERIFY(result.ok());
    for (const QString name : {"a.jpg", "b.jpg"}) {
        struct stat info;
        QCOMPARE(::stat(QFile::encodeName(m_target + "/" + name).constData(), &info), 0);
        // The anchored pattern swaps an inode for its file name only when the whole entry matches.
        flushed.replaceInStrings(QRegularExpression("^" + QString::number(info.st_ino) + "$"),
                                 name);
    }
    // Each copy, the destination and the folders made above it.
    const QString out = QFileInfo(QFileInfo(m_target).path()).path();
    // With m_target at base/out/nested/Shoot_bv_selected and out at base/out, the order is: both
    // copies, the destination, and then the parent of each folder the copy created, from the top
    // down: base, base/out, base/out/nested.
    QCOMPARE(flushed, QStringList({"a.jpg", "b.jpg", m_target, QFileInfo(out).path(), out,
                                   QFileInfo(m_target).path()}));
}

void TestPhotoCopyExporter::failedFlushIsAFailure()
{
    QVERIFY(writeTestFile(m_root + "/a.jpg", "alpha"));
    const auto result =
        PhotoCopyExporter::copyNow({photoAt(m_root + "/a.jpg")}, m_root, m_target, {}, [](int) {
            errno = EIO;
            return -1;
        });
    QVERIFY(!result.ok());
    QVERIFY(entries(m_target).isEmpty());
}

void TestPhotoCopyExporter::copiesOnItsOwnThreadReportingOnTheMainThread()
{
    QVERIFY(writeTestFile(m_root + "/a.jpg", "alpha"));
    QVERIFY(writeTestFile(m_root + "/b.jpg", "beta"));
    QList<qint64> processed;
    std::optional<Result<PhotoCopyExportResult>> outcome;
    QThread *const mainThread = QThread::currentThread();
    bool allOnMainThread = true;
    // copy returns before any callback runs. Progress and the result reach the main thread as
    // events, which QTRY_VERIFY processes while it waits.
    PhotoCopyExporter::copy(
        {photoAt(m_root + "/a.jpg"), photoAt(m_root + "/b.jpg")}, m_root, m_target,
        [&](const PhotoCopyExportProgress &p) {
            allOnMainThread = allOnMainThread && QThread::currentThread() == mainThread;
            processed.append(p.processed);
        },
        [&](const Result<PhotoCopyExportResult> &result) {
            allOnMainThread = allOnMainThread && QThread::currentThread() == mainThread;
            outcome = result;
        });
    // Nothing is reported before the main thread runs its events again.
    QVERIFY(processed.isEmpty());
    QTRY_VERIFY(outcome.has_value());
    QVERIFY(outcome->ok());
    QCOMPARE(processed, (QList<qint64>{1, 2}));
    QVERIFY(allOnMainThread);
}

// The temporary name must not be what limits the length of a photo's name.
void TestPhotoCopyExporter::copiesEveryNameTheFileSystemAllows_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("255 bytes of ASCII") << QString(251, 'n') + ".jpg";
    // 83 three-byte characters and ".jpg": 253 bytes.
    QTest::newRow("Chinese") << QString(83, QChar(0x7167)) + ".jpg";
}

void TestPhotoCopyExporter::copiesEveryNameTheFileSystemAllows()
{
    QFETCH(QString, name);
    // Holds the name to the usual 255-byte limit on one name part, in the locale's encoding.
    QVERIFY(QFile::encodeName(name).size() <= 255);
    QVERIFY(writeTestFile(m_root + "/" + name, "long"));
    const auto result =
        PhotoCopyExporter::copyNow({photoAt(m_root + "/" + name)}, m_root, m_target, {});
    QVERIFY2(result.ok(), qPrintable(result.ok() ? "" : result.error()->localizedDescription()));
    QCOMPARE(entries(m_target), QStringList{name});
}

void TestPhotoCopyExporter::copiesGetPlainPermissionsOnly()
{
    QVERIFY(writeTestFile(m_root + "/a.jpg", "alpha"));
    // 07755 adds setuid, setgid and sticky bits to 0755; only the plain 0755 must reach the copy.
    QCOMPARE(::chmod(QFile::encodeName(m_root + "/a.jpg").constData(), 07755), 0);
    QVERIFY(PhotoCopyExporter::copyNow({photoAt(m_root + "/a.jpg")}, m_root, m_target, {}).ok());
    struct stat info;
    QCOMPARE(::stat(QFile::encodeName(m_target + "/a.jpg").constData(), &info), 0);
    QCOMPARE(info.st_mode & 07777, mode_t(0755));
}

// Quitting stops a copy at its next step: the photo in flight leaves no
// temporary file, the photos before it stay, and the copy fails.
void TestPhotoCopyExporter::stoppingRemovesTheTemporaryFileInFlight()
{
    QVERIFY(writeTestFile(m_root + "/a.jpg", "alpha"));
    QVERIFY(writeTestFile(m_root + "/b.jpg", "beta"));
    QVERIFY(writeTestFile(m_root + "/c.jpg", "gamma"));
    int synced = 0;
    const auto result = PhotoCopyExporter::copyNow(
        {photoAt(m_root + "/a.jpg"), photoAt(m_root + "/b.jpg"), photoAt(m_root + "/c.jpg")},
        m_root, m_target, {}, [&](int fd) {
            // The quit comes while b.jpg is written.
            if (++synced == 2)
                PhotoCopyExporter::requestStopOfAllCopies();
            return ::fsync(fd);
        });
    QVERIFY(!result.ok());
    QCOMPARE(errorAs<PhotoCopyExporterError>(result.error())->kind(),
             PhotoCopyExporterError::Kind::stopped);
    QCOMPARE(entries(m_target), QStringList{"a.jpg"});
    // A copy started after the quit was asked for is not stopped by it.
    QVERIFY(PhotoCopyExporter::copyNow({photoAt(m_root + "/b.jpg")}, m_root, m_target, {}).ok());
}

void TestPhotoCopyExporter::removesLeftoversOfKilledCopiesWhenNoCopyUsesTheFolder_data()
{
    QTest::addColumn<bool>("anotherCopyRuns");
    QTest::newRow("no other copy") << false;
    QTest::newRow("another copy writes there") << true;
}

void TestPhotoCopyExporter::removesLeftoversOfKilledCopiesWhenNoCopyUsesTheFolder()
{
    QFETCH(bool, anotherCopyRuns);
    QVERIFY(writeTestFile(m_root + "/a.jpg", "alpha"));
    // The leftover matches the temporary name pattern: the prefix and 16 hex digits. The two files
    // below only look similar, so both must survive either way.
    const QString leftover = ".brinvale-copy-0123456789abcdef";
    QVERIFY(writeTestFile(m_target + "/" + leftover, "half a photo"));
    // Hidden files of the user's that only look alike stay.
    QVERIFY(writeTestFile(m_target + "/.brinvale-copy-notours", "keep"));
    QVERIFY(writeTestFile(m_target + "/.a.jpg", "keep"));
    const int other = ::open(QFile::encodeName(m_target).constData(), O_RDONLY | O_DIRECTORY);
    QVERIFY(other >= 0);
    // A shared flock held on the destination through another descriptor marks the folder as in use
    // by another copy, and then the leftover must stay.
    if (anotherCopyRuns)
        QCOMPARE(::flock(other, LOCK_SH), 0);

    QVERIFY(PhotoCopyExporter::copyNow({photoAt(m_root + "/a.jpg")}, m_root, m_target, {}).ok());
    ::close(other);
    QStringList expected{".a.jpg", ".brinvale-copy-notours", "a.jpg"};
    if (anotherCopyRuns)
        expected.insert(1, leftover);
    QCOMPARE(entries(m_target), expected);
}

QTEST_GUILESS_MAIN(TestPhotoCopyExporter)
#include "tst_photocopyexporter.moc"
