/*
 * Tests how the helper handles awkward folder entries. The row-driven test puts one entry next to
 * a good photo, runs the helper, and checks the skip counts, the reason code and the detail text
 * of the one skipped sample in the analysis output. Each row gives the entry's kind, its name as
 * raw bytes, which skip count should grow, the reason code and the detail text. An outside folder
 * holds a photo that outside links point to; it must never appear among the analysed photos. The
 * second test uses a folder with only bad entries, where the helper must fail with an error event
 * and a diagnostics file instead of an analysis.
 */
#include "HelperTestFolder.h"

#include "analysis/AnalysisDocumentLoader.h"
#include "analysis/WorkspaceState.h"
#include "support/OddFiles.h"
#include "support/TestFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Every test photo gets the same fixed UTC capture time; only the pixel size can change, which the
// truncation case uses to get a larger image.
QByteArray photo(int width = 640, int height = 480)
{
    return jpegTakenAt(QDateTime(QDate(2024, 5, 1), QTime(9, 0), Qt::UTC), width, height);
}

// Turns the row's count name into the matching ScanDiagnostics field. An unknown name returns -1,
// so a misspelled row fails the later comparison with 1 instead of matching silently.
qint64 countOf(const ScanDiagnostics &d, const QString &field)
{
    if (field == QLatin1String("corrupt"))
        return d.skippedCorruptCount;
    if (field == QLatin1String("heic"))
        return d.skippedHeicCount;
    if (field == QLatin1String("raw"))
        return d.skippedRawCount;
    if (field == QLatin1String("unsupported"))
        return d.skippedUnsupportedCount;
    return -1;
}

} // namespace

// Whatever stands in a photo folder, the helper ends its run, analyses the
// photos beside it, and names each thing it skipped with its reason.
class HelperBadInputsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void eachBadEntryHasItsDiagnosticsRow_data();
    void eachBadEntryHasItsDiagnosticsRow();
    void folderWithNothingToAnalyseEndsWithItsDiagnostics();
};

// Each row describes one entry. An empty count marks an entry that must be analysed, not skipped.
void HelperBadInputsTest::eachBadEntryHasItsDiagnosticsRow_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("name"); // as bytes: some are not UTF-8
    QTest::addColumn<QString>("count");   // which skipped count grows; empty: none
    QTest::addColumn<QString>("reason");  // the code the application reads
    QTest::addColumn<QString>("detail");  // the text for a person beside it

    // Shared by the many rows whose skip falls under the generic corrupt or unsupported reason.
    const QString corrupt = QStringLiteral("corrupt_image");
    const QString unsupported = QStringLiteral("unsupported_format");
    // Kind "file" writes the name with no content at all.
    QTest::newRow("zero bytes") << "file" << QByteArray("empty.jpg") << "corrupt" << corrupt
                                << "empty file";
    QTest::newRow("truncated") << "truncated" << QByteArray("half.jpg") << "corrupt" << corrupt
                               << "truncated JPEG: its image data has no end";
    QTest::newRow("corrupt") << "text" << QByteArray("text.jpg") << "corrupt" << corrupt
                             << "not an image file";
    // Text saved under a HEIC or RAW extension goes into that format's own count and reason code,
    // not into the corrupt count.
    QTest::newRow("corrupt HEIC") << "text" << QByteArray("text.heic") << "heic"
                                  << "heic_unreadable"
                                  << "not an image file";
    QTest::newRow("corrupt RAW") << "text" << QByteArray("text.cr3") << "raw"
                                 << "raw_unreadable"
                                 << "not a readable camera RAW file";
    QTest::newRow("not a photo") << "text" << QByteArray("notes.txt") << "unsupported"
                                 << unsupported << "not a photo file type";
    QTest::newRow("FIFO") << "fifo" << QByteArray("pipe.jpg") << "unsupported" << unsupported
                          << "not a regular file (FIFO)";
    QTest::newRow("socket") << "socket" << QByteArray("socket.jpg") << "unsupported" << unsupported
                            << "not a regular file (socket)";
    QTest::newRow("device") << "device" << QByteArray("device.jpg") << "unsupported" << unsupported
                            << "not a regular file (device)";
    QTest::newRow("unreadable") << "unreadable" << QByteArray("locked.jpg") << "corrupt" << corrupt
                                << "cannot be read: Permission denied";
    QTest::newRow("link loop") << "loop" << QByteArray("loop.jpg") << "unsupported" << unsupported
                               << "symbolic link loop";
    QTest::newRow("link to nothing") << "dangling" << QByteArray("gone.jpg") << "unsupported"
                                     << unsupported << "symbolic link to nothing";
    QTest::newRow("link to a photo outside")
        << "outsideFile" << QByteArray("elsewhere.jpg") << "unsupported" << unsupported
        << "symbolic link leads outside the folder (not followed)";
    QTest::newRow("link to a folder outside")
        << "outsideFolder" << QByteArray("elsewhere") << "unsupported" << unsupported
        << "symbolic link leads outside the folder (not followed)";
    // A link to a device is rejected for leaving the folder, before its target is ever looked at
    // as a device.
    QTest::newRow("link to a device")
        << "deviceLink" << QByteArray("zero.jpg") << "unsupported" << unsupported
        << "symbolic link leads outside the folder (not followed)";
    // Still a photo file to the application, which counts it: never "not a photo".
    QTest::newRow("name not UTF-8") << "photo" << QByteArray("caf\xe9.jpg") << "corrupt" << corrupt
                                    << "file name is not valid UTF-8";
    // A line feed is an ordinary character of a name: the photo is analysed.
    QTest::newRow("name with a line feed") << "photo" << QByteArray("two\nlines.jpg") << ""
                                           << ""
                                           << "";
}

// Builds the folder for one row, runs the helper once and checks its output.
void HelperBadInputsTest::eachBadEntryHasItsDiagnosticsRow()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, name);
    QFETCH(QString, count);
    QFETCH(QString, reason);
    QFETCH(QString, detail);

    // Every row starts with good.jpg, so the run still has one photo to analyse and is expected to
    // exit 0.
    HelperTestFolder folder;
    QVERIFY(folder.isValid());
    QVERIFY(folder.write(QStringLiteral("good.jpg"), photo()));
    // Built as bytes so that a name that is not UTF-8 reaches the system calls unchanged.
    const QByteArray path = QFile::encodeName(folder.photos()) + '/' + name;
    // The outside folder and its away.jpg are the targets of the outside-file and outside-folder
    // links.
    const QString outside = folder.scratch(QStringLiteral("outside"));
    QVERIFY(QDir().mkpath(outside));
    QVERIFY(writeTestFile(outside + QStringLiteral("/away.jpg"), photo()));

    if (kind == QLatin1String("file")) {
        QVERIFY(writeTestFile(QFile::decodeName(path), QByteArray()));
    } else if (kind == QLatin1String("truncated")) {
        // Keeping half of a 1600x1200 JPEG cuts off the end of its image data, which is what the
        // expected detail names.
        const QByteArray whole = photo(1600, 1200);
        QVERIFY(writeTestFile(QFile::decodeName(path), whole.first(whole.size() / 2)));
    } else if (kind == QLatin1String("text")) {
        QVERIFY(writeTestFile(QFile::decodeName(path), "not a photo at all"));
    } else if (kind == QLatin1String("photo")) {
        // By its bytes: a name that is not UTF-8 does not survive a QString.
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        // O_EXCL makes the open fail if something already stands at that path.
        QVERIFY(fd >= 0);
        const QByteArray bytes = photo();
        // The whole photo must be written in one call, or the comparison fails.
        QCOMPARE(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
        ::close(fd);
    } else if (kind == QLatin1String("fifo") || kind == QLatin1String("socket") ||
               kind == QLatin1String("dangling")) {
        // OddFiles::make returns an empty string on success and an explanation on failure, which
        // QVERIFY2 prints.
        const QString why = OddFiles::make(kind, QFile::decodeName(path));
        QVERIFY2(why.isEmpty(), qPrintable(why));
    } else if (kind == QLatin1String("device")) {
        // Making a device node usually needs privileges, so this row is skipped rather than failed
        // when mknod is refused.
        if (::mknod(path.constData(), S_IFCHR | 0600, makedev(1, 3)) != 0)
            QSKIP("this system does not let the test make a device node");
    } else if (kind == QLatin1String("deviceLink")) {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), QFile::decodeName(path)));
    } else if (kind == QLatin1String("unreadable")) {
        // Clearing the permissions cannot block the superuser, so this case cannot be produced as
        // root.
        if (::geteuid() == 0)
            QSKIP("the superuser reads every file");
        QVERIFY(writeTestFile(QFile::decodeName(path), photo()));
        // An empty permission set clears every read, write and execute bit.
        QVERIFY(QFile::setPermissions(QFile::decodeName(path), QFileDevice::Permissions()));
    } else if (kind == QLatin1String("loop")) {
        // A link whose target is its own path is a loop of one link.
        QCOMPARE(::symlink(path.constData(), path.constData()), 0);
    } else if (kind == QLatin1String("outsideFile")) {
        QVERIFY(QFile::link(outside + QStringLiteral("/away.jpg"), QFile::decodeName(path)));
    } else if (kind == QLatin1String("outsideFolder")) {
        QVERIFY(QFile::link(outside, QFile::decodeName(path)));
    }

    // Any exit code other than 0 fails the row, whatever the entry was.
    const HelperRun run = folder.run();
    QCOMPARE(run.exitCode, 0);
    Result<AnalysisDocument> document =
        AnalysisDocumentLoader::load(folder.output() + QStringLiteral("/analysis.json"));
    QVERIFY(document);
    const ScanDiagnostics &d = *document.value().scanDiagnostics;
    QStringList analysed;
    // Collects the file names of the ungrouped photos plus the photos of every group, which an
    // immediately called lambda gathers into one list.
    for (const AnalysisPhoto &p : document.value().ungrouped + [&] {
             QList<AnalysisPhoto> grouped;
             for (const AnalysisGroup &g : document.value().groups)
                 grouped += g.photos;
             return grouped;
         }())
        analysed << p.filename;
    QVERIFY(analysed.contains(QStringLiteral("good.jpg")));
    QVERIFY(!analysed.contains(QStringLiteral("away.jpg"))); // never followed out

    // Only the line-feed row gets here: nothing is skipped, and both that photo and good.jpg count
    // as supported.
    if (count.isEmpty()) {
        QCOMPARE(d.skippedTotalCount, 0);
        QVERIFY(analysed.contains(QFile::decodeName(name)));
        QCOMPARE(d.supportedCount, 2);
        return;
    }
    // Otherwise good.jpg is the only supported photo, and the entry is the single skip, in its own
    // count and as the only sample.
    QCOMPARE(d.supportedCount, 1);
    QCOMPARE(d.skippedTotalCount, 1);
    QCOMPARE(countOf(d, count), 1);
    QCOMPARE(d.skippedSamples.size(), 1);
    QCOMPARE(d.skippedSamples[0].reason, reason);
    // The detail text is read from the first skippedSamples entry of the run's raw JSON analysis,
    // not from the loaded document.
    const QJsonObject sample = run.analysis.value(QStringLiteral("scanDiagnostics"))
                                   .toObject()
                                   .value(QStringLiteral("skippedSamples"))
                                   .toArray()
                                   .first()
                                   .toObject();
    QCOMPARE(sample.value(QStringLiteral("detail")).toString(), detail);
    // A name that is not UTF-8 is shown with replacement characters.
    QCOMPARE(d.skippedSamples[0].path, QString::fromUtf8(path));
}

// An empty JPEG (corrupt) and a text file (unsupported) leave the helper with nothing to analyse.
void HelperBadInputsTest::folderWithNothingToAnalyseEndsWithItsDiagnostics()
{
    HelperTestFolder folder;
    QVERIFY(folder.write(QStringLiteral("empty.jpg"), QByteArray()));
    QVERIFY(folder.write(QStringLiteral("notes.txt"), "notes"));
    const HelperRun run = folder.run();
    // Exit code 3 comes with exactly one error event of kind no_analyzable_images and no result
    // event.
    QCOMPARE(run.exitCode, 3);
    const QList<QJsonObject> errors = run.eventsOfType(QStringLiteral("error"));
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors[0].value(QStringLiteral("kind")).toString(),
             QStringLiteral("no_analyzable_images"));
    QVERIFY(run.eventsOfType(QStringLiteral("result")).isEmpty());
    // The error event names the diagnostics file, which must decode and list the folder as its
    // source root with both skips counted.
    QFile file(errors[0].value(QStringLiteral("diagnosticsPath")).toString());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const Result<AnalysisFailureDiagnostics> diagnostics =
        AnalysisFailureDiagnostics::decode(file.readAll());
    QVERIFY(diagnostics);
    QCOMPARE(diagnostics.value().sourceRoot, folder.photos());
    QCOMPARE(diagnostics.value().scanDiagnostics.skippedCorruptCount, 1);
    QCOMPARE(diagnostics.value().scanDiagnostics.skippedUnsupportedCount, 1);
    QCOMPARE(diagnostics.value().scanDiagnostics.supportedCount, 0);
    // In a failed run, analysis.json must not be written.
    QVERIFY(!QFile::exists(folder.output() + QStringLiteral("/analysis.json")));
}

// The tests need no GUI, so a GUI-less main runs them.
QTEST_GUILESS_MAIN(HelperBadInputsTest)
#include "tst_helperbadinputs.moc"
