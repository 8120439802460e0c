/*
 * Checks that AsyncPhotoImageView, backed by an ImageCache whose decodes wait on a GatedDecoder,
 * shows its placeholder widget while a photo decodes, paints the decoded image fitted to the view
 * once it arrives, and shows the failure widget for a photo that gives no image.
 */
#include "ImagingFixtures.h"

#include "imaging/AsyncPhotoImageView.h"
#include "imaging/ImageCache.h"

#include <QLabel>
#include <QtTest>

class AsyncPhotoImageViewTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The placeholder shows while the photo decodes, the image replaces it, and
    // the failure widget shows for a photo that gives no image.
    void showsPlaceholderImageAndFailureContent()
    {
        GatedDecoder decoder;
        ImageCacheOptions options;
        options.decode = [&](const QString &path, QSize size) {
            return decoder.decode(path, size);
        };
        LogRecorder log;
        options.telemetry = log.telemetry();
        auto cache = std::make_unique<ImageCache>(options);
        // Declared after the cache, so it is destroyed first and opens the gates before the cache
        // waits for its threads.
        const GateRelease release{decoder};
        decoder.fail("/p/bad.jpg");

        AsyncPhotoImageView view(cache.get());
        auto *placeholder = new QLabel("loading");
        auto *failure = new QLabel("failed");
        view.setPlaceholder(placeholder);
        view.setFailurePlaceholder(failure);
        view.setAspectRatioMode(Qt::KeepAspectRatio);
        view.resize(200, 100);
        // The request is made before the view is shown; the gate stays shut, so the placeholder
        // must show.
        view.setRequest(QString("/p/a.jpg"), QSizeF(40, 40));
        QSignalSpy loaded(&view, &AsyncPhotoImageView::imageLoaded);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(placeholder->isVisible());
        QVERIFY(!failure->isVisible());

        decoder.release("/p/a.jpg");
        QTRY_COMPARE(loaded.size(), 1);
        QVERIFY(!placeholder->isVisible());
        const QImage shot = view.grab().toImage();
        // Fitted: a square image in a 200 by 100 view is centred, 100 wide.
        QCOMPARE(shot.pixelColor(100, 50), QColor(Qt::darkCyan));
        QVERIFY(shot.pixelColor(20, 50) != QColor(Qt::darkCyan));

        QSignalSpy failed(&view, &AsyncPhotoImageView::imageFailed);
        // The new request replaces the shown image; once its failing decode answers, the failure
        // widget takes the placeholder's place.
        view.setRequest(QString("/p/bad.jpg"), QSizeF(40, 40));
        decoder.release("/p/bad.jpg");
        QTRY_COMPARE(failed.size(), 1);
        QVERIFY(failure->isVisible());
        QVERIFY(!placeholder->isVisible());
    }
};

QTEST_MAIN(AsyncPhotoImageViewTest)
#include "tst_asyncphotoimageview.moc"
