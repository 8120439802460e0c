#include "imaging/HeifImageDecoder.h"

#include "support/TiledHeic.h"

#include <QColorSpace>
#include <QTemporaryDir>
#include <QtTest>

class TestHeifImageDecoder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tileThreadsGiveTheSamePicture_data();
    void tileThreadsGiveTheSamePicture();
};

void TestHeifImageDecoder::tileThreadsGiveTheSamePicture_data()
{
    QTest::addColumn<int>("maximumPixelSize");
    QTest::addColumn<QSize>("expected");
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
    const QByteArray heic = tiledHeicOf(picture, 64);
    if (heic.isEmpty())
        QSKIP("libheif has no HEVC encoder here");
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("tiled.heic"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(heic) == heic.size());
    file.close();

    const QImage alone = HeifImageDecoder::decode(path, maximumPixelSize, 0);
    QCOMPARE(alone.size(), expected);
    const QImage rgb = alone.convertToFormat(QImage::Format_RGB32);
    QVERIFY(qGray(rgb.pixel(expected.width() / 4, expected.height() - 2)) < 60);
    QVERIFY(qGray(rgb.pixel(expected.width() * 3 / 4, expected.height() - 2)) > 190);
    for (const int threads : {1, 4}) {
        const QImage threaded = HeifImageDecoder::decode(path, maximumPixelSize, threads);
        QCOMPARE(threaded, alone);
        QCOMPARE(threaded.colorSpace(), alone.colorSpace());
    }
}

QTEST_GUILESS_MAIN(TestHeifImageDecoder)
#include "tst_heifimagedecoder.moc"
