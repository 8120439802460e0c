/*
 * Unit tests, written with Qt Test, for the command-line parser, the record cache's refusal of
 * damaged or mismatched files, the choice of JPEG decode scale, EXIF capture times in JPEG and
 * WebP, and the verdicts and read limits of the header probe. Each slot named X_data adds rows,
 * and X runs once per row, reading them back with QFETCH. Rows give either bytes built by the
 * fixtures or the name of a shared test file, and probedFile picks between the two. Tests that
 * touch files make their own temporary folder, so nothing carries from one row to the next.
 */
#include "HelperTestFolder.h"
#include "ImagingFixtures.h"

#include "helper/ExifReader.h"
#include "helper/HelperCommandLine.h"
#include "helper/JpegCodec.h"
#include "helper/PhotoHeaderProbe.h"
#include "helper/PhotoRecordCache.h"
#include "imaging/DecodingMemoryBudget.h"
#include "support/TestFiles.h"
#include "support/TestPaths.h"

#include <QtTest>

namespace {

// The shared test file `name`, or with `bytes`, a file of them by that name
// written in `folder`; empty when it could not be written.
QString probedFile(const QTemporaryDir &folder, const QString &name, const QByteArray &bytes)
{
    // An empty array means "use the shared file", so an empty written file can't be asked for
    // through this helper.
    if (bytes.isEmpty())
        return testDataPath(name);
    // The file goes inside the row's temporary folder and is removed with it. A null path on a
    // failed write lets callers stop on QVERIFY(!path.isEmpty()).
    const QString path = folder.filePath(name);
    return writeTestFile(path, bytes) ? path : QString();
}

} // namespace

// The pipeline's plain parts: the command line, the first grouping, the
// cache's tolerance of damage, the reduced-scale JPEG decode and the look at
// a photo's header before it is listed.
class HelperUnitsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs each private slot as a test. A slot ending in _data only feeds rows to its
    // partner of the same name.
    void commandLine_data();
    void commandLine();
    void damagedCacheIsIgnored_data();
    void damagedCacheIsIgnored();
    void jpegScale_data();
    void jpegScale();
    void captureTimeIsReadFromExif();
    void headerProbeHoldsAWholeRawFileInTheBudget_data();
    void headerProbeHoldsAWholeRawFileInTheBudget();
    void captureTimeOfWebp_data();
    void captureTimeOfWebp();
    void headerProbe_data();
    void headerProbe();
    void headerProbeReadsTheHeadersAndTheEnd_data();
    void headerProbeReadsTheHeadersAndTheEnd();
    void headerProbeOfLongFile_data();
    void headerProbeOfLongFile();
    // This slot has no _data partner, so it runs once.
    void fileThatGrowsAfterTheProbeIsNotRead();
};

void HelperUnitsTest::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    // The action travels as an int, and the test converts parsed.action the same way before
    // comparing.
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("error");
    // The gap is checked only on rows that parse to run. Other rows carry 0.0 as filler.
    QTest::addColumn<double>("gap");
    // This is the complete valid line: the command, the folder, then every option once with a
    // value. Most rows below are built from it by removing, repeating or changing one option.
    const QStringList full{"group",
                           "/p",
                           "--output",
                           "/o",
                           "--cache-root",
                           "/c",
                           "--max-time-gap-min",
                           "10",
                           "--thumbnail-workers",
                           "8",
                           "--progress-format",
                           "jsonl"};
    // This drops an option together with the value after it, as two entries. The option must be in
    // full.
    const auto without = [&](const QString &option) {
        QStringList line = full;
        const qsizetype at = line.indexOf(option);
        line.remove(at, 2);
        return line;
    };
    // This replaces only the value after the option and keeps its position, so only that value
    // differs from the valid line.
    const auto with = [&](const QString &option, const QString &value) {
        QStringList line = full;
        line[line.indexOf(option) + 1] = value;
        return line;
    };
    using A = HelperCommandLine::Action;
    QTest::newRow("the runner's line") << full << int(A::run) << "" << 10.0;
    // A gap of zero is accepted, so the lower bound is inclusive.
    QTest::newRow("no time gap at all")
        << with("--max-time-gap-min", "0") << int(A::run) << "" << 0.0;
    // The same options reversed must parse the same. The value 2.5 also shows that the gap takes
    // fractional minutes.
    QTest::newRow("options in another order") << QStringList{"group",
                                                             "/p",
                                                             "--progress-format",
                                                             "jsonl",
                                                             "--thumbnail-workers",
                                                             "8",
                                                             "--max-time-gap-min",
                                                             "2.5",
                                                             "--cache-root",
                                                             "/c",
                                                             "--output",
                                                             "/o"}
                                              << int(A::run) << "" << 2.5;
    QTest::newRow("help") << QStringList{"--help"} << int(A::help) << "" << 0.0;
    QTest::newRow("version") << QStringList{"--version"} << int(A::version) << "" << 0.0;
    // With anything after it, --help is not taken as help. The first word is then read as the
    // command and fails as one.
    QTest::newRow("help with more") << QStringList{"--help", "--version"} << int(A::usageError)
                                    << "the command must be \"group\"" << 0.0;
    // Once the command word has been read, --help is just an unknown option.
    QTest::newRow("help after the run's line")
        << (full + QStringList{"--help"}) << int(A::usageError) << "unknown option: --help" << 0.0;
    // An empty line fails on its missing command, like a wrong one.
    QTest::newRow("nothing") << QStringList{} << int(A::usageError)
                             << "the command must be \"group\"" << 0.0;
    QTest::newRow("other command") << QStringList{"scan", "/p"} << int(A::usageError)
                                   << "the command must be \"group\"" << 0.0;
    QTest::newRow("no folder") << QStringList{"group", "--output", "/o"} << int(A::usageError)
                               << "no photo folder given" << 0.0;
    // Each of the five required options gets three rows: missing, repeated and empty. That makes
    // fifteen rows, named by addRow's format.
    for (const char *option : {"--output", "--cache-root", "--max-time-gap-min",
                               "--thumbnail-workers", "--progress-format"}) {
        const QString name = QString::fromLatin1(option);
        QTest::addRow("without %s", option)
            << without(name) << int(A::usageError) << name + " is required" << 0.0;
        // The repeat uses the same value taken from full, so only the repetition itself is at
        // fault.
        QTest::addRow("%s twice", option)
            << (full + QStringList{name, full[full.indexOf(name) + 1]}) << int(A::usageError)
            << name + " is given twice" << 0.0;
        QTest::addRow("%s empty", option)
            << with(name, "") << int(A::usageError) << name + " needs a value" << 0.0;
    }
    // An unknown option is reported by its own name. Its value, "1", is never reached.
    QTest::newRow("unknown option") << (full + QStringList{"--fast", "1"}) << int(A::usageError)
                                    << "unknown option: --fast" << 0.0;
    // The option is moved to the end with nothing after it, which is a different case from an
    // empty value.
    QTest::newRow("option without value") << (without("--output") + QStringList{"--output"})
                                          << int(A::usageError) << "--output needs a value" << 0.0;
    // A second bare word after the folder is reported as an unknown option, not as a second
    // folder.
    QTest::newRow("second folder")
        << (full + QStringList{"/q"}) << int(A::usageError) << "unknown option: /q" << 0.0;
    QTest::newRow("negative gap") << with("--max-time-gap-min", "-1") << int(A::usageError)
                                  << "--max-time-gap-min needs a number of minutes, 0 or more"
                                  << 0.0;
    // Both "inf" and a negative number get the range message. Together with the zero row, this
    // shows the gap must be finite and at least zero.
    QTest::newRow("gap not a number")
        << with("--max-time-gap-min", "inf") << int(A::usageError)
        << "--max-time-gap-min needs a number of minutes, 0 or more" << 0.0;
    // Zero workers is refused, so the count starts at one.
    QTest::newRow("no workers") << with("--thumbnail-workers", "0") << int(A::usageError)
                                << "--thumbnail-workers needs a whole number, 1 or more" << 0.0;
    QTest::newRow("other format") << with("--progress-format", "text") << int(A::usageError)
                                  << "--progress-format must be jsonl" << 0.0;
}

// The error text is compared on every row, including the empty text expected on success.
void HelperUnitsTest::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, action);
    QFETCH(QString, error);
    QFETCH(double, gap);
    const HelperCommandLine::Parsed parsed = HelperCommandLine::parse(arguments);
    QCOMPARE(int(parsed.action), action);
    QCOMPARE(parsed.error, error);
    // All run rows take their paths and worker count from the same values as full, so only the gap
    // can differ between them.
    if (parsed.action == HelperCommandLine::Action::run) {
        QCOMPARE(parsed.options.folder, QStringLiteral("/p"));
        QCOMPARE(parsed.options.output, QStringLiteral("/o"));
        QCOMPARE(parsed.options.cacheRoot, QStringLiteral("/c"));
        QCOMPARE(parsed.options.maxTimeGapMinutes, gap);
        QCOMPARE(parsed.options.thumbnailWorkers, 8);
    }
}

void HelperUnitsTest::damagedCacheIsIgnored_data()
{
    // The codes 0 to 4 select the cases of the switch in the test: none, a flipped bit, a cut end,
    // emptied bytes and a version mismatch.
    QTest::addColumn<int>("damage");
    QTest::addColumn<bool>("loads");
    QTest::newRow("intact") << 0 << true;
    QTest::newRow("one byte flipped") << 1 << false;
    QTest::newRow("cut short") << 2 << false;
    QTest::newRow("empty") << 3 << false;
    QTest::newRow("another stage version") << 4 << false;
}

void HelperUnitsTest::damagedCacheIsIgnored()
{
    QFETCH(int, damage);
    QFETCH(bool, loads);
    // Every field is set to a distinct value, so the lookup below can tell a real round trip from
    // defaults.
    PhotoRecord record;
    record.path = QStringLiteral("/p/a.jpg");
    record.fileSize = 123;
    record.modifiedNanoseconds = 456;
    record.width = 4000;
    record.height = 3000;
    record.captureText = QStringLiteral("2024:01:01 10:00:00");
    record.captureSeconds = 1704103200.25;
    record.features = QByteArray(64, 'x');
    record.quality = {0.5, 0.25, 0.75};
    // The bytes are encoded under stage version "v1". Damage is applied to them afterwards, before
    // they are written.
    QByteArray bytes = PhotoRecordCache::encode("v1", {record});
    QByteArray version = "v1";
    switch (damage) {
    case 1:
        // This flips a single bit of the middle byte. Even that one changed byte must make the
        // load yield no records.
        bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x40);
        break;
    case 2:
        // Removing the last seven bytes must also yield an empty cache rather than a partial one.
        bytes.chop(7);
        break;
    case 3:
        bytes.clear();
        break;
    case 4:
        // Here the bytes stay intact. They are loaded while asking for "v2", and that must yield
        // nothing.
        version = "v2";
        break;
    }
    HelperTestFolder folder;
    // The damaged bytes go under the cache's own file name inside the test folder's cache
    // directory, where load looks for them.
    QVERIFY(writeTestFile(folder.cache() + u'/' + PhotoRecordCache::fileName(), bytes));
    const PhotoRecordCache cache = PhotoRecordCache::load(folder.cache(), version);
    QCOMPARE(cache.size(), loads ? 1 : 0);
    // Lookup needs the path, size and modification time together.
    const PhotoRecord *found = cache.find(record.path, 123, 456);
    QCOMPARE(found != nullptr, loads);
    if (found) {
        QCOMPARE(found->captureSeconds, record.captureSeconds);
        QCOMPARE(found->quality, record.quality);
        QCOMPARE(found->features, record.features);
        // Another size or time is another version of the file.
        QVERIFY(!cache.find(record.path, 124, 456));
        QVERIFY(!cache.find(record.path, 123, 457));
    }
}

void HelperUnitsTest::jpegScale_data()
{
    // eighths is n in the decode scale n/8. It is the smallest n whose scaled long side still
    // reaches the 512 passed below, or 8 when even the full size falls short. For example,
    // 6000x4000 at 1/8 gives 750, which is enough, so 1. For 3024x4032, 1/8 gives 504, which is
    // short, so 2. For 640x480, 6/8 gives 480 but 7/8 gives 560, so 7.
    QTest::addColumn<QSize>("stored");
    QTest::addColumn<int>("eighths");
    QTest::newRow("24 MP") << QSize(6000, 4000) << 1;
    QTest::newRow("12 MP portrait") << QSize(3024, 4032) << 2;
    // 4096/8 is exactly 512, which counts as reaching it. 4088/8 is 511 on the next row, which
    // does not.
    QTest::newRow("just 1/8") << QSize(4096, 2000) << 1;
    QTest::newRow("just below 1/8") << QSize(4088, 2000) << 2;
    QTest::newRow("small") << QSize(640, 480) << 7;
    QTest::newRow("smaller than the analysis size") << QSize(320, 240) << 8;
}

void HelperUnitsTest::jpegScale()
{
    QFETCH(QSize, stored);
    QFETCH(int, eighths);
    QCOMPARE(JpegCodec::scaleEighths(stored, 512), eighths);
}

void HelperUnitsTest::captureTimeIsReadFromExif()
{
    // The time is built in UTC and compared to the seconds computed from the EXIF text, so that
    // text is read as UTC here.
    const QDateTime taken(QDate(2023, 12, 24), QTime(18, 5, 9), Qt::UTC);
    const QByteArray jpeg = jpegTakenAt(taken, 800, 600);
    const CaptureFacts facts = ExifReader::readJpeg(jpeg);
    QCOMPARE(facts.captureText, QStringLiteral("2023:12:24 18:05:09"));
    QCOMPARE(facts.captureSeconds(), double(taken.toSecsSinceEpoch()));
    // The sub-second text "25" adds 0.25, as digits after a decimal point.
    QCOMPARE(ExifReader::secondsOf(QStringLiteral("2023:12:24 18:05:09"), QStringLiteral("25")),
             double(taken.toSecsSinceEpoch()) + 0.25);
    // An all-zero date gives no seconds, not the epoch.
    QVERIFY(!ExifReader::secondsOf(QStringLiteral("0000:00:00 00:00:00"), {}));
    // A null QDateTime makes the fixture write a JPEG with no capture text.
    QVERIFY(ExifReader::readJpeg(jpegTakenAt(QDateTime(), 64, 64)).captureText.isEmpty());
    // storedSize reports the file's full dimensions, while the image comes at the reduced scale.
    const JpegCodec::Decoded decoded = JpegCodec::decode(jpeg, 512);
    QCOMPARE(decoded.storedSize, QSize(800, 600));
    QCOMPARE(decoded.image.size(), QSize(600, 450)); // 6/8: the smallest that reaches 512
}

void HelperUnitsTest::captureTimeOfWebp_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("captureText");
    // A QVERIFY failing inside a _data slot ends the test before any row runs.
    QFile camera(testDataPath(QStringLiteral("camera/exiv2-bug1199.webp")));
    QVERIFY(camera.open(QIODevice::ReadOnly));
    const QByteArray real = camera.readAll();
    QTest::newRow("camera WebP") << real << QStringLiteral("2015:07:16 15:38:54");
    // A TIFF structure of its own, with "Exif\0\0" in front, in an EXIF chunk after an
    // odd-sized chunk and its padding.
    const QByteArray jpeg =
        jpegTakenAt(QDateTime(QDate(2023, 12, 24), QTime(18, 5, 9), Qt::UTC), 16, 16);
    // The search finds the EXIF header inside the JPEG's APP1 segment. Its index must be past the
    // segment's length bytes.
    const qsizetype exif = jpeg.indexOf(QByteArrayView("Exif\0\0", 6));
    QVERIFY(exif > 0);
    // The two bytes before the header are the segment's big-endian length, which counts those two
    // bytes. Subtracting 2 leaves the header plus its TIFF data.
    const int segment = (quint8(jpeg.at(exif - 2)) << 8 | quint8(jpeg.at(exif - 1))) - 2;
    // A RIFF chunk is a four-byte name, the data size as 32-bit little-endian (padding not
    // counted), the data, and one zero byte when the size is odd.
    const auto chunk = [](const QByteArray &name, const QByteArray &data) {
        QByteArray bytes = name;
        for (int shift = 0; shift < 32; shift += 8)
            bytes.append(char((data.size() >> shift) & 0xff));
        bytes.append(data);
        if (data.size() % 2)
            bytes.append('\0');
        return bytes;
    };
    const QByteArray body =
        "WEBP" + chunk("VP8X", QByteArray(9, '\0')) + chunk("EXIF", jpeg.mid(exif, segment));
    // The RIFF size field counts everything after itself: "WEBP" and both chunks.
    QByteArray made = "RIFF";
    for (int shift = 0; shift < 32; shift += 8)
        made.append(char((body.size() >> shift) & 0xff));
    made += body;
    QTest::newRow("made WebP") << made << QStringLiteral("2023:12:24 18:05:09");
    // With the last ten bytes cut, the EXIF chunk's stated size runs past the end. The reader must
    // then give no capture text rather than read beyond.
    QTest::newRow("chunk running past the end") << made.first(made.size() - 10) << QString();
    // The JPEG holds the same EXIF but is not RIFF, so the WebP reader must find nothing in it.
    QTest::newRow("not a WebP") << jpeg << QString();
}

// A WebP's capture time comes from its EXIF chunk, as a JPEG's from its APP1 segment.
void HelperUnitsTest::captureTimeOfWebp()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, captureText);
    QCOMPARE(ExifReader::readWebp(bytes).captureText, captureText);
}

void HelperUnitsTest::headerProbe_data()
{
    using Verdict = HeaderProbeResult::Verdict;
    QTest::addColumn<QString>("name");
    // The verdict travels as an int, like the action in the command-line rows.
    QTest::addColumn<QByteArray>("bytes"); // empty: the shared test file of that name
    QTest::addColumn<int>("verdict");
    const QByteArray jpeg = jpegTakenAt(QDateTime(QDate(2024, 6, 1), QTime(9, 0), Qt::UTC));
    QTest::newRow("JPEG") << "a.jpg" << jpeg << int(Verdict::photo);
    // A motion photo: a video behind the picture, far from its end marker.
    QTest::newRow("JPEG with data behind it")
        << "motion.jpg" << jpeg + QByteArray(300 * 1024, '\x11') << int(Verdict::photo);
    // Cutting 200 bytes removes the end marker and part of the image.
    QTest::newRow("truncated JPEG")
        << "cut.jpg" << jpeg.first(jpeg.size() - 200) << int(Verdict::unreadable);
    // Only 30 bytes are kept, which stops before the headers are complete.
    QTest::newRow("JPEG cut in its headers")
        << "head.jpg" << jpeg.first(30) << int(Verdict::unreadable);
    // Its name ends in .jpg, but its bytes are a short fixed header followed by zeros, and it must
    // be judged unreadable.
    QTest::newRow("AppleDouble file")
        << "._a.jpg" << QByteArray("\x00\x05\x16\x07\x00\x02\x00\x00", 8) + QByteArray(100, 0)
        << int(Verdict::unreadable);
    // The content decides, not the name.
    QTest::newRow("PNG named .jpg")
        << "png.jpg" << QByteArray("\x89PNG\r\n\x1A\n", 8) << int(Verdict::photo);
    // The file is only a short header string, yet it passes as a photo. The probe does not reject
    // a RAW it cannot place.
    QTest::newRow("RAW of an unknown make")
        << "odd.raf" << QByteArray("FUJIFILMCCD-RAW 0201") << int(Verdict::photo);
    // Both RAW rows name shared files, so their bytes are empty.
    QTest::newRow("DNG whose data lies outside it")
        << "raw/IMG_1361.dng" << QByteArray() << int(Verdict::rawPreviewOnly);
    QTest::newRow("CR3 with previews")
        << "raw/Canon-R6-pruned.CR3" << QByteArray() << int(Verdict::photo);
    QTest::newRow("TIFF") << "camera/Reagan.tiff" << QByteArray() << int(Verdict::photo);
}

void HelperUnitsTest::headerProbe()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(int, verdict);
    QTemporaryDir folder;
    const QString path = probedFile(folder, name, bytes);
    QVERIFY(!path.isEmpty());
    // kindOf chooses the kind from the path, while the verdict rests on what the probe finds in
    // the content.
    const HeaderProbeResult result = PhotoHeaderProbe::probe(path, PhotoReader::kindOf(path));
    QVERIFY2(int(result.verdict) == verdict, qPrintable(result.detail));
    // detail is empty exactly when the verdict is photo. Every other verdict must explain itself.
    QCOMPARE(result.detail.isEmpty(), verdict == int(HeaderProbeResult::Verdict::photo));
}

void HelperUnitsTest::headerProbeReadsTheHeadersAndTheEnd_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes"); // empty: the shared test file of that name
    // mostRead is the ceiling on bytes the probe may read for the row.
    QTest::addColumn<qint64>("mostRead");
    // Its headers end within the first kilobytes; the image data is far longer.
    QTest::newRow("made JPEG") << "a.jpg"
                               << jpegTakenAt(QDateTime(QDate(2024, 6, 1), QTime(9, 0), Qt::UTC),
                                              1600, 1200)
                               << qint64(16 * 1024);
    QTest::newRow("camera JPEG") << "camera/DSC_3079.jpg" << QByteArray() << qint64(16 * 1024);
    // The capture time lies in an EXIF segment of 39 KB, thumbnail included.
    QTest::newRow("camera JPEG with a thumbnail in its EXIF")
        << "camera/exiv2-nikon-d70.jpg" << QByteArray() << qint64(48 * 1024);
}

// The look before listing reads a JPEG's headers and its last page, not a
// fixed head whatever the file, and still finds the capture time the whole
// file gives.
void HelperUnitsTest::headerProbeReadsTheHeadersAndTheEnd()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, mostRead);
    QTemporaryDir folder;
    const QString path = probedFile(folder, name, bytes);
    QVERIFY(!path.isEmpty());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The capture time from the whole file is the reference. The probe must reach the same value
    // while reading far less.
    const QByteArray whole = file.readAll();
    const std::optional<double> capture = ExifReader::readJpeg(whole).captureSeconds();
    QVERIFY(capture);

    const HeaderProbeResult result = PhotoHeaderProbe::probe(path, PhotoKind::jpeg);
    QVERIFY2(result.verdict == HeaderProbeResult::Verdict::photo, qPrintable(result.detail));
    QCOMPARE(result.captureSeconds, capture);
    // The byte count is printed on failure, so a row that reads too much shows by how much.
    QVERIFY2(result.bytesRead <= mostRead, qPrintable(QString::number(result.bytesRead)));
}

void HelperUnitsTest::headerProbeHoldsAWholeRawFileInTheBudget_data()
{
    using Verdict = HeaderProbeResult::Verdict;
    QTest::addColumn<qint64>("capacity");
    QTest::addColumn<int>("verdict");
    QTest::addColumn<bool>("readWhole");
    // 64 << 20 is 67,108,864 bytes, above the file's roughly 12 MB, so the whole file is reserved
    // and read. 4 << 20 is 4,194,304, below it, so the file is left unread.
    QTest::newRow("within the budget: searched for a preview")
        << qint64(64 << 20) << int(Verdict::rawPreviewOnly) << true;
    QTest::newRow("over the whole budget: left to the reader, unread")
        << qint64(4 << 20) << int(Verdict::photo) << false;
}

// A RAW file whose structure shows no preview is searched for one in the
// whole of it, which is held in the memory the readings share before it is
// read: two such files looked at together cost what the budget gives them.
void HelperUnitsTest::headerProbeHoldsAWholeRawFileInTheBudget()
{
    QFETCH(qint64, capacity);
    QFETCH(int, verdict);
    QFETCH(bool, readWhole);
    QTemporaryDir folder;
    const QSize sensor(3000, 2000); // 12 MB of raw data, a sparse stretch
    const QString path = folder.filePath(QStringLiteral("IMG_0001.dng"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Only the header is written. Its length must equal the raw data offset, so the data begins
    // right behind it.
    QVERIFY(file.write(dngHeaderOnly(sensor)) == dngRawDataOffset());
    // This is the offset plus 3000 x 2000 samples of two bytes, which is 12,000,000 bytes,
    // computed in 64-bit.
    const qint64 size = dngRawDataOffset() + qint64(sensor.width()) * sensor.height() * 2;
    // Resizing extends the file with zeros, which makes up the whole raw data area.
    QVERIFY(file.resize(size));
    file.close();

    // The probe reserves from this budget before reading, and peak() records the highest
    // reservation.
    DecodingMemoryBudget memory(capacity);
    const HeaderProbeResult result = PhotoHeaderProbe::probe(path, PhotoKind::cameraRaw, &memory);
    QVERIFY2(int(result.verdict) == verdict, qPrintable(result.detail));
    if (readWhole) {
        QVERIFY(result.bytesRead >= size);
        // A peak at least the file's size shows the whole file was held at once.
        QVERIFY(memory.peak() >= size);
    } else {
        QVERIFY2(result.bytesRead < 256 * 1024, qPrintable(QString::number(result.bytesRead)));
        // A peak of zero shows nothing was reserved when the file could not fit.
        QCOMPARE(memory.peak(), 0);
    }
    // Every reservation is released by the time the probe returns, whichever way it went.
    QCOMPARE(memory.inUse(), 0);
}

void HelperUnitsTest::headerProbeOfLongFile_data()
{
    using Verdict = HeaderProbeResult::Verdict;
    QTest::addColumn<QByteArray>("jpeg");
    QTest::addColumn<qint64>("size"); // the file's, zeros behind the JPEG (sparse)
    QTest::addColumn<int>("verdict");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<qint64>("mostRead");
    const QByteArray jpeg = jpegTakenAt(QDateTime(QDate(2024, 6, 1), QTime(9, 0), Qt::UTC));
    // The sizes in the rows below are whole mebibytes plus the JPEG's own length, so the count of
    // zeros behind the image is exact.
    const qint64 mebibyte = qint64(1) << 20;
    // Refused by its size alone, before a byte of it is read.
    QTest::newRow("larger than any photo")
        << jpeg << PhotoReader::maximumFileSize + 1 << int(Verdict::unreadable)
        << QStringLiteral("file too large") << qint64(0);
    // A motion photo with a long video: its end marker lies too far back to
    // look for, and the reader decides.
    QTest::newRow("more than 16 MiB behind the image")
        << jpeg << jpeg.size() + 17 * mebibyte << int(Verdict::photo) << QString() << 17 * mebibyte;
    // The end marker's two bytes on either side of where the backward search
    // splits its first 1 MiB from the next: the file's last 4 KiB, then 1 MiB.
    QTest::newRow("end marker across a chunk boundary")
        << jpeg << jpeg.size() - 2 + 4096 + mebibyte << int(Verdict::photo) << QString()
        << 3 * mebibyte;
}

void HelperUnitsTest::headerProbeOfLongFile()
{
    QFETCH(QByteArray, jpeg);
    QFETCH(qint64, size);
    QFETCH(int, verdict);
    QFETCH(QString, detail);
    QFETCH(qint64, mostRead);
    // The rows place bytes relative to the JPEG's last two bytes, so the fixture must end on the
    // end marker.
    QVERIFY(jpeg.endsWith("\xFF\xD9"));
    QTemporaryDir folder;
    const QString path = probedFile(folder, QStringLiteral("long.jpg"), jpeg);
    QVERIFY(!path.isEmpty());
    // Resizing appends zeros behind the image up to the row's size.
    QVERIFY(QFile::resize(path, size));
    const HeaderProbeResult result = PhotoHeaderProbe::probe(path, PhotoKind::jpeg);
    QVERIFY2(int(result.verdict) == verdict, qPrintable(result.detail));
    // detail is compared exactly, so "file too large" must be the whole text.
    QCOMPARE(result.detail, detail);
    QVERIFY2(result.bytesRead <= mostRead, qPrintable(QString::number(result.bytesRead)));
}

void HelperUnitsTest::fileThatGrowsAfterTheProbeIsNotRead()
{
    // The probe passed the file; by the time it is read it has grown past
    // what any photo is. The reader refuses it by its size, not by the
    // memory it would take to hold it.
    QTemporaryDir folder;
    const QString path =
        probedFile(folder, QStringLiteral("growing.jpg"),
                   jpegTakenAt(QDateTime(QDate(2024, 6, 1), QTime(9, 0), Qt::UTC), 640, 480));
    QVERIFY(!path.isEmpty());
    QCOMPARE(PhotoHeaderProbe::probe(path, PhotoKind::jpeg).verdict,
             HeaderProbeResult::Verdict::photo);
    // A successful first read shows the later failure comes from the growth alone.
    QVERIFY(PhotoReader::read(path, PhotoKind::jpeg).failure.isEmpty());

    // The file is now one byte past the reader's limit.
    QVERIFY(QFile::resize(path, PhotoReader::maximumFileSize + 1)); // sparse
    const PhotoReading reading = PhotoReader::read(path, PhotoKind::jpeg);
    // Only the start is checked, so the failure text may carry more after "file too large".
    QVERIFY2(reading.failure.startsWith(QLatin1String("file too large")),
             qPrintable(reading.failure));
}

// This main builds a QCoreApplication, with no GUI, and runs every slot. The .moc include is
// needed because the Q_OBJECT class lives in this .cpp file.
QTEST_GUILESS_MAIN(HelperUnitsTest)
#include "tst_helperunits.moc"
