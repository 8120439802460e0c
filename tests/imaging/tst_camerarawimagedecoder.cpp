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
    void developmentDrawsFromTheBudgetBeforeAllocating_data();
    void developmentDrawsFromTheBudgetBeforeAllocating();
};

namespace {

// A preview-less DNG declaring `size` pixels, its raw data a sparse stretch.
QString sparseDng(const QTemporaryDir &folder, QSize size, bool linear)
{
    const QString path = folder.filePath(QStringLiteral("IMG_0001.dng"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    const QByteArray header = linear ? linearDngHeaderOnly(size) : dngHeaderOnly(size);
    if (file.write(header) != header.size() ||
        !file.resize(dngRawDataOffset() + qint64(size.width()) * size.height() * (linear ? 6 : 2)))
        return {};
    return path;
}

} // namespace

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

void TestCameraRawImageDecoder::developmentDrawsFromTheBudgetBeforeAllocating_data()
{
    // The limits of one photo admit the large mosaic (a half-size development
    // of 11000 x 12000 keeps about 630 MB) and a 4000 x 4000 LinearRaw (about
    // 300 MB), not a 7500 x 7500 LinearRaw (about 1 GB: full-colour raw data
    // is developed whole even at half size). A budget that cannot hold a
    // development refuses it before LibRaw allocates anything.
    QTest::addColumn<QSize>("rawSize");
    QTest::addColumn<bool>("linear");
    QTest::addColumn<qint64>("capacity");
    QTest::addColumn<qint64>("drawn"); // at least, while it develops
    const qint64 mib = qint64(1) << 20;
    QTest::newRow("a small mosaic within the budget")
        << QSize(96, 64) << false << 64 * mib << qint64(96 * 64 * (2 + 11));
    QTest::newRow("a small LinearRaw within the budget")
        << QSize(96, 64) << true << 64 * mib << qint64(96 * 64 * (8 + 11));
    QTest::newRow("11000x12000 mosaic over a 256 MiB budget")
        << QSize(11000, 12000) << false << 256 * mib << qint64(0);
    QTest::newRow("4000x4000 LinearRaw over a 256 MiB budget")
        << QSize(4000, 4000) << true << 256 * mib << qint64(0);
    QTest::newRow("7500x7500 LinearRaw over the limits of one photo")
        << QSize(7500, 7500) << true << DecodingMemoryBudget::runCapacity << qint64(0);
}

void TestCameraRawImageDecoder::developmentDrawsFromTheBudgetBeforeAllocating()
{
    QFETCH(QSize, rawSize);
    QFETCH(bool, linear);
    QFETCH(qint64, capacity);
    QFETCH(qint64, drawn);
    QTemporaryDir folder;
    const QString path = sparseDng(folder, rawSize, linear);
    QVERIFY(!path.isEmpty());

    DecodingMemoryBudget budget(capacity);
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    RawDevelopments::Developed developed = CameraRawImageDecoder::develop(path, 512, budget);
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    QCOMPARE(!developed.image.isNull(), drawn > 0);
    QVERIFY2(budget.peak() >= drawn, qPrintable(QString::number(budget.peak())));
    if (drawn > 0) {
        QCOMPARE(developed.image.size(), rawSize);
        // The developed picture stays drawn while requests scale from it.
        QVERIFY(budget.inUse() >= developed.image.sizeInBytes());
    } else {
        QCOMPARE(budget.peak(), 0);
        const long grownKiB = after.ru_maxrss - before.ru_maxrss;
        QVERIFY2(grownKiB < 64 * 1024,
                 qPrintable(QStringLiteral("peak grew by %1 KiB").arg(grownKiB)));
    }
    developed = RawDevelopments::Developed();
    QCOMPARE(budget.inUse(), 0);
}

QTEST_GUILESS_MAIN(TestCameraRawImageDecoder)
#include "tst_camerarawimagedecoder.moc"
