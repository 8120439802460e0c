#include "ImagingFixtures.h"

#include "imaging/EmbeddedJpegPreview.h"
#include "imaging/ImageDownsampler.h"
#include "support/TestPaths.h"

#include <QColorSpace>
#include <QDir>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>

namespace {

void put16(QByteArray &bytes, int value)
{
    bytes.append(char(value & 0xFF)).append(char((value >> 8) & 0xFF));
}

void put32(QByteArray &bytes, quint32 value)
{
    put16(bytes, int(value & 0xFFFF));
    put16(bytes, int(value >> 16));
}

void putEntry(QByteArray &bytes, int tag, int type, quint32 value)
{
    put16(bytes, tag);
    put16(bytes, type);
    put32(bytes, 1);
    if (type == 3) {
        put16(bytes, int(value));
        put16(bytes, 0);
    } else {
        put32(bytes, value);
    }
}

QByteArray jpegOf(const QImage &image)
{
    return encodedImage(image, "jpeg");
}

// A camera-like JPEG: `photo` as its picture, an EXIF block with the orientation and, when
// `preview` is not empty, that JPEG as the thumbnail in IFD1, as cameras store it.
QByteArray cameraJpeg(const QImage &photo, const QByteArray &preview, int orientation)
{
    // Little-endian TIFF: header, IFD0 (orientation), IFD1 (the thumbnail), the thumbnail.
    QByteArray tiff("II");
    put16(tiff, 42);
    put32(tiff, 8);
    put16(tiff, 1);
    putEntry(tiff, 0x0112, 3, quint32(orientation));
    const quint32 ifd1 = 8 + 2 + 12 + 4;
    put32(tiff, preview.isEmpty() ? 0 : ifd1);
    if (!preview.isEmpty()) {
        put16(tiff, 2);
        const quint32 data = ifd1 + 2 + 2 * 12 + 4;
        putEntry(tiff, 0x0201, 4, data);
        putEntry(tiff, 0x0202, 4, quint32(preview.size()));
        put32(tiff, 0);
        tiff += preview;
    }
    const QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray file("\xFF\xD8\xFF\xE1", 4);
    file.append(char(((body.size() + 2) >> 8) & 0xFF)).append(char((body.size() + 2) & 0xFF));
    file += body;
    // The picture's own segments follow its start-of-image marker.
    file += jpegOf(photo).mid(2);
    return file;
}

// A photo of one colour with a differently coloured corner mark, `size` as stored.
QImage photoOf(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, size.width() / 4, size.height() / 4), Qt::red);
    return image;
}

// `photo` letterboxed in a 160 x 120 preview with black bars, as a DCF camera makes it;
// squeezed into it instead when `bars` is false.
QImage previewOf(const QImage &photo, bool bars)
{
    QImage preview(160, 120, QImage::Format_RGB32);
    preview.fill(Qt::black);
    QPainter painter(&preview);
    const QSize fitted = photo.size().scaled(preview.size(), Qt::KeepAspectRatio);
    const QRect target =
        bars ? QRect(QPoint((160 - fitted.width()) / 2, (120 - fitted.height()) / 2), fitted)
             : preview.rect();
    painter.drawImage(target, photo);
    return preview;
}

bool near(const QColor &a, const QColor &b, int tolerance = 12)
{
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

class TestEmbeddedJpegPreview : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void thePreviewLooksLikeThePhoto_data();
    void thePreviewLooksLikeThePhoto();
    void noUsablePreviewGivesNone_data();
    void noUsablePreviewGivesNone();
    void withoutAPreviewTheFileItselfIsRead();
    void damagedAndHostileFilesGiveNoneWithoutACrash();
};

void TestEmbeddedJpegPreview::thePreviewLooksLikeThePhoto_data()
{
    QTest::addColumn<QSize>("stored");
    QTest::addColumn<bool>("bars");
    QTest::addColumn<int>("orientation");
    QTest::newRow("3:2, letterboxed") << QSize(1200, 800) << true << 1;
    QTest::newRow("3:2, squeezed without bars") << QSize(1200, 800) << false << 1;
    QTest::newRow("16:9, letterboxed") << QSize(1600, 900) << true << 1;
    QTest::newRow("4:3, the preview's own shape") << QSize(1200, 900) << true << 1;
    QTest::newRow("3:2, turned upright (orientation 6)") << QSize(1200, 800) << true << 6;
    QTest::newRow("3:2, upside down (orientation 3)") << QSize(1200, 800) << true << 3;
}

// Read from the file's first bytes, the preview has the photo's shape (no black bars), its
// orientation and its colours, as the photo's own image read by the decoder has them: the one
// takes the other's place without a jump.
void TestEmbeddedJpegPreview::thePreviewLooksLikeThePhoto()
{
    QFETCH(QSize, stored);
    QFETCH(bool, bars);
    QFETCH(int, orientation);
    const QColor colour(40, 150, 210);
    const QImage photo = photoOf(stored, colour);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("IMG_0001.jpg"));
    QVERIFY(writeFile(path, cameraJpeg(photo, jpegOf(previewOf(photo, bars)), orientation)));

    const QImage own = ImageDownsampler::downsampledImage(path, QSize(600, 600));
    QVERIFY(!own.isNull());
    const QImage preview = EmbeddedJpegPreview::read(path, 600);
    QVERIFY(!preview.isNull());
    QVERIFY(std::max(preview.width(), preview.height()) <= 600);
    const double ownAspect = double(own.width()) / own.height();
    const double previewAspect = double(preview.width()) / preview.height();
    QVERIFY2(std::abs(previewAspect / ownAspect - 1) < 0.02,
             qPrintable(QStringLiteral("%1 against %2").arg(previewAspect).arg(ownAspect)));
    // The same places hold the same colours: the mark's corner, the middle, the far corner.
    for (const QPointF at : {QPointF(0.05, 0.05), QPointF(0.5, 0.5), QPointF(0.95, 0.95),
                             QPointF(0.95, 0.05), QPointF(0.05, 0.95)}) {
        const QColor expected =
            own.pixelColor(int(at.x() * (own.width() - 1)), int(at.y() * (own.height() - 1)));
        const QColor shown = preview.pixelColor(int(at.x() * (preview.width() - 1)),
                                                int(at.y() * (preview.height() - 1)));
        QVERIFY2(near(shown, expected, 40), qPrintable(QStringLiteral("at %1,%2: %3 against %4")
                                                           .arg(at.x())
                                                           .arg(at.y())
                                                           .arg(shown.name(), expected.name())));
    }
    QCOMPARE(preview.format(), QImage::Format_RGB32);
    QCOMPARE(preview.colorSpace(), QColorSpace(QColorSpace::SRgb));
}

void TestEmbeddedJpegPreview::noUsablePreviewGivesNone_data()
{
    QTest::addColumn<QByteArray>("file");
    const QImage photo = photoOf(QSize(1200, 800), Qt::darkGreen);
    QTest::newRow("no preview") << cameraJpeg(photo, QByteArray(), 1);
    // An editor cut the photo to a tall shape and left the camera's preview: a picture of
    // another shape is not this photo.
    QTest::newRow("a stale preview of another shape")
        << cameraJpeg(photoOf(QSize(400, 900), Qt::darkGreen), jpegOf(previewOf(photo, false)), 1);
    QTest::newRow("a preview that is no JPEG") << cameraJpeg(photo, QByteArray(600, 'x'), 1);
    QImage huge(2000, 1400, QImage::Format_RGB32);
    huge.fill(Qt::darkGreen);
    QTest::newRow("a preview larger than any camera's thumbnail")
        << cameraJpeg(photo, jpegOf(huge), 1);
    QTest::newRow("no JPEG at all") << encodedImage(photo, "png");
}

void TestEmbeddedJpegPreview::noUsablePreviewGivesNone()
{
    QFETCH(QByteArray, file);
    QVERIFY(EmbeddedJpegPreview::fromHead(file.left(EmbeddedJpegPreview::headBytes), 600).isNull());
}

// Without a preview, the first picture is the file read at the size (an eighth of a large
// JPEG); with one, the file itself is not read.
void TestEmbeddedJpegPreview::withoutAPreviewTheFileItselfIsRead()
{
    const QImage photo = photoOf(QSize(1200, 800), QColor(200, 60, 60));
    QTemporaryDir folder;
    const QString plain = folder.filePath(QStringLiteral("plain.jpg"));
    const QString camera = folder.filePath(QStringLiteral("camera.jpg"));
    QVERIFY(writeFile(plain, cameraJpeg(photo, QByteArray(), 1)));
    QVERIFY(writeFile(camera, cameraJpeg(photo, jpegOf(previewOf(photo, true)), 1)));
    QStringList read;
    const auto decode = [&read](const QString &path, QSize size) {
        read << path;
        return ImageDownsampler::downsampledImage(path, size);
    };
    const QImage fromFile = EmbeddedJpegPreview::firstPicture(plain, QSize(600, 600), decode);
    QCOMPARE(fromFile.size(), QSize(600, 400));
    QCOMPARE(read, QStringList{plain});
    const QImage fromPreview = EmbeddedJpegPreview::firstPicture(camera, QSize(600, 600), decode);
    QVERIFY(!fromPreview.isNull());
    QCOMPARE(read, QStringList{plain});
}

// Files that once crashed image parsers, real cameras' files and every cut of a camera-like
// file: each gives a picture or none, never a crash or a read out of bounds.
void TestEmbeddedJpegPreview::damagedAndHostileFilesGiveNoneWithoutACrash()
{
    for (const QString &folder : {QStringLiteral("hostile"), QStringLiteral("camera")}) {
        const QDir dir(testDataPath(folder));
        for (const QString &name : dir.entryList(QDir::Files))
            EmbeddedJpegPreview::read(dir.filePath(name), 600);
    }
    const QImage photo = photoOf(QSize(1200, 800), Qt::darkBlue);
    const QByteArray whole = cameraJpeg(photo, jpegOf(previewOf(photo, true)), 6);
    QVERIFY(!EmbeddedJpegPreview::fromHead(whole, 600).isNull());
    for (qsizetype cut = 0; cut < whole.size(); cut += 7)
        EmbeddedJpegPreview::fromHead(whole.left(cut), 600);
    // Every byte of the EXIF block turned to 0xFF in turn.
    for (qsizetype at = 4; at < 400 && at < whole.size(); ++at) {
        QByteArray broken = whole;
        broken[at] = char(0xFF);
        EmbeddedJpegPreview::fromHead(broken, 600);
    }
}

QTEST_MAIN(TestEmbeddedJpegPreview)
#include "tst_embeddedjpegpreview.moc"
