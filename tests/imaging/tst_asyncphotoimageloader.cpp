/*
 * Tests AsyncPhotoImageLoader against an ImageCache whose decodes wait on a GatedDecoder and whose
 * log lines and clock come from a LogRecorder, so each test decides when a decode answers and what
 * elapsed time is logged. init rebuilds the decoder, the cache and a GateRelease for every test
 * function. cleanup opens all gates before the cache is destroyed, so the cache's wait for its
 * decoding threads cannot hang. The tests check task identities, placeholders, cache hits, misses,
 * failures and retries, results for stale requests, keeping the previous image, decodes dropped
 * before they run, and a loader joining a read-ahead already in flight.
 */
#include "ImagingFixtures.h"

#include "imaging/AsyncPhotoImageLoader.h"
#include "imaging/ImageCache.h"

#include <QSignalSpy>
#include <QtTest>

using Content = AsyncPhotoImageLoader::Content;

namespace {

// The two request sizes: `sharp` doubles each side of `preview`, so the same photo at the sharper
// size is a different cache entry.
const QSizeF preview(900, 700);
const QSizeF sharp(1800, 1400);

// Expected info line for the loader's telemetry; the default tier and size match a request at
// `preview`.
QString infoLine(const QString &event, const QString &ms, const QString &tier = "medium_preview",
                 const QString &size = "900x700")
{
    return QStringLiteral("%1 tier=%2 size=%3 elapsed_ms=%4 file=<private>")
        .arg(event, tier, size, ms);
}

} // namespace

class AsyncPhotoImageLoaderTest : public QObject
{
    Q_OBJECT

    LogRecorder log;
    // The decoder is declared before the cache, so it outlives it even without cleanup; the
    // cache's decode function calls into it.
    GatedDecoder decoder;
    std::unique_ptr<ImageCache> cache;
    std::unique_ptr<GateRelease> release;

    // The loader is made active here, so a request starts its cache lookup or decode at once;
    // tests that need an inactive loader construct one directly.
    std::unique_ptr<AsyncPhotoImageLoader> makeLoader(bool preserves, bool failureContent)
    {
        auto loader = std::make_unique<AsyncPhotoImageLoader>(cache.get());
        loader->setPreservesPreviousImage(preserves);
        loader->setHasFailurePlaceholder(failureContent);
        loader->setActive(true);
        return loader;
    }

    // Reads the "path" text carried by the shown image; the decoded images and the image stored by
    // hand carry the photo's path there, which tells whose image is on screen.
    QString shownPath(const AsyncPhotoImageLoader &loader) { return loader.image().text("path"); }

private Q_SLOTS:
    void init()
    {
        log = LogRecorder();
        // The decoder is destroyed and rebuilt in place because it holds a mutex and a wait
        // condition and cannot be assigned; rebuilding at the same address keeps the
        // `this`-capturing decode lambda pointing at it.
        decoder.~GatedDecoder();
        new (&decoder) GatedDecoder();
        ImageCacheOptions options;
        options.telemetry = log.telemetry();
        options.decode = [this](const QString &path, QSize size) {
            return decoder.decode(path, size);
        };
        cache = std::make_unique<ImageCache>(options);
        // Made after the cache so cleanup can open the gates first.
        release.reset(new GateRelease{decoder});
    }

    void cleanup()
    {
        // Opens every gate before the cache goes, so any decode still blocked returns and the
        // cache's wait for its threads ends.
        release.reset();
        cache.reset();
    }

    void taskIdentity_data()
    {
        QTest::addColumn<std::optional<QString>>("path");
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<QString>("expected");
        // The identity is the path, a dash and the size in whole pixels; an absent path leaves
        // only "-220x160", and 900.9 x 700.2 truncates to "900x700", not rounds.
        QTest::newRow("photo") << std::optional<QString>("/p/a.jpg") << preview
                               << "/p/a.jpg-900x700";
        QTest::newRow("absent") << std::optional<QString>() << QSizeF(220, 160) << "-220x160";
        QTest::newRow("fractional")
            << std::optional<QString>("/p/a.jpg") << QSizeF(900.9, 700.2) << "/p/a.jpg-900x700";
    }

    void taskIdentity()
    {
        QFETCH(std::optional<QString>, path);
        QFETCH(QSizeF, size);
        QFETCH(QString, expected);
        QCOMPARE(AsyncPhotoImageLoader::taskID(path, size), expected);
    }

    void anAbsentPathShowsPlaceholderWithoutWork_data()
    {
        QTest::addColumn<bool>("failureContent");
        QTest::addColumn<Content>("expected");
        QTest::newRow("failure content given") << true << Content::FailurePlaceholder;
        QTest::newRow("placeholder only") << false << Content::Placeholder;
    }

    void anAbsentPathShowsPlaceholderWithoutWork()
    {
        QFETCH(bool, failureContent);
        QFETCH(Content, expected);
        auto loader = makeLoader(true, failureContent);
        QSignalSpy loaded(loader.get(), &AsyncPhotoImageLoader::imageLoaded);
        QSignalSpy failed(loader.get(), &AsyncPhotoImageLoader::imageFailed);
        // No path: the placeholder shows at once, with no decode queued, no log line and no
        // signal.
        loader->setRequest(std::nullopt, preview);
        QCOMPARE(loader->content(), expected);
        QCOMPARE(cache->inFlightCount(), 0);
        QVERIFY(log.lines.isEmpty());
        QVERIFY(loaded.isEmpty() && failed.isEmpty());
    }

    void aCachedImageShowsAtOnceEveryTime()
    {
        // Stored directly, then the log is cleared, so only the loader's cache hits are counted
        // below.
        QImage image(4, 4, QImage::Format_RGBA8888);
        cache->store(image, "/p/a.jpg", preview, ImageFileStamp::of("/p/a.jpg"));
        log.lines.clear();
        auto loader = std::make_unique<AsyncPhotoImageLoader>(cache.get());
        QSignalSpy loaded(loader.get(), &AsyncPhotoImageLoader::imageLoaded);
        loader->setRequest(QString("/p/a.jpg"), preview);
        // An inactive loader emits nothing even for a cached image.
        QVERIFY(loaded.isEmpty()); // not on screen yet
        loader->setActive(true);
        QCOMPARE(loader->content(), Content::Image);
        QCOMPARE(loader->displayedPath(), QString("/p/a.jpg"));
        loader->setActive(false);
        // Each activation reads the cache again, giving a second imageLoaded and a second hit
        // line, both with zero elapsed time.
        loader->setActive(true); // on screen again: loaded again, from the cache
        QCOMPARE(loaded.size(), 2);
        QCOMPARE(loaded.at(1).at(0).toString(), QString("/p/a.jpg"));
        QCOMPARE(log.lines, QStringList({infoLine("image_cache_hit", "0.000000"),
                                         infoLine("image_cache_hit", "0.000000")}));
        QCOMPARE(cache->inFlightCount(), 0);
    }

    void aMissDecodesStoresAndLogs()
    {
        auto loader = makeLoader(false, true);
        QSignalSpy loaded(loader.get(), &AsyncPhotoImageLoader::imageLoaded);
        // The clock reads 1 ms at the request and 8 ms at the release, so the completion line logs
        // 7.000000 ms; the store line logs 0 because the clock does not move while storing.
        log.nowNs = 1'000'000;
        loader->setRequest(QString("/p/a.jpg"), preview);
        QCOMPARE(loader->content(), Content::Placeholder);
        QCOMPARE(loader->loadingPath(), QString("/p/a.jpg"));
        log.nowNs = 8'000'000;
        decoder.release("/p/a.jpg");
        QTRY_COMPARE(loaded.size(), 1);
        QCOMPARE(loader->content(), Content::Image);
        QCOMPARE(loader->loadingPath(), std::nullopt);
        QCOMPARE(log.lines,
                 QStringList({"image_cache_store tier=medium_preview size=900x700 "
                              "elapsed_ms=0.000000 cache_items=1 in_flight=0 reason=none "
                              "file=<private>",
                              infoLine("image_load_complete", "7.000000")}));
        QVERIFY(!cache->cachedImage("/p/a.jpg", preview).isNull());
    }

    void aFailedDecodeShowsFailureContentAndIsTriedAgain()
    {
        // The failing path's gate is already open, so its decode returns a null image at once.
        decoder.fail("/p/bad.jpg");
        decoder.release("/p/bad.jpg");
        auto loader = makeLoader(true, true);
        QSignalSpy failed(loader.get(), &AsyncPhotoImageLoader::imageFailed);
        loader->setRequest(QString("/p/bad.jpg"), preview);
        QTRY_COMPARE(failed.size(), 1);
        QCOMPARE(loader->content(), Content::FailurePlaceholder);
        QCOMPARE(loader->failedPath(), QString("/p/bad.jpg"));
        QCOMPARE(log.lines, QStringList({infoLine("image_load_failed", "0.000000")}));
        // A failure is not cached: going off screen and back decodes again, giving two decoder
        // calls and two imageFailed signals.
        loader->setActive(false);
        loader->setActive(true);
        QTRY_COMPARE(failed.size(), 2);
        QCOMPARE(decoder.callsFor("/p/bad.jpg"), 2);
    }

    void aResultForAnOldRequestIsDropped_data()
    {
        QTest::addColumn<QString>("secondPath");
        QTest::addColumn<QSizeF>("secondSize");
        QTest::newRow("another photo") << "/p/b.jpg" << preview;
        QTest::newRow("same photo, sharper") << "/p/a.jpg" << sharp;
    }

    void aResultForAnOldRequestIsDropped()
    {
        QFETCH(QString, secondPath);
        QFETCH(QSizeF, secondSize);
        auto loader = makeLoader(true, false);
        QSignalSpy loaded(loader.get(), &AsyncPhotoImageLoader::imageLoaded);
        loader->setRequest(QString("/p/a.jpg"), preview);
        // Once begun, the old decode is no longer dropped: it finishes unwanted,
        // is not shown, and the cache keeps it for a step back.
        QTRY_COMPARE(decoder.callsFor("/p/a.jpg"), 1);
        loader->setRequest(secondPath, secondSize);
        decoder.release("/p/a.jpg");
        // For another photo, A finishes unwanted: it is stored but not shown, and the only decode
        // in flight is B's. For the same photo at `sharp`, the gate is keyed by path, so releasing
        // A also lets the sharper decode through.
        if (secondPath != "/p/a.jpg") {
            QTRY_COMPARE(decoder.callsFor("/p/a.jpg"), 1);
            QTRY_COMPARE(cache->inFlightCount(), 1);
            QCoreApplication::processEvents();
            QVERIFY(loaded.isEmpty());
            QCOMPARE(log.lines.filter("image_cache_store").size(), 1);
            QVERIFY(log.lines.filter("image_load_complete").isEmpty());
            QCOMPARE(loader->loadingPath(), secondPath);
            decoder.release(secondPath);
        }
        QTRY_COMPARE(loaded.size(), 1);
        QTRY_COMPARE(cache->inFlightCount(), 0);
        QCOMPARE(loaded.at(0).at(0).toString(), secondPath);
        // The decoder answers at the requested size, so the shown image proves which request it
        // served.
        QCOMPARE(loader->image().size(), secondSize.toSize());
        QVERIFY(!cache->cachedImage("/p/a.jpg", preview).isNull());
        // Two entries: A at `preview`, kept from the unwanted decode, and the second request's
        // image.
        QCOMPARE(cache->count(), 2);
    }

    void keepingThePreviousImage_data()
    {
        QTest::addColumn<bool>("preserves");
        QTest::addColumn<Content>("whileLoading");
        QTest::newRow("kept") << true << Content::Image;
        QTest::newRow("not kept") << false << Content::Placeholder;
    }

    void keepingThePreviousImage()
    {
        QFETCH(bool, preserves);
        QFETCH(Content, whileLoading);
        // A's gate is opened before the request, so A loads at once and B waits for its own
        // release.
        decoder.release("/p/a.jpg");
        decoder.fail("/p/b.jpg");
        auto loader = makeLoader(preserves, true);
        QSignalSpy failed(loader.get(), &AsyncPhotoImageLoader::imageFailed);
        loader->setRequest(QString("/p/a.jpg"), preview);
        QTRY_COMPARE(loader->content(), Content::Image);

        loader->setRequest(QString("/p/b.jpg"), preview);
        QCOMPARE(loader->content(), whileLoading);
        if (preserves)
            QCOMPARE(shownPath(*loader), QString("/p/a.jpg"));

        // B fails: A's image goes, B's failure content shows.
        decoder.release("/p/b.jpg");
        QTRY_COMPARE(failed.size(), 1);
        QCOMPARE(loader->content(), Content::FailurePlaceholder);
        // B's failure removes A's kept image as well.
        QVERIFY(loader->image().isNull());
    }

    void aFailedSharperDecodeKeepsTheImageOfTheSamePhoto_data()
    {
        QTest::addColumn<bool>("preserves");
        QTest::addColumn<Content>("whileLoading");
        QTest::newRow("kept") << true << Content::Image;
        // Not kept: a miss that continues no decode clears even the same photo.
        QTest::newRow("not kept") << false << Content::Placeholder;
    }

    void aFailedSharperDecodeKeepsTheImageOfTheSamePhoto()
    {
        QFETCH(bool, preserves);
        QFETCH(Content, whileLoading);
        QImage image(4, 4, QImage::Format_RGBA8888);
        image.setText("path", "/p/a.jpg");
        // Stored by hand with its path text, so the first request is a hit with no decode.
        cache->store(image, "/p/a.jpg", preview, ImageFileStamp::of("/p/a.jpg"));
        auto loader = makeLoader(preserves, true);
        QSignalSpy failed(loader.get(), &AsyncPhotoImageLoader::imageFailed);
        loader->setRequest(QString("/p/a.jpg"), preview);
        QCOMPARE(loader->content(), Content::Image);

        // Marked failing only now, so only the decode at `sharp` fails.
        decoder.fail("/p/a.jpg");
        loader->setRequest(QString("/p/a.jpg"), sharp);
        QCOMPARE(loader->content(), whileLoading);
        decoder.release("/p/a.jpg");
        QTRY_COMPARE(failed.size(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), QString("/p/a.jpg"));
        QCOMPARE(loader->failedPath(), QString("/p/a.jpg"));
        // With preserving on, the failed sharper decode leaves the preview of the same photo on
        // screen while failedPath still names it.
        if (preserves) {
            QCOMPARE(loader->content(), Content::Image);
            QCOMPARE(shownPath(*loader), QString("/p/a.jpg"));
        } else {
            QCOMPARE(loader->content(), Content::FailurePlaceholder);
        }
    }

    void aDecodeNoLongerWantedIsNotRun_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("moved to another photo") << "move";
        QTest::newRow("moved while off screen") << "move off screen";
        QTest::newRow("cleared") << "clear";
        QTest::newRow("destroyed") << "destroy";
    }

    void aDecodeNoLongerWantedIsNotRun()
    {
        QFETCH(QString, change);
        // A separate cache with one decoding thread and no telemetry, so a queued decode can be
        // dropped before any thread takes it.
        ImageCacheOptions options;
        options.decode = [this](const QString &path, QSize size) {
            return decoder.decode(path, size);
        };
        options.decodeThreads = 1;
        ImageCache single(options);
        // Declared after `single`, so its gates open before `single` waits for its threads.
        GateRelease releaseSingle{decoder};
        // The busy decode holds the only thread, so A's decode stays queued behind it.
        single.prefetch({"/p/busy.jpg"}, preview); // holds the only decoding thread
        QTRY_COMPARE(decoder.callsFor("/p/busy.jpg"), 1);

        auto loader = std::make_unique<AsyncPhotoImageLoader>(&single);
        loader->setActive(true);
        loader->setRequest(QString("/p/a.jpg"), sharp);
        if (change == "move") {
            loader->setRequest(QString("/p/b.jpg"), sharp);
        } else if (change == "move off screen") {
            loader->setActive(false);
            loader->setRequest(QString("/p/b.jpg"), sharp);
        } else if (change == "clear") {
            loader->setRequest(std::nullopt, sharp);
        } else {
            loader.reset();
        }
        // Opening every gate and waiting lets the busy decode and anything still queued run; A's
        // decode must have been dropped, so the decoder never sees it.
        decoder.releaseAll();
        single.waitForDecodes();
        QCOMPARE(decoder.callsFor("/p/a.jpg"), 0);
        // Only an active move decodes B and shows it; off screen, cleared or destroyed, nothing
        // loads, and the surviving loaders show the placeholder.
        if (change == "move") {
            QCOMPARE(loader->content(), Content::Image);
            QCOMPARE(shownPath(*loader), QString("/p/b.jpg"));
        } else if (loader) {
            QCOMPARE(loader->content(), Content::Placeholder);
            QVERIFY(!loader->loadingPath());
        }
    }

    void aLoaderJoinsTheReadAheadOfItsPhoto()
    {
        // The read-ahead starts A's decode before the loader asks, and the loader's request waits
        // on that same decode: one decoder call, one store line and one completion line.
        cache->prefetch({"/p/a.jpg"}, preview);
        auto loader = makeLoader(true, false);
        QSignalSpy loaded(loader.get(), &AsyncPhotoImageLoader::imageLoaded);
        loader->setRequest(QString("/p/a.jpg"), preview);
        decoder.release("/p/a.jpg");
        QTRY_COMPARE(loaded.size(), 1);
        QCOMPARE(decoder.callsFor("/p/a.jpg"), 1);
        // Stored once, by the read-ahead.
        QCOMPARE(log.lines.filter("image_cache_store").size(), 1);
        QCOMPARE(log.lines.filter("image_load_complete").size(), 1);
    }
};

QTEST_GUILESS_MAIN(AsyncPhotoImageLoaderTest)
#include "tst_asyncphotoimageloader.moc"
