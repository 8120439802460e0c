#include "HelperTestFolder.h"
#include "ImagingFixtures.h"

#include "analysis/AnalysisDocumentLoader.h"
#include "helper/JpegCodec.h"
#include "helper/PhotoReader.h"
#include "imaging/DecodingMemoryBudget.h"
#include "support/TestFiles.h"
#include "support/TestPaths.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <exiv2/exiv2.hpp>

#include <cstdio>
#include <jpeglib.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

QByteArray photo(int seed)
{
    return jpegTakenAt(QDateTime(QDate(2024, 5, 1), QTime(9, seed), Qt::UTC), 640, 480, seed);
}

// A JPEG written by libjpeg from raw samples: `components` of 1 (grey), 3
// (YCbCr) or 4 (CMYK or YCCK), every pixel `sample`.
QByteArray libjpegFile(int width, int height, J_COLOR_SPACE space, const QByteArray &sample,
                       bool progressive, bool adobeMarker = true)
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = int(sample.size());
    info.in_color_space = space == JCS_YCCK ? JCS_CMYK : space;
    jpeg_set_defaults(&info);
    jpeg_set_colorspace(&info, space);
    info.write_Adobe_marker = adobeMarker;
    jpeg_set_quality(&info, 95, TRUE);
    if (progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    QByteArray row;
    for (int x = 0; x < width; ++x)
        row += sample;
    while (info.next_scanline < info.image_height) {
        JSAMPROW pointer = reinterpret_cast<JSAMPROW>(row.data());
        jpeg_write_scanlines(&info, &pointer, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    QByteArray out(reinterpret_cast<const char *>(buffer), qsizetype(size));
    std::free(buffer);
    return out;
}

qsizetype markerAt(const QByteArray &jpeg, uchar marker, qsizetype from = 0)
{
    const char bytes[] = {char(0xFF), char(marker)};
    return jpeg.indexOf(QByteArrayView(bytes, 2), from);
}

// A small progressive JPEG whose frame header claims 65,500 by 65,500 pixels.
QByteArray hugeProgressiveJpeg(bool colour)
{
    QByteArray jpeg = colour ? libjpegFile(16, 16, JCS_YCbCr, "\x80\x80\x80", true)
                             : libjpegFile(16, 16, JCS_GRAYSCALE, "\x80", true);
    const qsizetype frame = markerAt(jpeg, 0xC2);
    for (int at : {5, 7}) { // height, then width
        jpeg[frame + at] = char(0xFF);
        jpeg[frame + at + 1] = char(0xDC);
    }
    return jpeg;
}

// A small progressive grey JPEG whose frame header claims `side` by `side`
// pixels: within every limit of one photo, and its decoder keeps two bytes a
// pixel of coefficients (about 200 MB at 10,000) before it finds the data short.
QByteArray progressiveJpegClaiming(int side)
{
    QByteArray jpeg = libjpegFile(16, 16, JCS_GRAYSCALE, "\x80", true);
    const qsizetype frame = markerAt(jpeg, 0xC2);
    for (int at : {5, 7}) { // height, then width
        jpeg[frame + at] = char(side >> 8);
        jpeg[frame + at + 1] = char(side & 0xFF);
    }
    return jpeg;
}

// A flat grey progressive JPEG whose last scan (its Huffman table, header and
// data: a few dozen bytes) is repeated until the file has `scans` scans.
// Every repeat makes a decoder walk all of the image's blocks again.
QByteArray manyScanJpeg(int scans)
{
    const QByteArray jpeg = libjpegFile(2000, 2000, JCS_GRAYSCALE, "\x80", true);
    qsizetype lastScan = -1;
    int count = 0;
    for (qsizetype at = markerAt(jpeg, 0xDA); at >= 0; at = markerAt(jpeg, 0xDA, at + 2)) {
        lastScan = at;
        ++count;
    }
    const qsizetype table = jpeg.lastIndexOf(QByteArray("\xFF\xC4", 2), lastScan);
    const qsizetype end = jpeg.size() - 2; // EOI
    const QByteArray repeat = jpeg.mid(table, end - table);
    QByteArray out = jpeg.first(end);
    for (int i = count; i < scans; ++i)
        out += repeat;
    return out + jpeg.mid(end);
}

quint32 crc32(QByteArrayView bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (char c : bytes) {
        crc ^= uchar(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray bigEndian(quint32 value)
{
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = char(value >> (24 - 8 * i));
    return out;
}

QByteArray pngChunk(const QByteArray &type, const QByteArray &data, quint32 declaredLength)
{
    const QByteArray body = type + data;
    return bigEndian(declaredLength) + body + bigEndian(crc32(body));
}

// 68 bytes: a PNG signature, a 1 x 1 header, and a text chunk that claims
// two gigabytes and holds a few bytes.
QByteArray pngWithHugeTextChunk()
{
    const QByteArray header = bigEndian(1) + bigEndian(1) + QByteArray("\x08\x02\0\0\0", 5);
    const QByteArray ihdr = pngChunk("IHDR", header, 13);
    QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + ihdr + bigEndian(0x7FFFFFF0u) +
                     QByteArray("tEXtComment\0", 12);
    png += QByteArray(68 - png.size(), 'x');
    return png;
}

QByteArray pngOf(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// 640 x 480 pictures of the two formats whose decoders the helper stops part way.
QByteArray progressive640()
{
    return libjpegFile(640, 480, JCS_YCbCr, "\x40\x80\xC0", true);
}

QByteArray png640()
{
    return pngOf(QImage(640, 480, QImage::Format_RGB32));
}

struct LimitedRun
{
    int exitCode = -1;
    qint64 milliseconds = 0;
    qint64 processorMilliseconds = 0; // the helper's user and system time, all threads
    qint64 peakKilobytes = 0;         // the largest child this process has waited for
};

qint64 childrenProcessorMs()
{
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    const auto ms = [](const timeval &t) {
        return qint64(t.tv_sec) * 1000 + t.tv_usec / 1000;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Runs the built helper with its data segment held to `dataLimit`, so that a
// decoder that allocates what a file claims fails the test instead of
// taking the machine's memory.
LimitedRun runLimited(const HelperTestFolder &folder, rlim_t dataLimit)
{
    LimitedRun run;
    QProcess process;
    process.setChildProcessModifier([dataLimit] {
        const rlimit limit{dataLimit, dataLimit};
        ::setrlimit(RLIMIT_DATA, &limit);
    });
    process.setStandardOutputFile(QProcess::nullDevice());
    const qint64 processorBefore = childrenProcessorMs();
    QElapsedTimer timer;
    timer.start();
    process.start(HelperTestFolder::program(),
                  HelperTestFolder::arguments(folder.photos(), folder.output(), folder.cache()));
    if (!process.waitForFinished(90000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.milliseconds = timer.elapsed();
    run.processorMilliseconds = childrenProcessorMs() - processorBefore;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    run.peakKilobytes = usage.ru_maxrss;
    return run;
}

// A clock that moves on a second each time it is read.
DecodingLimits::Clock steppingClock()
{
    auto now = std::make_shared<std::chrono::steady_clock::time_point>();
    return [now] {
        *now += std::chrono::seconds(1);
        return *now;
    };
}

int orientationOf(const QByteArray &bytes, Exiv2::ExifData *exifOut)
{
    Exiv2::enableBMFF(true);
    auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte *>(bytes.data()),
                                           long(bytes.size()));
    image->readMetadata();
    *exifOut = image->exifData();
    const auto tag = Exiv2::orientation(*exifOut);
    return tag == exifOut->end() ? 0 : int(tag->toLong());
}

QString exifValue(const Exiv2::ExifData &exif, const char *key)
{
    const auto found = exif.findKey(Exiv2::ExifKey(key));
    return found == exif.end() ? QString() : QString::fromStdString(found->toString());
}

} // namespace

// Photo files made to exhaust the helper's memory or time, or to swap under
// it, are refused with their reason within the decoding limits while the
// photos beside them are analysed; pictures that the application draws are
// decoded whatever their name or colour model says.
class HelperHostilePhotosTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void hostileFileIsRefusedAndTheRestAnalysed_data();
    void hostileFileIsRefusedAndTheRestAnalysed();
    void oversizedFileIsRefusedUnread_data();
    void oversizedFileIsRefusedUnread();
    void decodesInFlightShareOneMemoryBudget();
    void sharedBudgetHoldsTheFileAndItsDecoder();
    void limitsAreCheckedBeforeDecoding_data();
    void limitsAreCheckedBeforeDecoding();
    void timeBudgetStopsTheDecoder_data();
    void timeBudgetStopsTheDecoder();
    void eachFileIsOpenedOnce_data();
    void eachFileIsOpenedOnce();
    void fourChannelJpegIsDecodedToRgb_data();
    void fourChannelJpegIsDecodedToRgb();
    void contentChoosesTheDecoder();
    void overlongCaptureTimeIsDropped();
    void derivativeCarriesTheOriginalExif_data();
    void derivativeCarriesTheOriginalExif();
};

void HelperHostilePhotosTest::hostileFileIsRefusedAndTheRestAnalysed_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");

    QTest::newRow("progressive JPEG of 65,500 x 65,500, grey")
        << "huge.jpg" << hugeProgressiveJpeg(false) << "image too large";
    QTest::newRow("progressive JPEG of 65,500 x 65,500, colour")
        << "huge-colour.jpg" << hugeProgressiveJpeg(true) << "image too large";
    QTest::newRow("PNG whose text chunk claims 2 GB")
        << "text.png" << pngWithHugeTextChunk() << "truncated PNG data";
    QTest::newRow("progressive JPEG of 5,000 scans")
        << "scans.jpg" << manyScanJpeg(5000) << "too many progressive scans";
}

void HelperHostilePhotosTest::hostileFileIsRefusedAndTheRestAnalysed()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);

    // The two photos alone first, then beside the hostile file.
    HelperTestFolder plain;
    HelperTestFolder folder;
    for (const HelperTestFolder *photos : {&plain, &folder}) {
        QVERIFY(photos->isValid());
        QVERIFY(photos->write(QStringLiteral("a.jpg"), photo(1)));
        QVERIFY(photos->write(QStringLiteral("b.jpg"), photo(2)));
    }
    QVERIFY(folder.write(name, bytes));

    const LimitedRun reference = runLimited(plain, rlim_t(2) << 30);
    QCOMPARE(reference.exitCode, 0);
    const LimitedRun run = runLimited(folder, rlim_t(2) << 30);
    QCOMPARE(run.exitCode, 0);
    qInfo("%lld ms, %lld ms of processor time; without the file %lld ms, %lld ms", run.milliseconds,
          run.processorMilliseconds, reference.milliseconds, reference.processorMilliseconds);
    // Refused from what its headers say, the file costs next to nothing. Decoding it until a
    // limit stops it takes seconds of processor time, which a busy machine, lending the
    // processors to others, does not add to.
    QVERIFY2(run.processorMilliseconds < reference.processorMilliseconds + 2000,
             qPrintable(QStringLiteral("%1 ms of processor time, %2 ms without the file")
                            .arg(run.processorMilliseconds)
                            .arg(reference.processorMilliseconds)));
    QVERIFY2(run.peakKilobytes < (1 << 20), qPrintable(QString::number(run.peakKilobytes)));

    const Result<AnalysisDocument> document =
        AnalysisDocumentLoader::load(folder.output() + QStringLiteral("/analysis.json"));
    QVERIFY(document);
    const ScanDiagnostics &d = *document.value().scanDiagnostics;
    QCOMPARE(d.supportedCount, 2);
    QCOMPARE(d.skippedCorruptCount, 1);
    QCOMPARE(d.skippedSamples.size(), 1);
    QVERIFY(d.skippedSamples[0].path.endsWith(name));
    // The code says what kind of skip it is; the readable detail beside it says why.
    QCOMPARE(d.skippedSamples[0].reason, QStringLiteral("corrupt_image"));
    QFile analysis(folder.output() + QStringLiteral("/analysis.json"));
    QVERIFY(analysis.open(QIODevice::ReadOnly));
    const QString detail = QJsonDocument::fromJson(analysis.readAll())
                               .object()[QStringLiteral("scanDiagnostics")]
                               .toObject()[QStringLiteral("skippedSamples")]
                               .toArray()
                               .at(0)
                               .toObject()[QStringLiteral("detail")]
                               .toString();
    QVERIFY2(detail.contains(reason), qPrintable(detail));
}

void HelperHostilePhotosTest::oversizedFileIsRefusedUnread_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("testData"); // what the file starts with; empty: a JPEG

    QTest::newRow("JPEG") << "big.jpg" << QString();
    QTest::newRow("DNG") << "big.dng"
                         << "raw/IMG_1361.dng";
}

void HelperHostilePhotosTest::oversizedFileIsRefusedUnread()
{
    QFETCH(QString, name);
    QFETCH(QString, testData);

    HelperTestFolder folder;
    QVERIFY(folder.isValid());
    QVERIFY(folder.write(QStringLiteral("a.jpg"), photo(1)));
    QVERIFY(folder.write(QStringLiteral("b.jpg"), photo(2)));
    QByteArray start = photo(3);
    if (!testData.isEmpty()) {
        QFile original(testDataPath(testData));
        QVERIFY(original.open(QIODevice::ReadOnly));
        start = original.readAll();
    }
    // A sparse gibibyte (a few kilobytes on disk), as an archive restores it.
    QVERIFY(folder.write(name, start));
    QFile big(folder.photos() + u'/' + name);
    QVERIFY(big.resize(qint64(1) << 30));

    const LimitedRun run = runLimited(folder, rlim_t(2) << 30);
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.peakKilobytes < (512 << 10), qPrintable(QString::number(run.peakKilobytes)));
    QFile analysis(folder.output() + QStringLiteral("/analysis.json"));
    QVERIFY(analysis.open(QIODevice::ReadOnly));
    const QJsonObject diagnostics = QJsonDocument::fromJson(analysis.readAll())
                                        .object()[QStringLiteral("scanDiagnostics")]
                                        .toObject();
    QCOMPARE(diagnostics[QStringLiteral("supportedCount")].toInt(), 2);
    const QJsonArray skipped = diagnostics[QStringLiteral("skippedSamples")].toArray();
    QCOMPARE(skipped.size(), 1);
    QVERIFY(skipped[0][QStringLiteral("path")].toString().endsWith(name));
    const QString detail = skipped[0][QStringLiteral("detail")].toString();
    QVERIFY2(detail.contains(QLatin1String("file too large")), qPrintable(detail));
}

void HelperHostilePhotosTest::decodesInFlightShareOneMemoryBudget()
{
    // Each of these alone is within the limits of one photo and keeps about
    // 200 MB while it decodes; a dozen read at once, one a core, would keep
    // gigabytes together.
    HelperTestFolder folder;
    QVERIFY(folder.isValid());
    QVERIFY(folder.write(QStringLiteral("a.jpg"), photo(1)));
    QVERIFY(folder.write(QStringLiteral("b.jpg"), photo(2)));
    const QByteArray claiming = progressiveJpegClaiming(10'000);
    const int copies = 12;
    for (int i = 0; i < copies; ++i)
        QVERIFY(folder.write(QStringLiteral("claims-%1.jpg").arg(i), claiming));
    const LimitedRun run = runLimited(folder, rlim_t(4) << 30);
    QCOMPARE(run.exitCode, 0);
    qInfo("peak %lld KiB", qint64(run.peakKilobytes));
    QVERIFY2(run.peakKilobytes < (1 << 20), qPrintable(QString::number(run.peakKilobytes)));
    // Each is read as a picture (grey past its few real blocks), as it is
    // alone; on a machine so busy that one runs out of time it is skipped
    // for that, never for the memory that the others hold.
    const Result<AnalysisDocument> document =
        AnalysisDocumentLoader::load(folder.output() + QStringLiteral("/analysis.json"));
    QVERIFY(document);
    const ScanDiagnostics &d = *document.value().scanDiagnostics;
    QCOMPARE(d.supportedCount + d.skippedCorruptCount, 2 + copies);
    QFile analysis(folder.output() + QStringLiteral("/analysis.json"));
    QVERIFY(analysis.open(QIODevice::ReadOnly));
    const QJsonArray skipped = QJsonDocument::fromJson(analysis.readAll())
                                   .object()[QStringLiteral("scanDiagnostics")]
                                   .toObject()[QStringLiteral("skippedSamples")]
                                   .toArray();
    for (const QJsonValue &sample : skipped) {
        const QString detail = sample[QStringLiteral("detail")].toString();
        QVERIFY2(detail == DecodingLimits().overTime(), qPrintable(detail));
    }
}

void HelperHostilePhotosTest::sharedBudgetHoldsTheFileAndItsDecoder()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("progressive.jpg"));
    const QByteArray bytes = progressive640();
    QVERIFY(writeTestFile(path, bytes));
    // 640 x 480 of three components at two bytes a coefficient, with no subsampling.
    const qint64 coefficients = 640 * 480 * 3 * 2;

    DecodingMemoryBudget ample(qint64(64) << 20);
    const PhotoReading read = PhotoReader::read(path, PhotoKind::jpeg, DecodingLimits(), &ample);
    QCOMPARE(read.failure, QString());
    QVERIFY(!read.analysisImage.isNull());
    QVERIFY2(ample.peak() >= bytes.size() + coefficients,
             qPrintable(QString::number(ample.peak())));
    QCOMPARE(ample.inUse(), 0);

    // Room for the file, not for its decoder beside it: refused, nothing kept.
    DecodingMemoryBudget small(bytes.size() + coefficients / 2);
    const PhotoReading refused = PhotoReader::read(path, PhotoKind::jpeg, DecodingLimits(), &small);
    QVERIFY2(refused.failure.startsWith(QLatin1String("decoding needs more than")),
             qPrintable(refused.failure));
    QCOMPARE(small.inUse(), 0);
}

void HelperHostilePhotosTest::limitsAreCheckedBeforeDecoding_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("maximumPixels");
    QTest::addColumn<qint64>("maximumMemoryBytes");
    QTest::addColumn<int>("maximumScans");
    QTest::addColumn<QString>("reason"); // empty: read

    const QByteArray baseline = photo(3); // 640 x 480
    const QByteArray progressive = progressive640();
    const QByteArray png = png640();
    const qint64 pixels = 640 * 480;
    const qint64 mebibyte = 1 << 20;
    QTest::newRow("baseline JPEG within") << baseline << pixels << mebibyte << 10 << "";
    QTest::newRow("baseline JPEG over the pixels")
        << baseline << pixels - 1 << mebibyte << 10 << "image too large";
    // 300 kilopixels of three components keep about 1 MB of coefficients.
    QTest::newRow("progressive JPEG within") << progressive << pixels << 4 * mebibyte << 10 << "";
    QTest::newRow("progressive JPEG over the memory")
        << progressive << pixels << mebibyte / 2 << 10 << "decoding needs more than";
    // libjpeg's progression for colour has 10 scans.
    QTest::newRow("progressive JPEG over the scans")
        << progressive << pixels << 4 * mebibyte << 9 << "too many progressive scans";
    QTest::newRow("PNG within") << png << pixels << 2 * mebibyte << 10 << "";
    QTest::newRow("PNG over the memory")
        << png << pixels << mebibyte << 10 << "decoding needs more than";
}

void HelperHostilePhotosTest::limitsAreCheckedBeforeDecoding()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, maximumPixels);
    QFETCH(qint64, maximumMemoryBytes);
    QFETCH(int, maximumScans);
    QFETCH(QString, reason);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("photo.jpg"));
    QVERIFY(writeTestFile(path, bytes));
    DecodingLimits limits;
    limits.maximumPixels = maximumPixels;
    limits.maximumMemoryBytes = maximumMemoryBytes;
    limits.maximumScans = maximumScans;
    const PhotoReading reading = PhotoReader::read(path, PhotoKind::jpeg, limits);
    if (reason.isEmpty()) {
        QCOMPARE(reading.failure, QString());
        QCOMPARE(reading.width, 640);
        return;
    }
    QVERIFY2(reading.failure.startsWith(reason), qPrintable(reading.failure));
    QCOMPARE(reading.failureCategory, SkipCategory::corrupt);
    QVERIFY(reading.analysisImage.isNull());
}

void HelperHostilePhotosTest::timeBudgetStopsTheDecoder_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("overBudget");

    QTest::newRow("JPEG within") << progressive640() << false;
    QTest::newRow("JPEG over") << progressive640() << true;
    QTest::newRow("PNG within") << png640() << false;
    QTest::newRow("PNG over") << png640() << true;
}

void HelperHostilePhotosTest::timeBudgetStopsTheDecoder()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, overBudget);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("photo.jpg"));
    QVERIFY(writeTestFile(path, bytes));
    // The injected clock moves a second at each look: a budget of a few
    // seconds runs out part way through the picture, one of hours does not.
    DecodingLimits limits;
    limits.clock = steppingClock();
    limits.timeBudget = overBudget ? std::chrono::seconds(5) : std::chrono::hours(10);
    const PhotoReading reading = PhotoReader::read(path, PhotoKind::jpeg, limits);
    QCOMPARE(reading.failure,
             overBudget ? QStringLiteral("decoding took longer than 5 s") : QString());
    QCOMPARE(reading.analysisImage.isNull(), overBudget);
}

void HelperHostilePhotosTest::eachFileIsOpenedOnce_data()
{
    QTest::addColumn<QString>("testData"); // empty: a generated JPEG
    QTest::addColumn<int>("kind");

    QTest::newRow("JPEG") << QString() << int(PhotoKind::jpeg);
    QTest::newRow("HEIC") << QStringLiteral("heic/heic.heic") << int(PhotoKind::heic);
    QTest::newRow("camera RAW") << QStringLiteral("raw/Canon-R6-pruned.CR3")
                                << int(PhotoKind::cameraRaw);
}

void HelperHostilePhotosTest::eachFileIsOpenedOnce()
{
    QFETCH(QString, testData);
    QFETCH(int, kind);

    // A file opened again by name after its checks could by then be another
    // file, a link out of the folder or a FIFO that never answers; inotify
    // counts every opening.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("photo"));
    QVERIFY(testData.isEmpty() ? writeTestFile(path, photo(4))
                               : QFile::copy(testDataPath(testData), path));
    const int watcher = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(watcher >= 0);
    // Closings are watched too: inotify merges an event into an unread one just like it.
    QVERIFY(::inotify_add_watch(watcher, QFile::encodeName(path).constData(), IN_OPEN | IN_CLOSE) >=
            0);

    const PhotoReading reading = PhotoReader::read(path, PhotoKind(kind));
    QCOMPARE(reading.failure, QString());

    int opens = 0;
    alignas(inotify_event) char events[4096];
    for (ssize_t got; (got = ::read(watcher, events, sizeof events)) > 0;) {
        for (ssize_t at = 0; at < got;) {
            const auto *event = reinterpret_cast<const inotify_event *>(events + at);
            opens += (event->mask & IN_OPEN) ? 1 : 0;
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    ::close(watcher);
    QCOMPARE(opens, 1);
}

void HelperHostilePhotosTest::fourChannelJpegIsDecodedToRgb_data()
{
    QTest::addColumn<int>("space");
    QTest::addColumn<bool>("adobe");
    QTest::addColumn<QByteArray>("stored"); // the four samples the file holds

    // Pure red is C 0, M 255, Y 255, K 0; Adobe's files hold each inverted.
    QTest::newRow("Adobe CMYK") << int(JCS_CMYK) << true << QByteArray("\xFF\x00\x00\xFF", 4);
    QTest::newRow("Adobe YCCK") << int(JCS_YCCK) << true << QByteArray("\xFF\x00\x00\xFF", 4);
    QTest::newRow("CMYK without Adobe's marker")
        << int(JCS_CMYK) << false << QByteArray("\x00\xFF\xFF\x00", 4);
    // Stored inverted as Adobe's encoders do, with the marker that says so lost.
    QTest::newRow("inverted CMYK without Adobe's marker")
        << int(JCS_CMYK) << false << QByteArray("\xFF\x00\x00\xFF", 4);
}

void HelperHostilePhotosTest::fourChannelJpegIsDecodedToRgb()
{
    QFETCH(int, space);
    QFETCH(bool, adobe);
    QFETCH(QByteArray, stored);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("print.jpg"));
    QVERIFY(writeTestFile(path, libjpegFile(64, 48, J_COLOR_SPACE(space), stored, false, adobe)));
    const PhotoReading reading = PhotoReader::read(path, PhotoKind::jpeg);
    QCOMPARE(reading.failure, QString());
    QCOMPARE(QSize(int(reading.width), int(reading.height)), QSize(64, 48));
    const QColor centre = reading.analysisImage.pixelColor(32, 24);
    QVERIFY2(centre.red() > 240 && centre.green() < 16 && centre.blue() < 16,
             qPrintable(centre.name()));
}

void HelperHostilePhotosTest::contentChoosesTheDecoder()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("screenshot.jpg"));
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QVERIFY(writeTestFile(path, pngOf(image)));
    const PhotoReading reading = PhotoReader::read(path, PhotoReader::kindOf(path));
    QCOMPARE(reading.failure, QString());
    QCOMPARE(QSize(int(reading.width), int(reading.height)), QSize(300, 200));
    QCOMPARE(reading.analysisImage.pixelColor(150, 100), QColor(Qt::blue));
}

void HelperHostilePhotosTest::overlongCaptureTimeIsDropped()
{
    // A TIFF named as a RAW file, its EXIF written by exiv2 with a JPEG
    // preview, as a camera RAW file carries one.
    QTemporaryDir dir;
    const QString tiff = dir.filePath(QStringLiteral("frame.tif"));
    QVERIFY(QImage(64, 48, QImage::Format_RGB32).save(tiff, "TIFF"));
    const QByteArray preview = photo(5);
    const auto write = [&](const QString &text) {
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(tiff).toStdString());
        image->readMetadata();
        Exiv2::ExifData exif = image->exifData();
        exif["Exif.Photo.DateTimeOriginal"] = text.toStdString();
        Exiv2::ExifThumb(exif).setJpegThumbnail(
            reinterpret_cast<const Exiv2::byte *>(preview.data()), long(preview.size()));
        image->setExifData(exif);
        image->writeMetadata();
    };

    const QString taken = QStringLiteral("2024:05:01 09:00:00");
    write(taken);
    QVERIFY(QFile::copy(tiff, dir.filePath(QStringLiteral("fair.dng"))));
    write(taken + QString(100000, u'x'));
    QVERIFY(QFile::copy(tiff, dir.filePath(QStringLiteral("long.dng"))));

    const PhotoReading fair =
        PhotoReader::read(dir.filePath(QStringLiteral("fair.dng")), PhotoKind::cameraRaw);
    QCOMPARE(fair.failure, QString());
    QCOMPARE(fair.captureText, taken);
    const PhotoReading overlong =
        PhotoReader::read(dir.filePath(QStringLiteral("long.dng")), PhotoKind::cameraRaw);
    QCOMPARE(overlong.failure, QString());
    QCOMPARE(overlong.captureText, QString());
    QVERIFY(!overlong.captureSeconds);
}

void HelperHostilePhotosTest::derivativeCarriesTheOriginalExif_data()
{
    QTest::addColumn<QString>("testData"); // empty: the photo is `bytes`
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("orientation"); // of the derivative; 0: the original's

    // libheif turns a HEIC's pixels upright; a RAW preview keeps the sensor's
    // and its orientation with them.
    QTest::newRow("HEIC") << QStringLiteral("heic/Stonehenge.heic") << QByteArray()
                          << int(PhotoKind::heic) << 1;
    QTest::newRow("camera RAW") << QStringLiteral("raw/Canon-R6-pruned.CR3") << QByteArray()
                                << int(PhotoKind::cameraRaw) << 0;
    // A phone's HEIC says its turn twice, as transforms and in its EXIF: the
    // derivative's pixels are turned already, so its EXIF must not turn them again.
    QTest::newRow("HEIC turned by its EXIF")
        << QString() << phoneHeicOf(cornerMarkedImage(QSize(128, 64)), 6) << int(PhotoKind::heic)
        << 1;
}

void HelperHostilePhotosTest::derivativeCarriesTheOriginalExif()
{
    QFETCH(QString, testData);
    QFETCH(QByteArray, bytes);
    QFETCH(int, kind);
    QFETCH(int, orientation);

    HelperTestFolder folder;
    if (testData.isEmpty()) {
        if (bytes.isEmpty())
            QSKIP("no HEVC encoder here");
        QVERIFY(folder.write(QStringLiteral("photo.heic"), bytes));
    }
    QFile file(testData.isEmpty() ? folder.photos() + QStringLiteral("/photo.heic")
                                  : testDataPath(testData));
    QVERIFY(file.open(QIODevice::ReadOnly));
    Exiv2::ExifData original;
    const int originalOrientation = orientationOf(file.readAll(), &original);
    const PhotoReading reading = PhotoReader::read(file.fileName(), PhotoKind(kind));
    QCOMPARE(reading.failure, QString());
    Exiv2::ExifData derivative;
    QCOMPARE(orientationOf(reading.derivativeJpeg, &derivative),
             orientation ? orientation : std::max(1, originalOrientation));
    if (testData.isEmpty()) {
        // The derivative's pixels stand as the photo was taken (stored 128 x 64, turned a
        // quarter clockwise), so with orientation 1 it is drawn upright.
        QCOMPARE(originalOrientation, 6);
        const QImage drawn = QImage::fromData(reading.derivativeJpeg);
        QCOMPARE(drawn.size(), QSize(64, 128));
        QCOMPARE(cornerColourName(drawn, QPoint(4, 4)), QStringLiteral("blue"));
        QCOMPARE(cornerColourName(drawn, QPoint(59, 4)), QStringLiteral("red"));
        return;
    }
    QVERIFY(!exifValue(original, "Exif.Image.Model").isEmpty());
    for (const char *key :
         {"Exif.Image.Make", "Exif.Image.Model", "Exif.Photo.LensModel",
          "Exif.Photo.DateTimeOriginal", "Exif.Photo.ExposureTime", "Exif.Photo.FNumber",
          "Exif.Photo.ISOSpeedRatings", "Exif.Photo.FocalLength"})
        QCOMPARE(exifValue(derivative, key), exifValue(original, key));
}

QTEST_GUILESS_MAIN(HelperHostilePhotosTest)
#include "tst_helperhostilephotos.moc"
