#include "ImagingFixtures.h"
#include "support/TestPaths.h"

#include "imaging/ImageDownsampler.h"
#include "imaging/PhotoHistogramProvider.h"
#include "imaging/SharedPhotoDecoder.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>

namespace {

// One request: the size asked for and the side to read at if the file is read.
struct Ask
{
    int side = 0;
    int decodeSide = 0;
};

// Stands for reading a photo of `source` pixels: counts the reads and gives the
// photo fitted within the side asked for, without touching the file's bytes.
struct CountingReads
{
    QSize source;
    std::atomic<int> reads{0};

    SharedPhotoDecoder::FileDecoder decoder()
    {
        return [this](const QString &, QSize size) {
            ++reads;
            QImage image(
                ImageDownsampler::fittedSize(source, ImageDownsampler::maximumPixelSize(size)),
                QImage::Format_RGB32);
            image.fill(Qt::darkCyan);
            return image;
        };
    }
};

// The histogram as it was counted before the pixels came from a shared decode:
// the photo read on its own at 512 pixels.
std::optional<PhotoHistogram> histogramReadAlone(const QString &path)
{
    QImage image =
        ImageDownsampler::downsampledImage(path, QSize(PhotoHistogramReader::maximumPixelSize,
                                                       PhotoHistogramReader::maximumPixelSize));
    image = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    RGBPixelBuffer pixels;
    pixels.width = image.width();
    pixels.height = image.height();
    for (int y = 0; y < image.height(); ++y)
        pixels.bytes.insert(pixels.bytes.end(), image.constScanLine(y),
                            image.constScanLine(y) + image.width() * 4);
    return PhotoHistogramReader::count(pixels);
}

// The largest gap between the two cumulative distributions of a channel: 0
// for equal histograms, 1 for disjoint ones.
double cumulativeGap(const std::array<quint32, 256> &a, const std::array<quint32, 256> &b,
                     qint64 samples)
{
    double gap = 0;
    qint64 sumA = 0;
    qint64 sumB = 0;
    for (size_t bin = 0; bin < 256; ++bin) {
        sumA += a.at(bin);
        sumB += b.at(bin);
        gap = std::max(gap, std::abs(double(sumA - sumB)) / double(samples));
    }
    return gap;
}

} // namespace

Q_DECLARE_METATYPE(QList<Ask>)

class SharedPhotoDecoderTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString photo;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        photo = dir.filePath(QStringLiteral("photo.jpg"));
        QVERIFY(writeFile(photo, "stands for a photo"));
    }

    void aDecodeAnswersEverySizeItCovers_data()
    {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QList<Ask>>("asks");
        QTest::addColumn<int>("reads");
        const QSize camera(6000, 4000);
        QTest::newRow("smaller sizes after the largest")
            << camera << QList<Ask>{{1800}, {900}, {220}, {512}, {1200}} << 1;
        QTest::newRow("a larger size reads again")
            << camera << QList<Ask>{{900}, {1800}, {220}} << 2;
        QTest::newRow("a small read at a larger side serves the larger sizes")
            << camera << QList<Ask>{{512, 1800}, {1800}, {900}} << 1;
        QTest::newRow("a photo smaller than asked is there in full")
            << QSize(600, 400) << QList<Ask>{{900}, {3600}, {1800}} << 1;
    }

    void aDecodeAnswersEverySizeItCovers()
    {
        QFETCH(QSize, source);
        QFETCH(QList<Ask>, asks);
        QFETCH(int, reads);
        CountingReads counting{source};
        SharedPhotoDecoder decoder(counting.decoder());
        for (const Ask &ask : std::as_const(asks)) {
            const QImage image = decoder.image(photo, QSize(ask.side, ask.side), ask.decodeSide);
            QCOMPARE(image.size(), ImageDownsampler::fittedSize(source, ask.side));
        }
        QCOMPARE(counting.reads.load(), reads);
        QCOMPARE(decoder.fileDecodes(), qint64(reads));
    }

    void aRewrittenFileIsReadAgain()
    {
        const QString path = dir.filePath(QStringLiteral("rewritten.jpg"));
        QVERIFY(writeFile(path, "first version"));
        CountingReads counting{QSize(3000, 2000)};
        SharedPhotoDecoder decoder(counting.decoder());
        decoder.image(path, QSize(1800, 1800));
        QVERIFY(writeFile(path, "the second, longer version"));
        decoder.image(path, QSize(900, 900));
        QCOMPARE(counting.reads.load(), 2);
    }

    void failuresAreNotKept()
    {
        std::atomic<int> reads{0};
        SharedPhotoDecoder decoder([&](const QString &, QSize) {
            ++reads;
            return QImage();
        });
        QVERIFY(decoder.image(photo, QSize(1800, 1800)).isNull());
        QVERIFY(decoder.image(photo, QSize(900, 900)).isNull());
        QCOMPARE(reads.load(), 2);
    }

    void onlyTheMostRecentDecodesAreKept()
    {
        CountingReads counting{QSize(3000, 2000)};
        SharedPhotoDecoder decoder(counting.decoder(), 2);
        QStringList paths;
        for (const char *name : {"a.jpg", "b.jpg", "c.jpg"}) {
            paths << dir.filePath(QString::fromLatin1(name));
            QVERIFY(writeFile(paths.constLast(), name));
            decoder.image(paths.constLast(), QSize(1800, 1800));
        }
        decoder.image(paths.at(2), QSize(900, 900));
        QCOMPARE(counting.reads.load(), 3);
        decoder.image(paths.at(0), QSize(900, 900));
        QCOMPARE(counting.reads.load(), 4);
    }

    // A smaller size asked for while a larger decode of the photo runs on
    // another thread waits for it instead of reading the file a second time,
    // unless that decode reads at twice its side or more: a quarter-scale read
    // of its own ends long before a half-scale one, so a base image never
    // waits for the sharp layer's read (or the histogram's).
    void aSmallerRequestWaitsForTheRunningDecodeAtAScaleNear_data()
    {
        QTest::addColumn<int>("running");
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("decodeSide");
        QTest::addColumn<bool>("waits");
        QTest::newRow("the base beside the sharp layer's read") << 1800 << 900 << 0 << false;
        QTest::newRow("a thumbnail beside the sharp layer's read") << 1800 << 512 << 0 << false;
        QTest::newRow("a size just under the running one") << 1800 << 1200 << 0 << true;
        QTest::newRow("the histogram, read at the sharp layer's side, joins it")
            << 1800 << 512 << 1800 << true;
    }

    void aSmallerRequestWaitsForTheRunningDecodeAtAScaleNear()
    {
        QFETCH(int, running);
        QFETCH(int, asked);
        QFETCH(int, decodeSide);
        QFETCH(bool, waits);
        GatedDecoder gate;
        GateRelease release{gate};
        std::atomic<int> reads{0};
        // Only the read at the running side is held.
        SharedPhotoDecoder decoder([&](const QString &path, QSize size) {
            ++reads;
            if (size.width() == running)
                return gate.decode(path, size);
            QImage image(size, QImage::Format_RGB32);
            image.fill(Qt::darkCyan);
            return image;
        });
        QImage large;
        QImage small;
        std::unique_ptr<QThread> first(
            QThread::create([&] { large = decoder.image(photo, QSize(running, running)); }));
        first->start();
        QTRY_COMPARE(reads.load(), 1);
        std::unique_ptr<QThread> second(QThread::create(
            [&] { small = decoder.image(photo, QSize(asked, asked), decodeSide); }));
        second->start();
        if (waits) {
            QTest::qWait(50);
            QCOMPARE(reads.load(), 1);
            QVERIFY(!second->isFinished());
        } else {
            // Well within the gate's limit: done while the large read is still held.
            QVERIFY(second->wait(2000));
            QCOMPARE(reads.load(), 2);
            QVERIFY(gate.timedOut().isEmpty());
        }
        gate.release(photo);
        QVERIFY(first->wait(5000));
        QVERIFY(second->wait(5000));
        QCOMPARE(reads.load(), waits ? 1 : 2);
        // The gated reader gives a square of the side it was asked to read at.
        QCOMPARE(large.size(), QSize(running, running));
        QCOMPARE(small.size(), QSize(asked, asked));
    }

    // Counting on pixels cut from the preview's decode gives the histogram that
    // reading the photo on its own at 512 pixels gave, within rounding.
    void aHistogramFromTheSharedDecodeMatchesOneReadAlone_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("camera JPEG") << testDataPath(QStringLiteral("camera/DSC_3079.jpg"));
        // Large enough that the reader scales in the JPEG's own transform.
        const QString large = dir.filePath(QStringLiteral("large.jpg"));
        const QImage camera(testDataPath(QStringLiteral("camera/DSC_3079.jpg")));
        QVERIFY(!camera.isNull());
        QVERIFY(camera.scaled(camera.size() * 2.5, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                    .save(large, "JPEG", 92));
        QTest::newRow("large JPEG") << large;
    }

    void aHistogramFromTheSharedDecodeMatchesOneReadAlone()
    {
        QFETCH(QString, path);
        const std::optional<PhotoHistogram> alone = histogramReadAlone(path);
        QVERIFY(alone);
        SharedPhotoDecoder decoder;
        QVERIFY(!decoder.image(path, QSize(1800, 1400)).isNull());
        const std::optional<PhotoHistogram> shared =
            PhotoHistogramReader::read(PhotoAssetFingerprint{path, path, {}, {}}, decoder);
        QVERIFY(shared);
        QCOMPARE(decoder.fileDecodes(), qint64(1));
        QCOMPARE(shared->sampleCount, alone->sampleCount);
        const double red = cumulativeGap(shared->red, alone->red, alone->sampleCount);
        const double green = cumulativeGap(shared->green, alone->green, alone->sampleCount);
        const double blue = cumulativeGap(shared->blue, alone->blue, alone->sampleCount);
        qInfo("largest cumulative gap: red %.4f green %.4f blue %.4f", red, green, blue);
        QVERIFY(red < 0.02);
        QVERIFY(green < 0.02);
        QVERIFY(blue < 0.02);
    }
};

QTEST_GUILESS_MAIN(SharedPhotoDecoderTest)
#include "tst_sharedphotodecoder.moc"
