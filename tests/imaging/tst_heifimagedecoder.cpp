/*
 * Checks the HEIF decoder against libheif used directly. Pictures are drawn in memory, encoded to
 * HEIC by the support helpers, written to a temporary folder and decoded. Each test that encodes
 * is skipped when the helper gives no bytes, which happens when libheif has no HEVC encoder. One
 * test compares tiled decoding on 0, 1 and 4 threads pixel for pixel. Another compares a shrunk,
 * oriented decode with libheif's full RGB output scaled by Qt. A third patches the primaries in a
 * real file's nclx colour box and checks the colour space the picture gets.
 */
#include "ImagingFixtures.h"

#include "imaging/HeifImageDecoder.h"

#include "support/TestPaths.h"
#include "support/TiledHeic.h"

#include <libheif/heif.h>

#include <cmath>
#include <memory>

#include <QColorSpace>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

class TestHeifImageDecoder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tileThreadsGiveTheSamePicture_data();
    void tileThreadsGiveTheSamePicture();
    void shrunkPictureMatchesTheFullDecodeScaled_data();
    void shrunkPictureMatchesTheFullDecodeScaled();
    void colourBoxNamesTheColourSpace_data();
    void colourBoxNamesTheColourSpace();
};

namespace {

// The whole picture as libheif converts it to RGB, without any of the
// decoder's own work, fitted with Qt's smooth scaling.
QImage fullDecodeScaled(const QString &path, QSize size)
{
    // unique_ptr frees the context through heif_context_free on every return; the handle and the
    // image are released by hand below.
    std::unique_ptr<heif_context, void (*)(heif_context *)> context(heif_context_alloc(),
                                                                    heif_context_free);
    heif_image_handle *handle = nullptr;
    heif_image *image = nullptr;
    // A file that cannot be read, or that has no primary image, gives a null image, which then
    // fails the caller's size check.
    if (heif_context_read_from_file(context.get(), QFile::encodeName(path).constData(), nullptr)
                .code != heif_error_Ok ||
        heif_context_get_primary_image_handle(context.get(), &handle).code != heif_error_Ok)
        return {};
    // The handle is released straight after decoding, whatever the outcome; from here on only the
    // image is needed.
    const heif_error decoded = heif_decode_image(handle, &image, heif_colorspace_RGB,
                                                 heif_chroma_interleaved_RGB, nullptr);
    heif_image_handle_release(handle);
    if (decoded.code != heif_error_Ok)
        return {};
    int stride = 0;
    const uint8_t *pixels = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
    // QImage wraps libheif's plane without copying, so scaling must finish before
    // heif_image_release frees those pixels. scaled returns a new image that owns its data.
    const QImage full(pixels, heif_image_get_width(image, heif_channel_interleaved),
                      heif_image_get_height(image, heif_channel_interleaved), stride,
                      QImage::Format_RGB888);
    // The caller passes the exact size the decoder produced, so the aspect ratio is not kept again
    // and the two images match pixel for pixel.
    const QImage scaled = full.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_RGB32);
    heif_image_release(image);
    return scaled;
}

// Smooth colour ramps with a few hard-edged blocks: what a photo holds, and
// enough structure that a turned, mirrored or misconverted picture differs.
QImage rampsWithBlocks(QSize size)
{
    // Red rises from 40 toward 220 from left to right, green from 60 toward 180 from top to
    // bottom, and blue falls from 200 toward 50 along the diagonal.
    QImage picture(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            picture.setPixel(x, y,
                             qRgb(40 + 180 * x / size.width(), 60 + 120 * y / size.height(),
                                  200 - 150 * (x + y) / (size.width() + size.height())));
    }
    QPainter painter(&picture);
    // A dark block near the top left, a yellow one near the bottom right and a blue one at the top
    // centre: turning or mirroring the picture moves them.
    painter.fillRect(QRect(16, 16, 96, 64), QColor(20, 20, 20));
    painter.fillRect(QRect(size.width() - 128, size.height() - 96, 96, 64), QColor(240, 230, 40));
    painter.fillRect(QRect(size.width() / 2, 24, 64, 64), QColor(30, 90, 220));
    return picture;
}

// For each pixel the largest of the three channel differences is taken; mean averages that over
// all pixels, and worst keeps the largest.
struct Difference
{
    double mean = 0;
    int worst = 0;
};

// The mean and largest difference of any colour channel between two images of one size.
Difference differenceOf(const QImage &a, const QImage &b)
{
    // Both images are converted to RGB32 so that pixel reads the same layout whatever the input
    // formats are. The right image is read at the left one's coordinates.
    const QImage left = a.convertToFormat(QImage::Format_RGB32);
    const QImage right = b.convertToFormat(QImage::Format_RGB32);
    Difference difference;
    double total = 0;
    for (int y = 0; y < left.height(); ++y) {
        for (int x = 0; x < left.width(); ++x) {
            const QRgb p = left.pixel(x, y), q = right.pixel(x, y);
            const int channel =
                std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q))});
            difference.worst = std::max(difference.worst, channel);
            total += channel;
        }
    }
    difference.mean = total / (left.width() * left.height());
    return difference;
}

QString writtenHeic(const QTemporaryDir &folder, const QByteArray &heic)
{
    const QString path = folder.filePath(QStringLiteral("photo.heic"));
    // An empty path tells the caller that the write failed.
    return writeFile(path, heic) ? path : QString();
}

} // namespace

void TestHeifImageDecoder::tileThreadsGiveTheSamePicture_data()
{
    QTest::addColumn<int>("maximumPixelSize");
    QTest::addColumn<QSize>("expected");
    // 200 x 136 fits within 1000 and is kept whole; fitted within 100 it becomes 100 x 68.
    QTest::newRow("full size") << 1000 << QSize(200, 136);
    QTest::newRow("fitted") << 100 << QSize(100, 68);
}

void TestHeifImageDecoder::tileThreadsGiveTheSamePicture()
{
    QFETCH(int, maximumPixelSize);
    QFETCH(QSize, expected);
    // Left half dark, right half light, so that tiles put in the wrong place
    // or left out show; the picture ends inside the last row and column.
    QImage picture(200, 136, QImage::Format_RGB32);
    picture.fill(qRgb(30, 30, 30));
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = picture.width() / 2; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(220, 220, 220));
    }
    // With tiles 64 pixels across, 200 = 3 x 64 + 8 and 136 = 2 x 64 + 8, so the last column and
    // row of tiles reach past the picture's edge.
    const QByteArray heic = tiledHeicOf(picture, 64);
    if (heic.isEmpty())
        QSKIP("libheif has no HEVC encoder here");
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("tiled.heic"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(heic) == heic.size());
    file.close();

    // The decode with a thread count of 0 is the one the threaded decodes must equal.
    const QImage alone = HeifImageDecoder::decode(path, maximumPixelSize, 0);
    QCOMPARE(alone.size(), expected);
    const QImage rgb = alone.convertToFormat(QImage::Format_RGB32);
    // Samples a quarter and three quarters of the way across, on the second-last row, which lies
    // in the partial last row of tiles.
    QVERIFY(qGray(rgb.pixel(expected.width() / 4, expected.height() - 2)) < 60);
    QVERIFY(qGray(rgb.pixel(expected.width() * 3 / 4, expected.height() - 2)) > 190);
    // Decodes on 1 and on 4 threads must give the same pixels and the same colour space as the
    // decode above.
    for (const int threads : {1, 4}) {
        const QImage threaded = HeifImageDecoder::decode(path, maximumPixelSize, threads);
        QCOMPARE(threaded, alone);
        QCOMPARE(threaded.colorSpace(), alone.colorSpace());
    }
}

void TestHeifImageDecoder::shrunkPictureMatchesTheFullDecodeScaled_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<int>("maximumPixelSize");
    QTest::addColumn<QSize>("expected");
    // 400 by 304 stored; the transforms give the upright size.
    QTest::newRow("quarter") << 1 << 100 << QSize(100, 76);
    // 400 x 304 fitted within 100 gives 100 x 76. Within 130 it gives 304 x 130 / 400 = 98.8,
    // which becomes 99. Turned a quarter it is 304 x 400, so within 100 it gives 76 x 100, and
    // within 180 it gives 136.8, which becomes 137.
    QTest::newRow("not a whole factor") << 1 << 130 << QSize(130, 99);
    QTest::newRow("turned a quarter") << 6 << 100 << QSize(76, 100);
    QTest::newRow("turned back, half") << 8 << 180 << QSize(137, 180);
    QTest::newRow("mirrored") << 2 << 100 << QSize(100, 76);
    QTest::newRow("upside down, eighth") << 3 << 50 << QSize(50, 38);
}

void TestHeifImageDecoder::shrunkPictureMatchesTheFullDecodeScaled()
{
    QFETCH(int, orientation);
    QFETCH(int, maximumPixelSize);
    QFETCH(QSize, expected);
    const QByteArray heic = heicOf(rampsWithBlocks(QSize(400, 304)), orientation);
    if (heic.isEmpty())
        QSKIP("libheif has no HEVC encoder here");
    QTemporaryDir folder;
    const QString path = writtenHeic(folder, heic);
    QVERIFY(!path.isEmpty());

    const QImage ours = HeifImageDecoder::decode(path, maximumPixelSize, 1);
    QCOMPARE(ours.size(), expected);
    // The reference is scaled to the size the decoder gave, so the two can be compared pixel for
    // pixel.
    const QImage reference = fullDecodeScaled(path, expected);
    QCOMPARE(reference.size(), expected);
    // Averaging blocks and Qt's smooth scaling weigh the pixels at a hard
    // edge a little differently; everywhere else they agree within rounding.
    const Difference difference = differenceOf(ours, reference);
    QVERIFY2(difference.mean < 1.5, qPrintable(QString("mean %1").arg(difference.mean)));
    QVERIFY2(difference.worst <= 8, qPrintable(QString("largest %1").arg(difference.worst)));
}

void TestHeifImageDecoder::colourBoxNamesTheColourSpace_data()
{
    QTest::addColumn<int>("primaries");
    QTest::addColumn<QColorSpace>("expected");
    QTest::newRow("unspecified, as the camera wrote it") << 2 << QColorSpace();
    QTest::newRow("Display P3") << 12 << QColorSpace(QColorSpace::DisplayP3);
    // A value libheif refuses: the picture is still drawn, without a colour
    // space, and the profile libheif allocated for the refusal is freed (the
    // sanitizer build runs this test for leaks).
    QTest::newRow("primaries libheif does not know") << 3 << QColorSpace();
}

void TestHeifImageDecoder::colourBoxNamesTheColourSpace()
{
    QFETCH(int, primaries);
    QFETCH(QColorSpace, expected);
    QFile camera(testDataPath(QStringLiteral("heic/Stonehenge.heic")));
    QVERIFY(camera.open(QIODevice::ReadOnly));
    QByteArray heic = camera.readAll();
    // The nclx colour box: its type, then the primaries as 16 bits.
    const qsizetype box = heic.indexOf("colrnclx");
    // The box must appear exactly once, so the patch changes the one the decoder reads.
    QVERIFY(box > 0 && heic.indexOf("colrnclx", box + 1) < 0);
    // The primaries take the two bytes right after the eight characters of "colrnclx", high byte
    // first.
    heic[box + 8] = char(primaries >> 8);
    heic[box + 9] = char(primaries & 0xff);
    QTemporaryDir folder;
    const QString path = writtenHeic(folder, heic);
    QVERIFY(!path.isEmpty());

    const QImage picture = HeifImageDecoder::decode(path, 256, 1);
    QVERIFY(!picture.isNull());
    // Only the long side is checked: the picture is fitted so that side is 256.
    QCOMPARE(std::max(picture.width(), picture.height()), 256);
    QCOMPARE(picture.colorSpace(), expected);
}

QTEST_GUILESS_MAIN(TestHeifImageDecoder)
#include "tst_heifimagedecoder.moc"
