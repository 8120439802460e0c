#include "imaging/AsyncPhotoImageLoader.h"
#include "imaging/ExposureWarningOverlay.h"
#include "imaging/ExposureWarningProvider.h"
#include "imaging/ImageCache.h"
#include "imaging/ImageDownsampler.h"
#include "imaging/InspectorPanelModel.h"
#include "imaging/PhotoHistogramProvider.h"
#include "imaging/SharedPhotoDecoder.h"
#include "review/LocalPhotoPreview.h"
#include "review/ReviewReadAhead.h"
#include "support/ReviewBuilders.h"

#include <QMutex>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A photo of its own for every index: the file reads cost the same whatever
// is drawn, but no two files are alike.
QImage photoNumbered(int index)
{
    QImage image(2400, 1600, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((index * 37) % 360, 120, 180));
    QPainter painter(&image);
    painter.setPen(QPen(Qt::white, 40));
    painter.drawLine(0, 100 * index % 1600, 2400, 1600 - 100 * index % 1600);
    painter.fillRect(QRect(200 + 50 * index, 300, 400, 400), QColor(250, 250, 250));
    return image;
}

} // namespace

// Stepping through a burst with the preview, its read-ahead, the inspector's
// histogram and the highlight warning all asking for the photos, as the
// window does: each file is read about once at each of the scales the
// preview draws, an eighth for the first picture (these files carry no
// embedded preview), a quarter for the base image and half for the sharp
// layer (which the histogram and the mask share); the base never waits for
// the larger read.
class TestSteppingDecodes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void eachPhotoIsReadAboutOnce();
};

void TestSteppingDecodes::eachPhotoIsReadAboutOnce()
{
    constexpr int count = 12;
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    AnalysisGroup group;
    group.id = QStringLiteral("group_1");
    for (int i = 0; i < count; ++i) {
        const QString path = folder.filePath(QStringLiteral("IMG_%1.jpg").arg(i));
        QVERIFY(photoNumbered(i).save(path, "JPEG", 90));
        group.photos << photo(path);
    }

    QMutex mutex;
    QHash<QString, int> reads;
    SharedPhotoDecoder decoder([&](const QString &path, QSize size) {
        {
            QMutexLocker lock(&mutex);
            ++reads[path];
        }
        return ImageDownsampler::downsampledImage(path, size);
    });
    ImageCacheOptions options;
    options.telemetry = ImageLoadTelemetry([](ImageLogLevel, const QString &) {});
    options.decode = [&decoder](const QString &path, QSize size) {
        return decoder.image(path, size);
    };
    ImageCache cache(options);
    PhotoHistogramRepository histograms(PhotoHistogramRepository::defaultMaxItems,
                                        PhotoHistogramRepository::readerOn(decoder));
    ExposureWarningRepository masks(ExposureWarningRepository::defaultMaxItems,
                                    ExposureWarningRepository::readerOn(decoder));
    ReviewReadAhead readAhead([&cache](const QStringList &paths, QSize size) {
        cache.prefetch(paths, size, ReviewReadAhead::urgencyOf(size));
    });
    LocalPhotoPreview preview(&cache, &masks);
    preview.setExposureWarningMode(ExposureWarningMode::highlights);
    preview.resize(900, 700);
    preview.show();
    InspectorPanelModel inspector(nullptr, &histograms);

    for (const AnalysisPhoto &shown : std::as_const(group.photos)) {
        // In the window's order: the stage first, then the read-ahead.
        preview.setPhoto(shown);
        inspector.setPhoto(shown);
        readAhead.update(group, shown, {group});
        const auto fingerprint = PhotoAssetFingerprint::of(shown);
        QTRY_VERIFY(preview.baseLayer()->displayedPath() == shown.path &&
                    preview.sharpLayer()->displayedPath() == shown.path &&
                    inspector.histogramLoadState().fingerprint == fingerprint &&
                    inspector.histogramLoadState().histogram &&
                    preview.exposureWarningOverlay()->loadState().mask &&
                    preview.exposureWarningOverlay()->loadState().request->fingerprint ==
                        *fingerprint);
    }
    cache.waitForDecodes();

    int total = 0;
    for (const int each : std::as_const(reads))
        total += each;
    QCOMPARE(reads.size(), count);
    qInfo("%d file reads for %d photos: %.2f a photo", total, count, double(total) / count);
    QVERIFY2(total <= count * 33 / 10, qPrintable(QString::number(total)));
}

QTEST_MAIN(TestSteppingDecodes)
#include "tst_steppingdecodes.moc"
