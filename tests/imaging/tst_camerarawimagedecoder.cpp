#include "ImagingFixtures.h"

#include "imaging/CameraRawImageDecoder.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>

class TestCameraRawImageDecoder : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void rawDataDevelopsWithinTheLimitsOfOnePhoto_data();
    void rawDataDevelopsWithinTheLimitsOfOnePhoto();
};

void TestCameraRawImageDecoder::rawDataDevelopsWithinTheLimitsOfOnePhoto_data()
{
    // A DNG without a preview whose header declares a sensor of `rawSize`,
    // its raw data a sparse stretch of the file: a few kilobytes on disk.
    QTest::addColumn<QSize>("rawSize");
    QTest::addColumn<bool>("developed");
    QTest::newRow("a small sensor develops") << QSize(96, 64) << true;
    QTest::newRow("400 megapixels declared") << QSize(20000, 20000) << false;
    QTest::newRow("225 megapixels: within the pixels, over the memory")
        << QSize(15000, 15000) << false;
}

void TestCameraRawImageDecoder::rawDataDevelopsWithinTheLimitsOfOnePhoto()
{
    QFETCH(QSize, rawSize);
    QFETCH(bool, developed);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("IMG_0001.dng"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write(dngHeaderOnly(rawSize)) == dngRawDataOffset());
    QVERIFY(file.resize(dngRawDataOffset() + qint64(rawSize.width()) * rawSize.height() * 2));
    file.close();

    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    const QImage image = CameraRawImageDecoder::decode(path, 512);
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    QCOMPARE(!image.isNull(), developed);
    if (!developed) {
        // Refused from the header, before LibRaw allocated the raw data.
        const long grownKiB = after.ru_maxrss - before.ru_maxrss;
        QVERIFY2(grownKiB < 64 * 1024,
                 qPrintable(QStringLiteral("peak grew by %1 KiB").arg(grownKiB)));
    }
}

QTEST_GUILESS_MAIN(TestCameraRawImageDecoder)
#include "tst_camerarawimagedecoder.moc"
