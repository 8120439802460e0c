/*
 * Tests for ImageDownsampler, run as a Qt Test object whose data-driven slots build image files in
 * one shared temporary folder, then read them back through downsampledImage,
 * downsampledImageWithin or displayReadyImage. Each test checks the returned size, corner or
 * centre colours and pixel format against its table row. verifyDisplayReady is the common check
 * that a result is 8-bit sRGB, with alpha kept only where some pixel is not opaque. Rows whose
 * encoder is absent produce empty bytes and are skipped rather than failed. The later tests cover
 * truncated, missing, malformed and non-regular files, and session thumbnails that change after
 * they were checked.
 */
#include "ImagingFixtures.h"
#include "support/TestPaths.h"

#include "imaging/ImageDownsampler.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>

namespace {

// Returns true at the first pixel whose alpha is below 255, so a fully opaque image is scanned in
// full; an empty image has no pixels and counts as opaque.
bool hasTransparentPixel(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) != 255)
                return true;
        }
    }
    return false;
}

// Opaque images come as RGB32, which painters know to cover what lies beneath;
// only images with some transparency come premultiplied with their alpha.
void verifyDisplayReady(const QImage &image)
{
    // The expected format depends on the pixels themselves: an image held in an alpha format whose
    // pixels are all at 255 must still come back as RGB32.
    QCOMPARE(image.format(), hasTransparentPixel(image) ? QImage::Format_ARGB32_Premultiplied
                                                        : QImage::Format_RGB32);
    QVERIFY(image.colorSpace() == QColorSpace(QColorSpace::SRgb));
}

} // namespace

// Owns one temporary folder for the whole run; every fixture file of every test is written into
// it.
class ImageDownsamplerTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    // Returns an empty path when the bytes cannot be written, which callers turn into a failure
    // with QVERIFY or pass on to the downsampler as a path that does not exist.
    QString fixture(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        if (!writeFile(path, bytes))
            return {};
        return path;
    }

private Q_SLOTS:
    // Runs before every other slot, so a temporary folder that could not be created fails the run
    // before any fixture is written.
    void initTestCase() { QVERIFY(dir.isValid()); }

    // Every decoder draws what it keeps from the budget before allocating
    // it, and gives it back once the image is made; one that needs more
    // than the whole budget gives no image.
    void everyDecodeDrawsFromTheBudget_data()
    {
        // Rows cover each decoding path that draws from the budget: plain JPEG and PNG, a RAW
        // file's embedded preview, a RAW development and, where an encoder exists, HEIC.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        const QImage picture = cornerMarkedImage({640, 480});
        QTest::newRow("jpeg") << "budget.jpg" << encodedImage(picture, "jpeg");
        QTest::newRow("png") << "budget.png" << encodedImage(picture, "png");
        QTest::newRow("raw preview")
            << "budget-preview.dng" << dngWithPreview({16, 16}, encodedImage(picture, "jpeg"), 1);
        QByteArray raw = dngHeaderOnly({96, 64});
        // Appends 96 * 64 * 2 = 12288 bytes of sample data, two bytes for each pixel of the 96x64
        // header, so the file has raw pixels to develop.
        raw += QByteArray(96 * 64 * 2, '\x08');
        QTest::newRow("raw development") << "budget-raw.dng" << raw;
        const QByteArray heic = heicOf(picture);
        // The HEIC row is left out entirely when no encoder gave bytes, rather than being skipped
        // in the test body.
        if (!heic.isEmpty())
            QTest::newRow("heic") << "budget.heic" << heic;
    }

    void everyDecodeDrawsFromTheBudget()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        const QString path = fixture(name, bytes);
        QVERIFY(!path.isEmpty());
        // 64 << 20 is 67,108,864 bytes, far more than a 640x480 picture needs at four bytes a
        // pixel (1,228,800 bytes).
        DecodingMemoryBudget ample(qint64(64) << 20);
        const QImage image = ImageDownsampler::downsampledImageWithin(path, {300, 300}, ample);
        QVERIFY(!image.isNull());
        // A positive peak with nothing left in use shows the decoder reserved memory while
        // decoding and returned all of it before the call ended.
        QVERIFY(ample.peak() > 0);
        QCOMPARE(ample.inUse(), 0);

        // 1024 bytes is below the size of any of these images, so every decoder must refuse; a
        // peak of 0 shows it refused before reserving anything.
        DecodingMemoryBudget tiny(1024);
        QVERIFY(ImageDownsampler::downsampledImageWithin(path, {300, 300}, tiny).isNull());
        QCOMPARE(tiny.peak(), 0);
    }

    // A landscape picture stored with each EXIF orientation comes out upright
    // exactly once, also when it is read at a reduced size.
    void appliesTheOrientationOnce_data()
    {
        QTest::addColumn<QString>("container");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QString>("topLeft");
        QTest::addColumn<QString>("topRight");
        // Each row gives the colour names expected at the top-left and top-right after the
        // orientation is applied; orientation 1 shows the stored corners unchanged (red, green),
        // and 3, a half turn, brings the bottom corners up reversed (white, blue).
        const struct
        {
            int orientation;
            const char *topLeft, *topRight;
        } table[] = {{1, "red", "green"},   {2, "green", "red"},  {3, "white", "blue"},
                     {4, "blue", "white"},  {5, "red", "blue"},   {6, "blue", "red"},
                     {7, "white", "green"}, {8, "green", "white"}};
        // Three containers times eight orientations give 24 rows.
        for (const char *container : {"jpeg", "raw", "heic"}) {
            for (const auto &row : table)
                QTest::addRow("%s-%d", container, row.orientation)
                    << QString::fromLatin1(container) << row.orientation << row.topLeft
                    << row.topRight;
        }
    }

    void appliesTheOrientationOnce()
    {
        QFETCH(QString, container);
        QFETCH(int, orientation);
        QFETCH(QString, topLeft);
        QFETCH(QString, topRight);
        const QImage stored = cornerMarkedImage({240, 160});
        QString path;
        if (container == "jpeg") {
            path = fixture(QString("o%1.jpg").arg(orientation),
                           jpegWithOrientation(stored, orientation));
        } else if (container == "raw") {
            // The preview carries no orientation of its own; the RAW file's counts.
            path = fixture(QString("o%1.dng").arg(orientation),
                           dngWithPreview({16, 16}, encodedImage(stored, "jpeg"), orientation));
        } else {
            const QByteArray heic = heicOf(stored, orientation);
            // Only the HEIC row can lack an encoder; the JPEG and RAW rows always build a file.
            if (heic.isEmpty())
                QSKIP("libheif has no HEVC encoder here");
            path = fixture(QString("o%1.heic").arg(orientation), heic);
        }

        const QImage image = ImageDownsampler::downsampledImage(path, {120, 120});
        QVERIFY(!image.isNull());
        verifyDisplayReady(image);
        // The 240x160 picture fitted into 120x120 is scaled by a half to 120x80; orientations 5 to
        // 8 swap the axes, giving 80x120.
        QCOMPARE(image.size(), orientation >= 5 ? QSize(80, 120) : QSize(120, 80));
        // Corners are sampled four pixels in from the edge, away from any blending at the border.
        QCOMPARE(cornerColourName(image, {4, 4}), topLeft);
        QCOMPARE(cornerColourName(image, {image.width() - 5, 4}), topRight);
    }

    void decodesEveryContainerAtTheRequestedSize_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("requested");
        QTest::addColumn<QSize>("expected");
        // Every row except the last two fits 300x200 into 150x150: the width limits the scale to a
        // half, giving 150x100.
        const QImage picture = cornerMarkedImage({300, 200});
        for (const char *format : {"jpeg", "png", "tiff", "webp", "bmp"})
            QTest::newRow(format) << QString("photo.%1").arg(format)
                                  << encodedImage(picture, format) << QSize(150, 150)
                                  << QSize(150, 100);
        QTest::newRow("heic") << "photo.heic" << heicOf(picture) << QSize(150, 150)
                              << QSize(150, 100);
        QTest::newRow("raw preview")
            << "photo.nef" << dngWithPreview({16, 16}, encodedImage(picture, "jpeg"), 1)
            << QSize(150, 150) << QSize(150, 100);
        // A request larger than the picture keeps its own 300x200 size.
        QTest::newRow("never enlarged")
            << "small.png" << encodedImage(picture, "png") << QSize(900, 700) << QSize(300, 200);
        // Even an empty request gives a one-pixel image rather than a null one.
        QTest::newRow("0 by 0 gives one pixel")
            << "tiny.jpg" << encodedImage(picture, "jpeg") << QSize(0, 0) << QSize(1, 1);
    }

    void decodesEveryContainerAtTheRequestedSize()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, requested);
        QFETCH(QSize, expected);
        // heicOf returns empty bytes when no encoder is present; this row is then skipped rather
        // than failed.
        if (bytes.isEmpty())
            QSKIP("no encoder for this container here");
        const QImage image = ImageDownsampler::downsampledImage(fixture(name, bytes), requested);
        QCOMPARE(image.size(), expected);
        verifyDisplayReady(image);
        // The colour check is skipped for the one-pixel row, where no corner remains to sample.
        if (expected.width() > 10)
            QCOMPARE(cornerColourName(image, {3, 3}), QString("red"));
    }

    void decodesRealCameraFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QSize>("requested");
        QTest::addColumn<QSize>("expected");
        // Expected sizes follow each file's own pixel size and orientation; the first is portrait
        // because orientation 6 turns it a quarter.
        QTest::newRow("jpeg, orientation 6")
            << "camera/exiv2-nikon-d70.jpg" << QSize(900, 700) << QSize(91, 150);
        QTest::newRow("jpeg") << "camera/DSC_3079.jpg" << QSize(900, 700) << QSize(506, 900);
        QTest::newRow("tiff") << "camera/Reagan.tiff" << QSize(900, 700) << QSize(200, 130);
        QTest::newRow("webp") << "camera/exiv2-bug1199.webp" << QSize(220, 160) << QSize(220, 147);
        QTest::newRow("heic") << "heic/heic.heic" << QSize(900, 700) << QSize(900, 600);
        // The largest of its two previews (160x120, 1620x1080), never enlarged.
        QTest::newRow("cr3 large")
            << "raw/Canon-R6-pruned.CR3" << QSize(3600, 2800) << QSize(1620, 1080);
        // The 1620x1080 preview fitted into 900x700 scales by min(900/1620, 700/1080) = 0.556,
        // giving 900x600.
        QTest::newRow("cr3 medium")
            << "raw/Canon-R6-pruned.CR3" << QSize(900, 700) << QSize(900, 600);
    }

    void decodesRealCameraFiles()
    {
        QFETCH(QString, file);
        QFETCH(QSize, requested);
        QFETCH(QSize, expected);
        const QImage image = ImageDownsampler::downsampledImage(testDataPath(file), requested);
        QCOMPARE(image.size(), expected);
        verifyDisplayReady(image);
    }

    void developsARawFileWithoutUsablePreview_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // A DNG whose preview is empty, so the only way to an image is developing its 64x48 raw
        // data.
        QTest::newRow("no preview") << dngWithPreview({64, 48}, {}, 1);
        const QByteArray jpeg = encodedImage(cornerMarkedImage({300, 200}), "jpeg");
        const QByteArray withPreview = dngWithPreview({64, 48}, jpeg, 1);
        // Drops as many trailing bytes as half the JPEG's length, so the preview cannot be decoded
        // and the reader must fall back to the raw data.
        QTest::newRow("preview cut short")
            << withPreview.left(withPreview.size() - jpeg.size() / 2);
    }

    void developsARawFileWithoutUsablePreview()
    {
        QFETCH(QByteArray, bytes);
        const QString path = fixture("nopreview.dng", bytes);
        const QImage image = ImageDownsampler::downsampledImage(path, {900, 700});
        QVERIFY(!image.isNull());
        verifyDisplayReady(image);
        // The developed image keeps the 64x48 sensor's 4:3 shape; the check avoids fixing its
        // size.
        QCOMPARE(image.width() * 3, image.height() * 4);
    }

    void convertsToEightBitSrgb_data()
    {
        QTest::addColumn<QImage>("source");
        QTest::addColumn<QColor>("expected");
        QImage deep(40, 30, QImage::Format_RGBA64);
        // Each 16-bit channel divided by 257 gives the 8-bit expectation: 0x8080 is 128, 0x4040 is
        // 64, 0xC0C0 is 192.
        deep.fill(QColor::fromRgba64(0x8080, 0x4040, 0xC0C0, 0xFFFF));
        QTest::newRow("16-bit") << deep << QColor(128, 64, 192);
        QImage grey(40, 30, QImage::Format_Grayscale8);
        grey.fill(77);
        QTest::newRow("grey") << grey << QColor(77, 77, 77);
        // sRGB red expressed in Display P3.
        QImage p3(40, 30, QImage::Format_RGB32);
        p3.fill(QColor(234, 51, 35));
        p3.setColorSpace(QColorSpace::DisplayP3);
        QTest::newRow("display p3 profile") << p3 << QColor(255, 0, 0);
        QImage tenBit(40, 30, QImage::Format_RGBX64);
        // 0x8000 / 257 is about 127.5, which rounds to 128 within the tolerance of 3.
        tenBit.fill(QColor::fromRgba64(0x8000, 0x4000, 0xC000, 0xFFFF));
        QTest::newRow("10-bit heic") << tenBit << QColor(128, 64, 192);
    }

    void convertsToEightBitSrgb()
    {
        QFETCH(QImage, source);
        QFETCH(QColor, expected);
        // The container is chosen from the row's tag: only the row whose tag contains "heic" is
        // written as HEIC, with 10 passed to heicOf as its third argument; all others go through
        // PNG.
        const bool heic = QString(QTest::currentDataTag()).contains("heic");
        const QByteArray bytes = heic ? heicOf(source, 1, 10) : encodedImage(source, "png");
        if (bytes.isEmpty())
            QSKIP("libheif has no HEVC encoder here");
        const QString path = fixture(heic ? "colour.heic" : "colour.png", bytes);
        const QImage image = ImageDownsampler::downsampledImage(path, {100, 100});
        verifyDisplayReady(image);
        const QColor got = image.pixelColor(10, 10);
        // Each channel may differ by up to 3 from the expected value to allow for rounding in the
        // conversion, while alpha must be exactly opaque.
        QVERIFY2(std::abs(got.red() - expected.red()) <= 3 &&
                     std::abs(got.green() - expected.green()) <= 3 &&
                     std::abs(got.blue() - expected.blue()) <= 3 && got.alpha() == 255,
                 qPrintable(got.name()));
    }

    void keepsTransparencyOnlyWhereThereIsSome_data()
    {
        QTest::addColumn<QImage>("source");
        QTest::addColumn<bool>("transparent");
        QTest::addColumn<QColor>("expected");
        QImage opaque(40, 30, QImage::Format_ARGB32);
        opaque.fill(QColor(200, 40, 90));
        // An alpha format whose pixels are all opaque must come back without an alpha channel.
        QTest::newRow("alpha channel, all opaque") << opaque << false << QColor(200, 40, 90);
        QImage translucent(40, 30, QImage::Format_ARGB32);
        translucent.fill(QColor(200, 40, 90, 128));
        QTest::newRow("translucent") << translucent << true << QColor(200, 40, 90, 128);
        QImage holed = opaque;
        // Only the last pixel (39, 29) is made clear, so the sampled pixel (10, 10) keeps the
        // opaque colour while the image as a whole still needs alpha.
        holed.setPixelColor(39, 29, Qt::transparent);
        QTest::newRow("one clear pixel") << holed << true << QColor(200, 40, 90);
        QImage deep(40, 30, QImage::Format_RGBA64);
        // Divided by 257 these channels are 200, 40, 90 and 128, matching the 8-bit translucent
        // row.
        deep.fill(QColor::fromRgba64(0xC8C8, 0x2828, 0x5A5A, 0x8080));
        QTest::newRow("16-bit translucent") << deep << true << QColor(200, 40, 90, 128);
    }

    void keepsTransparencyOnlyWhereThereIsSome()
    {
        QFETCH(QImage, source);
        QFETCH(bool, transparent);
        QFETCH(QColor, expected);
        const QString path = fixture("alpha.png", encodedImage(source, "png"));
        const QImage image = ImageDownsampler::downsampledImage(path, {100, 100});
        verifyDisplayReady(image);
        // Alpha may be off by at most 1 because half alpha survives premultiplication and its
        // undoing only to within rounding.
        QCOMPARE(image.hasAlphaChannel(), transparent);
        const QColor got = image.pixelColor(10, 10);
        QVERIFY2(std::abs(got.red() - expected.red()) <= 3 &&
                     std::abs(got.green() - expected.green()) <= 3 &&
                     std::abs(got.blue() - expected.blue()) <= 3 &&
                     std::abs(got.alpha() - expected.alpha()) <= 1,
                 qPrintable(got.name(QColor::HexArgb)));
    }

    // Premultiplied pixels with a colour profile are converted to sRGB from
    // their unmultiplied colours, clear pixels staying clear: converting them
    // premultiplied made Qt's colour transform read outside its memory (found by
    // fuzzing a TIFF with an alpha channel and an ICC profile, under
    // AddressSanitizer).
    void convertsPremultipliedPixelsWithAProfile_data()
    {
        QTest::addColumn<QImage::Format>("format");
        QTest::newRow("8-bit") << QImage::Format_ARGB32_Premultiplied;
        QTest::newRow("16-bit") << QImage::Format_RGBA64_Premultiplied;
    }

    void convertsPremultipliedPixelsWithAProfile()
    {
        QFETCH(QImage::Format, format);
        QImage source(40, 30, format);
        // Alpha 128 sets the whole image half transparent before the first row is cleared below.
        source.fill(QColor(234, 51, 35, 128)); // sRGB red expressed in Display P3
        // Row 0 is made fully clear, so the test also checks that clear pixels stay clear after
        // the colour transform.
        for (int x = 0; x < 40; ++x)
            source.setPixelColor(x, 0, Qt::transparent);
        source.setColorSpace(QColorSpace::DisplayP3);
        // Calls the conversion directly on an in-memory image, without a file, so the
        // premultiplied format and the Display P3 profile reach it unchanged.
        const QImage image = ImageDownsampler::displayReadyImage(source);
        verifyDisplayReady(image);
        QCOMPARE(image.pixelColor(5, 0).alpha(), 0);
        const QColor got = image.pixelColor(10, 10);
        // Eight bits premultiplied at half alpha keep seven of each colour.
        QVERIFY2(std::abs(got.red() - 255) <= 8 && got.green() <= 8 && got.blue() <= 8 &&
                     std::abs(got.alpha() - 128) <= 1,
                 qPrintable(got.name(QColor::HexArgb)));
    }

    void aTruncatedFileGivesNoImage_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        const QImage picture = cornerMarkedImage({300, 200});
        const QByteArray jpeg = encodedImage(picture, "jpeg");
        // Each row cuts a valid file short: 100 bytes of JPEG, 40 of PNG, half a HEIC, and a DNG
        // ending 4096 bytes into its raw data.
        QTest::newRow("jpeg header") << "cut.jpg" << jpeg.left(100);
        QTest::newRow("png header") << "cut.png" << encodedImage(picture, "png").left(40);
        const QByteArray heic = heicOf(picture);
        // When no HEIC encoder exists heic is empty, and this row then reads an empty file.
        QTest::newRow("heic") << "cut.heic" << heic.left(heic.size() / 2);
        const QByteArray bare = dngWithPreview({256, 192}, {}, 1);
        QTest::newRow("raw cut in its raw data")
            << "cut.dng" << bare.left(dngRawDataOffset() + 4096);
        QTest::newRow("empty") << "empty.jpg" << QByteArray();
    }

    void aTruncatedFileGivesNoImage()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QVERIFY(ImageDownsampler::downsampledImage(fixture(name, bytes), {900, 700}).isNull());
    }

    void aMissingFileGivesNoImage()
    {
        // A missing file gives a null image for both a .jpg and a .cr3 name.
        QVERIFY(
            ImageDownsampler::downsampledImage(dir.filePath("absent.jpg"), {900, 700}).isNull());
        QVERIFY(
            ImageDownsampler::downsampledImage(dir.filePath("absent.cr3"), {900, 700}).isNull());
    }

    // Files made to break metadata and image parsers: each either gives no
    // image or, where its pixels are intact, a proper one; none crashes.
    void hostileFilesFailCleanly_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("decodes");
        const QDir hostile(testDataPath("hostile"));
        // Every file in the folder becomes a row; an empty folder fails the data function, so the
        // test cannot pass vacuously.
        const QStringList names = hostile.entryList(QDir::Files);
        QVERIFY(!names.isEmpty());
        for (const QString &name : names)
            QTest::newRow(qPrintable(name))
                << hostile.filePath(name) << (name == "issue_828_poc.png");
        // Image strips that point outside the file.
        QTest::newRow("IMG_1361.dng") << testDataPath("raw/IMG_1361.dng") << false;
    }

    void hostileFilesFailCleanly()
    {
        QFETCH(QString, path);
        QFETCH(bool, decodes);
        const QImage image = ImageDownsampler::downsampledImage(path, {900, 700});
        // A result is expected exactly when the row says the file decodes; any decoded image must
        // also fit within the 900x700 request.
        QCOMPARE(!image.isNull(), decodes);
        if (decodes) {
            verifyDisplayReady(image);
            QVERIFY(std::max(image.width(), image.height()) <= 900);
        }
    }

    // Only regular files are opened. A FIFO named like a photo would block the
    // reader until some writer appeared, holding a decoding thread and quitting
    // with it; a link to a photo is read as the photo.
    void readsOnlyRegularFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("fifo");
        QTest::addColumn<bool>("decodes");
        // The three FIFO rows use different suffixes, so each is opened under a JPEG, HEIC or CR3
        // name.
        QTest::newRow("fifo named like a JPEG") << "stalled.jpg" << true << false;
        QTest::newRow("fifo named like a HEIC") << "stalled.heic" << true << false;
        QTest::newRow("fifo named like a RAW") << "stalled.CR3" << true << false;
        QTest::newRow("folder named like a JPEG") << "folder.jpg" << false << false;
        QTest::newRow("link to a JPEG") << "link.jpg" << false << true;
    }
    void readsOnlyRegularFiles()
    {
        QFETCH(QString, name);
        QFETCH(bool, fifo);
        QFETCH(bool, decodes);
        const QString path = dir.filePath(name);
        if (fifo) {
            // Creates the FIFO with owner read and write only; no writer is opened, so a reader
            // that opened it would wait.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (decodes) {
            const QString photo = fixture(QStringLiteral("linked.jpg"),
                                          encodedImage(cornerMarkedImage(QSize(64, 48)), "jpeg"));
            // The link row points at a real JPEG written through fixture, and must decode like the
            // photo itself.
            QVERIFY(QFile::link(photo, path));
        } else {
            // A folder with a photo's name must give no image.
            QVERIFY(QDir(dir.path()).mkpath(name));
        }
        // The read runs on its own thread so that a reader blocked on the FIFO cannot stall the
        // test itself.
        auto read = std::async(std::launch::async, [path] {
            return ImageDownsampler::downsampledImage(path, QSize(900, 700));
        });
        // Three seconds is the limit before the read counts as stuck on the FIFO.
        const bool ended = read.wait_for(std::chrono::seconds(3)) == std::future_status::ready;
        if (!ended) {
            // Let the blocked reader go: a writer that opens and closes the FIFO.
            while (read.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
                const int writer =
                    ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (writer >= 0)
                    ::close(writer);
            }
        }
        // The failure is reported only after the reader has been released, so a stuck read fails
        // the test instead of hanging it.
        QVERIFY2(ended, "the read waited for a writer of the FIFO");
        const QImage image = read.get();
        QCOMPARE(!image.isNull(), decodes);
        // isRegularFile must agree with the read: true for the link to a JPEG, false for FIFOs and
        // folders.
        QCOMPARE(ImageDownsampler::isRegularFile(path), decodes);
    }

    // A session kept with the photos may be written in by someone else once
    // it is open: the helper's files are read again only in the folder that
    // was checked, never through a link, and one that cannot be drawn gives
    // way to the photo's own file.
    void sessionFilesAreReadWhereTheyWereChecked_data()
    {
        // What happens to the thumbnail once the session is open.
        QTest::addColumn<QString>("change");
        // Red is the thumbnail's colour and blue the photo's; each row names which of them must be
        // drawn after the change.
        QTest::addColumn<QRgb>("drawn");
        const QRgb thumbnail = qRgb(220, 0, 0);
        const QRgb photo = qRgb(0, 0, 220);
        QTest::newRow("left as the helper wrote it") << "none" << thumbnail;
        QTest::newRow("replaced by a link to a private picture") << "link" << photo;
        // Replacing the thumbnail's folder with a link still draws the thumbnail.
        QTest::newRow("its folder replaced by a link") << "folder link" << thumbnail;
        QTest::newRow("damaged") << "damaged" << photo;
        QTest::newRow("removed") << "removed" << photo;
    }

    void sessionFilesAreReadWhereTheyWereChecked()
    {
        QFETCH(QString, change);
        QFETCH(QRgb, drawn);
        QTemporaryDir root;
        // The helper builds the session under a temporary root, applies the named change after the
        // session is open and returns the path to read; an empty path means it could not be built.
        const QString drawnPath =
            sessionWithChangedThumbnail(root.path(), change, {64, 48}, {64, 48}, {64, 48});
        QVERIFY(!drawnPath.isEmpty());
        const QImage image = ImageDownsampler::downsampledImage(drawnPath, {32, 32});
        QVERIFY(!image.isNull());
        // The centre pixel is compared with a tolerance under 40 per channel, enough to tell red
        // from blue after scaling to 32x32.
        const QRgb centre = image.pixel(image.width() / 2, image.height() / 2);
        QVERIFY2(std::abs(qRed(centre) - qRed(drawn)) < 40 &&
                     std::abs(qGreen(centre) - qGreen(drawn)) < 40 &&
                     std::abs(qBlue(centre) - qBlue(drawn)) < 40,
                 qPrintable(QStringLiteral("drawn #%1").arg(centre, 8, 16, QLatin1Char('0'))));
    }
};

// Builds a main that runs every private slot with a QCoreApplication-based application, so no
// display is needed.
QTEST_GUILESS_MAIN(ImageDownsamplerTest)
#include "tst_imagedownsampler.moc"
