/*
 * Tests the inspection code that reads a photo's pixels, counts its histogram and draws its
 * clipping mask, together with the repositories that run them. Small tests build a one-row RGBA
 * buffer pixel by pixel and pass it straight to the counter or the renderer. File tests write an
 * image into the shared temporary folder and read it back. The decode-reuse test wraps the decoder
 * in a lambda that records the side asked for at each read, so it can tell whether the file was
 * read again. Files made to break parsers only need to come back without a crash.
 */
#include "ImagingFixtures.h"
#include "support/TestPaths.h"

#include "imaging/ExposureWarningProvider.h"
#include "imaging/ImageDownsampler.h"
#include "imaging/PhotoHistogramProvider.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using Pixel = std::array<quint8, 4>;
// Declaring both metatypes lets QTest data columns carry a four-byte pixel and a warning mode.
Q_DECLARE_METATYPE(Pixel)
Q_DECLARE_METATYPE(ExposureWarningMode)

namespace {

// Lays the pixels out as one row, four bytes each in the order given, so three pixels make a 3 x 1
// buffer of 12 bytes.
RGBPixelBuffer bufferOf(const QList<Pixel> &pixels)
{
    RGBPixelBuffer buffer;
    buffer.width = pixels.size();
    buffer.height = 1;
    for (const Pixel &pixel : pixels)
        buffer.bytes.insert(buffer.bytes.end(), pixel.begin(), pixel.end());
    return buffer;
}

} // namespace

class ExposureAndHistogramTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

private Q_SLOTS:
    // Every file test writes into this folder, so a folder that could not be made stops the run
    // before they start.
    void initTestCase() { QVERIFY(dir.isValid()); }

    // Bins count the premultiplied bytes of every pixel that is not fully transparent.
    void histogramCountsOpaquePixelsOnly()
    {
        const std::optional<PhotoHistogram> histogram = PhotoHistogramReader::count(
            bufferOf({{128, 128, 128, 255}, {10, 20, 30, 40}, {200, 200, 200, 0}}));
        QVERIFY(histogram);
        // The partly transparent pixel (alpha 40) counts and the fully transparent one does not,
        // so two samples; the second lands in bins 10, 20 and 30 as given, and bin 200 stays
        // empty.
        QCOMPARE(histogram->sampleCount, 2);
        QCOMPARE(histogram->red[128], 1u);
        QCOMPARE(histogram->green[128], 1u);
        QCOMPARE(histogram->blue[128], 1u);
        QCOMPARE(histogram->red[10], 1u);
        QCOMPARE(histogram->green[20], 1u);
        QCOMPARE(histogram->blue[30], 1u);
        QCOMPARE(histogram->red[200], 0u);
        QCOMPARE(histogram->maximumCount(), 1u);
        // A buffer whose pixels are all fully transparent gives no histogram at all, not an empty
        // one.
        QVERIFY(!PhotoHistogramReader::count(bufferOf({{9, 9, 9, 0}, {0, 0, 0, 0}})));
        // A default histogram reports a largest count of 0.
        QCOMPARE(PhotoHistogram().maximumCount(), 0u);
    }

    void highlightAndShadowTests_data()
    {
        QTest::addColumn<ExposureWarningMode>("mode");
        QTest::addColumn<Pixel>("pixel");
        QTest::addColumn<bool>("flagged");
        const auto highlights = ExposureWarningMode::highlights;
        const auto shadows = ExposureWarningMode::shadows;
        // Each threshold is checked from both sides. In highlights one channel at 250 flags a
        // pixel, while 249 on every channel does not. In shadows the limit differs by channel: 5
        // grey, 23 red, 6 green and 69 blue flag, and one more on each does not.
        QTest::newRow("250 red") << highlights << Pixel{250, 0, 0, 255} << true;
        QTest::newRow("white") << highlights << Pixel{255, 255, 255, 255} << true;
        QTest::newRow("249 grey") << highlights << Pixel{249, 249, 249, 255} << false;
        QTest::newRow("5 grey") << shadows << Pixel{5, 5, 5, 255} << true;
        QTest::newRow("23 red") << shadows << Pixel{23, 0, 0, 255} << true;
        QTest::newRow("6 green") << shadows << Pixel{0, 6, 0, 255} << true;
        QTest::newRow("69 blue") << shadows << Pixel{0, 0, 69, 255} << true;
        QTest::newRow("black") << shadows << Pixel{0, 0, 0, 255} << true;
        // With all four bytes at zero, a transparent pixel is flagged in shadows just as black is.
        QTest::newRow("transparent") << shadows << Pixel{0, 0, 0, 0} << true;
        QTest::newRow("6 grey") << shadows << Pixel{6, 6, 6, 255} << false;
        QTest::newRow("24 red") << shadows << Pixel{24, 0, 0, 255} << false;
        QTest::newRow("7 green") << shadows << Pixel{0, 7, 0, 255} << false;
        QTest::newRow("70 blue") << shadows << Pixel{0, 0, 70, 255} << false;
        QTest::newRow("white in shadows") << shadows << Pixel{255, 255, 255, 255} << false;
    }
    void highlightAndShadowTests()
    {
        QFETCH(ExposureWarningMode, mode);
        QFETCH(Pixel, pixel);
        QFETCH(bool, flagged);
        // The pixel sits between two unflagged mid-grey ones, so its place in the mask shows.
        const std::optional<ExposureWarningMask> mask = ExposureWarningMaskRenderer::render(
            bufferOf({{128, 128, 128, 255}, pixel, {128, 128, 128, 255}}), mode);
        QVERIFY(mask);
        QCOMPARE(mask->flaggedPixelCount, flagged ? 1 : 0);
        // One bit a pixel, so a cache full of masks stays small.
        QCOMPARE(mask->image.depth(), 1);
        const QImage image = mask->image.convertToFormat(QImage::Format_RGBA8888);
        QCOMPARE(image.size(), QSize(3, 1));
        // Flagged pixels come out red in highlights and blue in shadows, both at alpha 190;
        // unflagged ones are fully clear.
        const QColor expected = !flagged ? QColor(0, 0, 0, 0)
                                : mode == ExposureWarningMode::highlights
                                    ? QColor(255, 52, 52, 190)
                                    : QColor(36, 142, 255, 190);
        QCOMPARE(image.pixelColor(1, 0), expected);
        // Clear neighbours show that the flag lands on the middle pixel and not beside it.
        QCOMPARE(image.pixelColor(0, 0), QColor(0, 0, 0, 0));
        QCOMPARE(image.pixelColor(2, 0), QColor(0, 0, 0, 0));
    }

    void renderRefusesWhatItCannotMask()
    {
        const RGBPixelBuffer good = bufferOf({{255, 255, 255, 255}});
        // The off mode gives no mask, even for a pixel that would clip.
        QVERIFY(!ExposureWarningMaskRenderer::render(good, ExposureWarningMode::off));
        RGBPixelBuffer short_ = good;
        // A width of 2 over the bytes of a single pixel makes the buffer shorter than width x
        // height x 4, and render returns nothing.
        short_.width = 2;
        QVERIFY(!ExposureWarningMaskRenderer::render(short_, ExposureWarningMode::highlights));
        // A default buffer, with no pixels, is refused as well.
        RGBPixelBuffer empty;
        QVERIFY(!ExposureWarningMaskRenderer::render(empty, ExposureWarningMode::shadows));
        // A mask that marks nothing is still a mask, but shows nothing.
        const std::optional<ExposureWarningMask> none = ExposureWarningMaskRenderer::render(
            bufferOf({{128, 128, 128, 255}}), ExposureWarningMode::highlights);
        QVERIFY(none);
        QCOMPARE(none->flaggedPixelCount, 0);
        QVERIFY(ExposureWarningMaskRenderer::maskImage(none).isNull());
    }

    // The pixels come upright, fitted within the size asked for, premultiplied.
    void pixelReaderFitsAndOrients()
    {
        const QString path = dir.filePath(QStringLiteral("rotated.jpg"));
        // Stored at 400 x 200, orientation 6 makes it 200 x 400 upright. Fitted within 100 that
        // becomes 50 x 100, with 200 bytes to a row.
        QVERIFY(writeFile(path, jpegWithOrientation(cornerMarkedImage(QSize(400, 200)), 6)));
        const std::optional<RGBPixelBuffer> pixels = RGBPixelReader::read(path, 100);
        QVERIFY(pixels);
        QCOMPARE(pixels->width, 50);
        QCOMPARE(pixels->height, 100);
        QCOMPARE(qsizetype(pixels->bytes.size()), qsizetype(50 * 100 * 4));
        // QImage wraps these bytes without copying, with a row stride of 50 x 4 = 200.
        const QImage image(pixels->bytes.data(), 50, 100, 200, QImage::Format_RGBA8888);
        // Orientation 6 turns the red top-left corner to the top right.
        QCOMPARE(cornerColourName(image, QPoint(45, 4)), u"red"_qs);
        // Both a side of 0 and a missing file give no pixels.
        QVERIFY(!RGBPixelReader::read(path, 0));
        QVERIFY(!RGBPixelReader::read(dir.filePath(QStringLiteral("missing.jpg")), 100));
    }

    void transparentPixelsArePremultipliedZero()
    {
        // White at alpha 0: once premultiplied, every byte including the colour ones must be 0.
        // Bytes kept as straight white would fail the check below.
        QImage image(4, 4, QImage::Format_RGBA8888);
        image.fill(QColor(255, 255, 255, 0));
        const QString path = dir.filePath(QStringLiteral("clear.png"));
        QVERIFY(image.save(path));
        const std::optional<RGBPixelBuffer> pixels = RGBPixelReader::read(path, 512);
        QVERIFY(pixels);
        QVERIFY(std::all_of(pixels->bytes.begin(), pixels->bytes.end(),
                            [](quint8 byte) { return byte == 0; }));
        // No pixel here is even partly opaque, so the file gives no histogram, as the buffer case
        // does.
        QVERIFY(!PhotoHistogramReader::read(PhotoAssetFingerprint{path, path, {}, {}}));
    }

    // The histogram and the clipping mask are cut from what the preview already
    // decoded of the photo; without such a decode the file is read at about the
    // histogram's own size, never at the preview's sharp size.
    void inspectionReusesThePreviewsDecode_data()
    {
        QTest::addColumn<int>("previewSide");  // what the preview decoded first; 0: nothing
        QTest::addColumn<QList<int>>("reads"); // every side the file was read at
        // With a 900 decode already made, that is the only read; the histogram and the mask add
        // none of their own.
        QTest::newRow("base image decoded") << 900 << QList<int>{900};
        // With nothing decoded, one read at the histogram's maximum size serves both the histogram
        // and the mask.
        QTest::newRow("nothing decoded") << 0 << QList<int>{PhotoHistogramReader::maximumPixelSize};
    }
    void inspectionReusesThePreviewsDecode()
    {
        QFETCH(int, previewSide);
        QFETCH(QList<int>, reads);
        // At 3000 x 2000, fitting the long side to 512 gives 2000 x 512 / 3000 = 341.3, counted as
        // 341 rows.
        QImage photo(3000, 2000, QImage::Format_RGB32);
        for (int y = 0; y < photo.height(); ++y) {
            for (int x = 0; x < photo.width(); ++x)
                photo.setPixel(x, y, qRgb(x * 255 / 2999, y * 255 / 1999, 90));
        }
        const QString path = dir.filePath(QStringLiteral("inspected-%1.jpg").arg(previewSide));
        QVERIFY(writeFile(path, encodedImage(photo, "JPEG")));
        QList<int> sides;
        // The decoder's function records the width asked for before decoding, so sides lists every
        // read in order.
        SharedPhotoDecoder decoder([&](const QString &file, QSize size) {
            sides.append(size.width());
            return ImageDownsampler::downsampledImage(file, size);
        });
        // Only the row with a preview side decodes first; the reads that follow are then expected
        // to reuse that image.
        if (previewSide > 0)
            QVERIFY(!decoder.image(path, QSize(previewSide, previewSide)).isNull());

        const PhotoAssetFingerprint fingerprint{path, path, {}, {}};
        // readerOn gives a reader bound to this decoder, which is called at once with the
        // fingerprint.
        const std::optional<PhotoHistogram> histogram =
            PhotoHistogramRepository::readerOn(decoder)(fingerprint);
        QVERIFY(histogram);
        // Counted at the histogram's size, 512 x 341.
        QCOMPARE(histogram->sampleCount, 512 * 341);
        const std::optional<ExposureWarningMask> mask = ExposureWarningRepository::readerOn(
            decoder)(ExposureWarningRequest{fingerprint, ExposureWarningMode::highlights});
        QVERIFY(mask);
        QVERIFY(std::max(mask->image.width(), mask->image.height()) <=
                ExposureWarningMaskRenderer::maximumPixelSize);
        // Comparing the whole list checks both how many reads were made and at what sides.
        QCOMPARE(sides, reads);
    }

    // A histogram asked for with an image of the photo already decoded is
    // counted from that image; the repository's own reader never runs for it.
    void histogramFromAnImageAlreadyDecoded()
    {
        // 900 x 600 has the 3:2 shape, so fitted to 512 it gives 512 x 341. Every pixel has green
        // 200, so the whole count lands in green bin 200.
        QImage decoded(900, 600, QImage::Format_RGB32);
        decoded.fill(qRgb(10, 200, 30));
        ManualExecutor pool;
        int reads = 0;
        // The repository's reader counts its calls and returns none, so a call would show both in
        // reads and in an empty result.
        PhotoHistogramRepository histograms(
            8,
            [&](const PhotoAssetFingerprint &) -> std::optional<PhotoHistogram> {
                ++reads;
                return std::nullopt;
            },
            pool.executor());
        std::optional<PhotoHistogram> shown;
        QObject receiver;
        // The last argument hands over the decoded image; the callback keeps whatever the
        // repository delivers.
        histograms.histogram(
            PhotoAssetFingerprint{u"/p/a.jpg"_qs, u"/p/a.jpg"_qs, {}, {}}, &receiver,
            [&](const std::optional<PhotoHistogram> &histogram) { shown = histogram; }, decoded);
        // The repository's work is queued on this executor and runs here, before the checks.
        pool.runAll();
        QCOMPARE(reads, 0);
        QVERIFY(shown);
        QCOMPARE(shown->sampleCount, 512 * 341);
        QCOMPARE(shown->green[200], quint32(512 * 341));
    }

    // Files made to break parsers give no pixels, or some, but never a crash.
    void hostileFilesNeverCrash()
    {
        const QDir hostile(testDataPath(QStringLiteral("hostile")));
        // Each file goes through both the histogram reader and the default mask reader in shadows
        // mode. The results are ignored; only coming back matters.
        for (const QString &name : hostile.entryList(QDir::Files)) {
            const QString path = hostile.filePath(name);
            PhotoHistogramReader::read(PhotoAssetFingerprint{path, path, {}, {}});
            ExposureWarningRepository::defaultReader()(ExposureWarningRequest{
                PhotoAssetFingerprint{path, path, {}, {}}, ExposureWarningMode::shadows});
        }
    }
};

QTEST_GUILESS_MAIN(ExposureAndHistogramTest)
#include "tst_exposureandhistogram.moc"
