#include "ImagingFixtures.h"

#include "imaging/ImageCache.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

Q_DECLARE_METATYPE(DecodeUrgency)

namespace {

const QSize thumb(220, 160);

QString fakePath(int i)
{
    return QStringLiteral("/nonexistent/photo-%1.jpg").arg(i);
}

QImage imageOf(QSize size, QColor colour = Qt::darkCyan)
{
    QImage image(size, QImage::Format_RGBA8888);
    image.fill(colour);
    return image;
}

// The nice value of a thread of this process; the main thread's id is the process's.
int nicenessOf(long thread)
{
    return getpriority(PRIO_PROCESS, id_t(thread));
}

QString line(const QString &event, const QString &tier, const QString &size, const QString &ms,
             int items, int inFlight, const QString &reason)
{
    return QStringLiteral("%1 tier=%2 size=%3 elapsed_ms=%4 cache_items=%5 in_flight=%6 "
                          "reason=%7 file=<private>")
        .arg(event, tier, size, ms)
        .arg(items)
        .arg(inFlight)
        .arg(reason);
}

QString thumbLine(const QString &event, int items, int inFlight = 0,
                  const QString &reason = QStringLiteral("none"),
                  const QString &ms = QStringLiteral("0.000000"))
{
    return line(event, QStringLiteral("thumbnail"), QStringLiteral("220x160"), ms, items, inFlight,
                reason);
}

} // namespace

class ImageCacheTest : public QObject
{
    Q_OBJECT

    LogRecorder log;
    GatedDecoder decoder;

    ImageCacheOptions options(int threads = 2)
    {
        ImageCacheOptions o;
        o.telemetry = log.telemetry();
        o.decode = [this](const QString &path, QSize size) {
            return decoder.decode(path, size);
        };
        o.decodeThreads = threads;
        // One thread for the screen's images: they run one after the other.
        o.screenThreads = 1;
        return o;
    }

    void fill(ImageCache &cache, int count)
    {
        for (int i = 0; i < count; ++i)
            cache.store(imageOf({4, 4}), fakePath(i), thumb, ImageFileStamp::of(fakePath(i)));
        log.lines.clear();
    }

private Q_SLOTS:
    void init()
    {
        log = LogRecorder();
        decoder.~GatedDecoder();
        new (&decoder) GatedDecoder();
    }

    void cleanup()
    {
        QVERIFY2(decoder.timedOut().isEmpty(),
                 qPrintable("decodes never released: " + decoder.timedOut().join(", ")));
    }

    // Stopping drops what has not begun and waits for a running decode only
    // as long as it is told: a read that cannot finish never holds up quitting.
    void stoppingWaitsForARunningDecodeAtMostItsLimit()
    {
        ImageCache cache(options(1));
        QObject receiver;
        int delivered = 0;
        cache.requestDecode(fakePath(0), thumb, &receiver, [&](auto) { ++delivered; });
        cache.requestDecode(fakePath(1), thumb, &receiver, [&](auto) { ++delivered; });
        QTRY_COMPARE(decoder.calls().size(), 1); // the first runs, the second waits its turn
        QElapsedTimer clock;
        clock.start();
        cache.stopDecoding(std::chrono::milliseconds(100));
        QVERIFY(clock.elapsed() < 1000);
        QCOMPARE(cache.inFlightCount(), 1); // the running one is left to end
        decoder.releaseAll();
        cache.waitForDecodes();
        QCOMPARE(decoder.calls(), QStringList{fakePath(0)});
        QCOMPARE(delivered, 1);
    }

    void storingBeyondTheLimitEvictsTheLeastRecentlyUsed()
    {
        ImageCache cache(options());
        fill(cache, 240);
        QVERIFY(!cache.cachedImage(fakePath(0), thumb).isNull()); // now the most recent
        QVERIFY(log.lines.isEmpty());                             // a lookup logs nothing

        cache.store(imageOf({4, 4}), fakePath(240), thumb, {});
        QCOMPARE(log.lines, QStringList({thumbLine("image_cache_evict", 240),
                                         thumbLine("image_cache_store", 240)}));
        QCOMPARE(cache.count(), 240);
        QVERIFY(cache.cachedImage(fakePath(1), thumb).isNull());
        QVERIFY(!cache.cachedImage(fakePath(0), thumb).isNull());
    }

    void replacingAnEntryRefreshesItAndEvictsNothing()
    {
        ImageCache cache(options());
        fill(cache, 240);
        cache.store(imageOf({4, 4}, Qt::red), fakePath(0), thumb, {});
        QCOMPARE(log.lines, QStringList({thumbLine("image_cache_store", 240)}));
        QCOMPARE(cache.cachedImage(fakePath(0), thumb).pixelColor(0, 0), QColor(Qt::red));

        log.lines.clear();
        cache.store(imageOf({4, 4}), fakePath(240), thumb, {});
        QVERIFY(!cache.cachedImage(fakePath(0), thumb).isNull());
        QVERIFY(cache.cachedImage(fakePath(1), thumb).isNull());
    }

    void prefetchOfACachedKeyLeavesItsRecency()
    {
        ImageCache cache(options());
        fill(cache, 240);
        cache.prefetch({fakePath(0)}, thumb);
        QCOMPARE(log.lines, QStringList({thumbLine("image_prefetch_skipped", 240, 0, "cached")}));

        cache.store(imageOf({4, 4}), fakePath(240), thumb, {});
        QVERIFY(cache.cachedImage(fakePath(0), thumb).isNull());
    }

    void byteBudgetEvictsUntilBothLimitsHold()
    {
        ImageCacheOptions o = options();
        o.maxBytes = 100'000; // two and a half 100 by 100 images
        ImageCache cache(o);
        const QSize size(100, 100);
        cache.store(imageOf(size), "/a", size, {});
        cache.store(imageOf(size), "/b", size, {});
        log.lines.clear();
        cache.store(imageOf(size), "/c", size, {});
        const auto medium = [](const QString &event, int items) {
            return line(event, "thumbnail", "100x100", "0.000000", items, 0, "none");
        };
        QCOMPARE(log.lines,
                 QStringList({medium("image_cache_evict", 2), medium("image_cache_store", 2)}));
        QCOMPARE(cache.byteCount(), 80'000);

        // A larger image pushes out as many of the oldest as it takes.
        QVERIFY(!cache.cachedImage("/b", size).isNull());
        log.lines.clear();
        cache.store(imageOf({200, 100}), "/d", size, {});
        QCOMPARE(log.lines,
                 QStringList({medium("image_cache_evict", 2), medium("image_cache_evict", 1),
                              medium("image_cache_store", 1)}));
        QVERIFY(cache.cachedImage("/c", size).isNull());
        QVERIFY(cache.cachedImage("/b", size).isNull());

        // One image above the whole budget stays on its own.
        cache.store(imageOf({400, 100}), "/e", size, {});
        QCOMPARE(cache.count(), 1);
        QVERIFY(!cache.cachedImage("/e", size).isNull());
    }

    void sizesAreTruncatedAndTiered_data()
    {
        QTest::addColumn<QSizeF>("requested");
        QTest::addColumn<QString>("tier");
        QTest::addColumn<QString>("sizeText");
        QTest::newRow("300x200") << QSizeF(300, 200) << "thumbnail"
                                 << "300x200";
        QTest::newRow("301x200") << QSizeF(301, 200) << "medium_preview"
                                 << "301x200";
        QTest::newRow("1000x1000") << QSizeF(1000, 1000) << "medium_preview"
                                   << "1000x1000";
        QTest::newRow("1001x10") << QSizeF(1001, 10) << "full_preview"
                                 << "1001x10";
        QTest::newRow("900.9x700.2") << QSizeF(900.9, 700.2) << "medium_preview"
                                     << "900x700";
        QTest::newRow("88x72") << QSizeF(88, 72) << "thumbnail"
                               << "88x72";
        QTest::newRow("3600x2800") << QSizeF(3600, 2800) << "full_preview"
                                   << "3600x2800";
    }

    void sizesAreTruncatedAndTiered()
    {
        QFETCH(QSizeF, requested);
        QFETCH(QString, tier);
        QFETCH(QString, sizeText);
        ImageCache cache(options());
        cache.store(imageOf({4, 4}), "/p/a.jpg", requested, {});
        QCOMPARE(log.lines, QStringList({line("image_cache_store", tier, sizeText, "0.000000", 1, 0,
                                              "none")}));
        const QStringList parts = sizeText.split('x');
        QVERIFY(
            !cache.cachedImage("/p/a.jpg", QSizeF(parts[0].toInt(), parts[1].toInt())).isNull());
        QVERIFY(cache.cachedImage("/p/a.jpg", QSizeF(1, 1)).isNull());
    }

    void prefetchDecodesEachKeyOnce()
    {
        ImageCache cache(options());
        GateRelease release{decoder};
        cache.prefetch({"/a", "/a", "/b"}, thumb);
        cache.prefetch({"/a"}, thumb);
        QCOMPARE(log.lines, QStringList({thumbLine("image_prefetch_queued", 0, 1),
                                         thumbLine("image_prefetch_skipped", 0, 1, "in_flight"),
                                         thumbLine("image_prefetch_queued", 0, 2),
                                         thumbLine("image_prefetch_skipped", 0, 2, "in_flight")}));
        log.lines.clear();
        log.nowNs = 5'000'000;
        decoder.release("/a");
        QTRY_COMPARE(cache.inFlightCount(), 1);
        QCOMPARE(log.lines,
                 QStringList({thumbLine("image_cache_store", 1),
                              thumbLine("image_prefetch_complete", 1, 1, "none", "5.000000")}));
        decoder.release("/b");
        QTRY_COMPARE(cache.inFlightCount(), 0);
        QCOMPARE(decoder.callsFor("/a"), 1);
        QVERIFY(!cache.cachedImage("/b", thumb).isNull());

        log.lines.clear();
        cache.prefetch({"/a"}, thumb);
        QCOMPARE(log.lines, QStringList({thumbLine("image_prefetch_skipped", 2, 0, "cached")}));
    }

    // The sizes of a photo asked for in one pass are cut from one read of it at
    // the size of the first one taken, when they are no larger; a larger size
    // is read on its own, after it, so a base image never waits for the read
    // of a sharp one. Each photo has its own read. Steps: "prefetch /p WxH",
    // "request /p WxH U" (U the urgency's initial); decodes in the order run.
    void sizesAskedTogetherShareOneDecode_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("decodes");
        QTest::newRow("the read-ahead's three sizes")
            << QStringList{"prefetch /a 900x700", "prefetch /a 1800x1400", "prefetch /a 220x160"}
            << QStringList{"/a 900x700", "/a 1800x1400"};
        QTest::newRow("a view's base and sharp layers")
            << QStringList{"request /a 900x700 S", "request /a 1800x1400 R"}
            << QStringList{"/a 900x700", "/a 1800x1400"};
        QTest::newRow("the sharp layer asked first still leaves the base its own read")
            << QStringList{"request /a 1800x1400 R", "request /a 900x700 S"}
            << QStringList{"/a 900x700", "/a 1800x1400"};
        QTest::newRow("a sharp read-ahead serves the thumbnail queued with it")
            << QStringList{"prefetch /a 1800x1400", "prefetch /a 220x160"}
            << QStringList{"/a 1800x1400"};
        QTest::newRow("a thumbnail joins the view's decode")
            << QStringList{"request /a 900x700 S", "prefetch /a 220x160"}
            << QStringList{"/a 900x700"};
        QTest::newRow("each photo is read on its own")
            << QStringList{"prefetch /a 900x700", "prefetch /b 900x700", "prefetch /b 220x160"}
            << QStringList{"/a 900x700", "/b 900x700"};
    }

    void sizesAskedTogetherShareOneDecode()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, decodes);
        QMutex mutex;
        QStringList decoded;
        ImageCacheOptions o = options();
        o.decode = [&](const QString &path, QSize size) {
            QMutexLocker lock(&mutex);
            decoded << QStringLiteral("%1 %2x%3").arg(path).arg(size.width()).arg(size.height());
            return imageOf(size);
        };
        // One thread: the reads run one after the other, in the order taken.
        o.decodeThreads = 1;
        ImageCache cache(o);
        QObject view;
        QHash<QString, QImage> delivered;
        for (const QString &step : std::as_const(steps)) {
            const QStringList word = step.split(' ');
            const QStringList sides = word.at(2).split('x');
            const QSize size(sides.at(0).toInt(), sides.at(1).toInt());
            if (word.at(0) == "prefetch") {
                cache.prefetch({word.at(1)}, size);
            } else {
                cache.requestDecode(
                    word.at(1), size, &view,
                    [&delivered, step](const ImageDecodeResult &result) {
                        delivered.insert(step, result.image);
                    },
                    word.at(3) == "S" ? DecodeUrgency::Shown : DecodeUrgency::Refinement);
            }
        }
        cache.waitForDecodes();
        // The screen's images and the others are read on threads of their own, side by side.
        decoded.sort();
        decodes.sort();
        QCOMPARE(decoded, decodes);
        // Each size arrives at its own key, fitted within it.
        for (const QString &step : std::as_const(steps)) {
            const QStringList word = step.split(' ');
            const QStringList sides = word.at(2).split('x');
            const QSize size(sides.at(0).toInt(), sides.at(1).toInt());
            const QImage image = word.at(0) == "prefetch" ? cache.cachedImage(word.at(1), size)
                                                          : delivered.value(step);
            QVERIFY2(!image.isNull(), qPrintable(step));
            QCOMPARE(std::max(image.width(), image.height()),
                     std::max(size.width(), size.height()));
        }
    }

    void emptyPrefetchDoesNothing()
    {
        ImageCache cache(options());
        cache.prefetch({}, thumb);
        QVERIFY(log.lines.isEmpty());
        QCOMPARE(cache.inFlightCount(), 0);
    }

    void prefetchKeepsAnImageStoredWhileItDecoded()
    {
        ImageCache cache(options());
        GateRelease release{decoder};
        cache.prefetch({"/a"}, thumb);
        cache.store(imageOf({4, 4}, Qt::red), "/a", thumb, ImageFileStamp::of("/a"));
        log.lines.clear();
        decoder.release("/a");
        QTRY_COMPARE(cache.inFlightCount(), 0);
        QCOMPARE(log.lines,
                 QStringList({thumbLine("image_prefetch_skipped", 1, 0, "cached_after_load")}));
        QCOMPARE(cache.cachedImage("/a", thumb).pixelColor(0, 0), QColor(Qt::red));
    }

    void failedPrefetchIsLoggedAndNotRemembered()
    {
        ImageCache cache(options());
        GateRelease release{decoder};
        decoder.fail("/broken");
        log.nowNs = 1'000'000;
        cache.prefetch({"/broken"}, thumb);
        log.nowNs = 3'500'000;
        log.lines.clear();
        decoder.release("/broken");
        QTRY_COMPARE(cache.inFlightCount(), 0);
        QCOMPARE(log.lines,
                 QStringList({thumbLine("image_prefetch_failed", 0, 0, "none", "2.500000")}));
        cache.prefetch({"/broken"}, thumb);
        QCOMPARE(cache.inFlightCount(), 1);
    }

    void aRewrittenFileIsDecodedAgain()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("thumb-1.jpg");
        QVERIFY(writeFile(path, "first version"));
        ImageCache cache(options());
        cache.store(imageOf({4, 4}), path, thumb, ImageFileStamp::of(path));
        QVERIFY(!cache.cachedImage(path, thumb).isNull());

        QVERIFY(writeFile(path, "second, longer version"));
        QVERIFY(cache.cachedImage(path, thumb).isNull());

        // Same length, other modification time.
        cache.store(imageOf({4, 4}), path, thumb, ImageFileStamp::of(path));
        QVERIFY(writeFile(path, "second, LONGER version"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-60),
                                 QFileDevice::FileModificationTime));
        file.close();
        QVERIFY(cache.cachedImage(path, thumb).isNull());

        GateRelease release{decoder};
        log.lines.clear();
        cache.prefetch({path}, thumb);
        QCOMPARE(log.lines, QStringList({thumbLine("image_prefetch_queued", 1, 1)}));
    }

    void aViewJoinsTheDecodeAlreadyRunning()
    {
        ImageCache cache(options());
        GateRelease release{decoder};
        QObject receiver;
        cache.prefetch({"/a"}, thumb);
        std::optional<ImageDecodeResult> delivered;
        cache.requestDecode("/a", thumb, &receiver,
                            [&](const ImageDecodeResult &result) { delivered = result; });
        decoder.release("/a");
        QTRY_VERIFY(delivered.has_value());
        QCOMPARE(decoder.callsFor("/a"), 1);
        QVERIFY(!delivered->image.isNull());
        QVERIFY(delivered->storedByCache);

        // A read-ahead of a key a view is decoding is skipped.
        cache.requestDecode("/b", thumb, &receiver, [](const ImageDecodeResult &) {});
        log.lines.clear();
        cache.prefetch({"/b"}, thumb);
        QCOMPARE(log.lines, QStringList({thumbLine("image_prefetch_skipped", 1, 1, "in_flight")}));
        decoder.release("/b");
        QTRY_COMPARE(cache.inFlightCount(), 0);
        QCOMPARE(decoder.callsFor("/b"), 1);
        QCOMPARE(cache.count(), 1); // the view stores its own result
    }

    void aViewOvertakesQueuedReadAhead()
    {
        ImageCache cache(options(1));
        GateRelease release{decoder};
        QObject receiver;
        cache.prefetch({"/a", "/b", "/c"}, thumb);
        QTRY_COMPARE(decoder.callsFor("/a"), 1); // the only thread is busy with /a
        bool delivered = false;
        cache.requestDecode("/c", thumb, &receiver,
                            [&](const ImageDecodeResult &) { delivered = true; });
        decoder.release("/a");
        decoder.release("/c");
        // Delivered while /b, queued before it, is still held.
        QTRY_VERIFY(delivered);
        decoder.release("/b");
        QTRY_COMPARE(cache.inFlightCount(), 0);
        QCOMPARE(decoder.callsFor("/c"), 1);
    }

    // Each step, in order, while a read-ahead holds the only decoding thread:
    // "prefetch U /p", "request U /p by", "withdraw /p by", where U is the
    // urgency's initial (Shown, Upcoming, Refinement, Background) and `by`
    // names the receiver. The images for the screen (`screen`) run at once on
    // their own threads, while the read-ahead's thread is still held; then that
    // thread is freed and the other decodes run one at a time (`expected`).
    void decodesStartByUrgency_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("screen");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("most urgent first, then in the order asked")
            << QStringList{"prefetch B /thumb", "request R /sharp v", "prefetch U /next1",
                           "request S /shown v", "prefetch U /next2"}
            << QStringList{"/shown"} << QStringList{"/next1", "/next2", "/sharp", "/thumb"};
        QTest::newRow("a view hurries the read-ahead it joins")
            << QStringList{"prefetch B /a", "prefetch B /b", "request S /b v"} << QStringList{"/b"}
            << QStringList{"/a"};
        QTest::newRow("a withdrawn view leaves the urgency of those still waiting")
            << QStringList{"request S /a v", "request R /a w", "prefetch U /next", "withdraw /a v"}
            << QStringList{} << QStringList{"/next", "/a"};
        QTest::newRow("a withdrawn view leaves a read-ahead at its own urgency")
            << QStringList{"prefetch U /a", "prefetch U /b", "request S /b v", "withdraw /b v",
                           "request R /sharp v"}
            << QStringList{} << QStringList{"/a", "/b", "/sharp"};
    }

    void decodesStartByUrgency()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, screen);
        QFETCH(QStringList, expected);
        const QHash<QString, DecodeUrgency> urgencies{{"S", DecodeUrgency::Shown},
                                                      {"U", DecodeUrgency::Upcoming},
                                                      {"R", DecodeUrgency::Refinement},
                                                      {"B", DecodeUrgency::Background}};
        ImageCache cache(options(1));
        GateRelease release{decoder};
        cache.prefetch({"/busy"}, thumb);
        QTRY_COMPARE(decoder.callsFor("/busy"), 1);
        QObject v;
        QObject w;
        for (const QString &step : std::as_const(steps)) {
            const QStringList word = step.split(' ');
            QObject *receiver = word.constLast() == "v" ? &v : &w;
            if (word.at(0) == "prefetch") {
                cache.prefetch({word.at(2)}, thumb, urgencies.value(word.at(1)));
            } else if (word.at(0) == "request") {
                cache.requestDecode(
                    word.at(2), thumb, receiver, [](const ImageDecodeResult &) {},
                    urgencies.value(word.at(1)));
            } else {
                cache.withdraw(word.at(1), thumb, receiver);
            }
        }
        for (const QString &path : std::as_const(screen))
            decoder.release(path);
        QTRY_COMPARE(decoder.calls().size(), 1 + screen.size());
        QStringList others = decoder.calls();
        for (const QString &path : std::as_const(screen))
            QCOMPARE(others.removeAll(path), 1);
        QCOMPARE(others, QStringList{"/busy"});
        decoder.releaseAll();
        cache.waitForDecodes();
        others = decoder.calls();
        for (const QString &path : std::as_const(screen))
            others.removeAll(path);
        QCOMPARE(others, QStringList{"/busy"} + expected);
    }

    // Sharp images and thumbnails take at most half the threads, so the
    // photo on screen never waits for them to finish.
    void laterDecodesLeaveThreadsForTheScreen()
    {
        ImageCache cache(options(4));
        GateRelease release{decoder};
        QObject view;
        cache.prefetch({"/thumb1", "/thumb2", "/thumb3"}, thumb);
        cache.requestDecode(
            "/sharp", thumb, &view, [](const ImageDecodeResult &) {}, DecodeUrgency::Refinement);
        QTRY_COMPARE(decoder.calls().size(), 2);
        std::optional<ImageDecodeResult> shown;
        cache.requestDecode("/shown", thumb, &view,
                            [&](const ImageDecodeResult &result) { shown = result; });
        decoder.release("/shown");
        QTRY_VERIFY(shown.has_value());
        QCOMPARE(shown->image.text("path"), QString("/shown"));
        // The later decodes still wait for the two threads they may use.
        QCOMPARE(decoder.calls().size(), 3);

        // As a later decode ends, one left waiting takes its thread.
        decoder.releaseAll();
        cache.waitForDecodes();
        QStringList calls = decoder.calls();
        calls.sort();
        QCOMPARE(calls, QStringList({"/sharp", "/shown", "/thumb1", "/thumb2", "/thumb3"}));
    }

    // However many threads the read-ahead could fill, one is left: the photo
    // the key reached starts at once, before any read-ahead decode ends.
    void theScreenAlwaysFindsAThread_data()
    {
        QTest::addColumn<int>("threads");
        QTest::addColumn<DecodeUrgency>("readAhead");
        QTest::newRow("two threads, upcoming photos") << 2 << DecodeUrgency::Upcoming;
        QTest::newRow("four threads, upcoming photos") << 4 << DecodeUrgency::Upcoming;
        QTest::newRow("four threads, sharp copies") << 4 << DecodeUrgency::Refinement;
    }

    void theScreenAlwaysFindsAThread()
    {
        QFETCH(int, threads);
        QFETCH(DecodeUrgency, readAhead);
        ImageCache cache(options(threads));
        GateRelease release{decoder};
        QStringList ahead;
        for (int i = 0; i < 2 * threads; ++i)
            ahead << QStringLiteral("/next%1").arg(i);
        cache.prefetch(ahead, thumb, readAhead);
        QTRY_VERIFY(!decoder.calls().isEmpty());
        QObject view;
        std::optional<ImageDecodeResult> shown;
        cache.requestDecode("/shown", thumb, &view,
                            [&](const ImageDecodeResult &result) { shown = result; });
        // Only /shown is let through: every read-ahead decode stays held.
        decoder.release("/shown");
        // Well within the gate's limit, so no held decode has been let go.
        QTRY_VERIFY_WITH_TIMEOUT(shown.has_value(), 2000);
        QCOMPARE(shown->image.text("path"), QString("/shown"));
        QVERIFY(decoder.timedOut().isEmpty());
    }

    // A read-ahead asked again in place of the last one drops what it no
    // longer names before it starts, unless a view waits for it; a decode
    // already running finishes. The only thread is held by /a meanwhile.
    void aReplacedReadAheadDropsWhatItNoLongerNames_data()
    {
        QTest::addColumn<QString>("waitedFor"); // empty: no view waits
        QTest::addColumn<QStringList>("decoded");
        QTest::newRow("nobody waits") << QString() << QStringList{"/a", "/d"};
        QTest::newRow("a view waits for /c") << "/c" << QStringList{"/a", "/c", "/d"};
    }

    void aReplacedReadAheadDropsWhatItNoLongerNames()
    {
        QFETCH(QString, waitedFor);
        QFETCH(QStringList, decoded);
        ImageCache cache(options(1));
        GateRelease release{decoder};
        cache.replaceReadAhead({"/a", "/b", "/c"}, thumb, DecodeUrgency::Upcoming);
        QTRY_COMPARE(decoder.callsFor("/a"), 1);
        QObject view;
        if (!waitedFor.isEmpty())
            cache.requestDecode(
                waitedFor, thumb, &view, [](const ImageDecodeResult &) {},
                DecodeUrgency::Background);
        // Another size is another read-ahead: it is left alone.
        cache.replaceReadAhead({"/e"}, QSize(900, 700), DecodeUrgency::Upcoming);
        cache.replaceReadAhead({"/d"}, thumb, DecodeUrgency::Upcoming);
        decoder.releaseAll();
        cache.waitForDecodes();
        QStringList calls = decoder.calls();
        QVERIFY(calls.removeOne("/e"));
        calls.sort();
        QCOMPARE(calls, decoded);
        QVERIFY(!cache.cachedImage("/a", thumb).isNull());
    }

    // The only decoding thread is held by a read-ahead while /a is asked for,
    // so /a is still queued when its first waiter withdraws, unless the
    // thread is let go first.
    void aWithdrawnDecode_data()
    {
        QTest::addColumn<bool>("readAheadToo");
        QTest::addColumn<bool>("secondWaiter");
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("decoded");
        QTest::addColumn<bool>("stored");
        QTest::newRow("only waiter gone: dropped") << false << false << false << false << false;
        QTest::newRow("read-ahead wanted it: decoded and kept")
            << true << false << false << true << true;
        QTest::newRow("another waiter: delivered") << false << true << false << true << false;
        QTest::newRow("only waiter gone while it ran: kept")
            << false << false << true << true << true;
    }

    void aWithdrawnDecode()
    {
        QFETCH(bool, readAheadToo);
        QFETCH(bool, secondWaiter);
        QFETCH(bool, running);
        QFETCH(bool, decoded);
        QFETCH(bool, stored);
        ImageCache cache(options(1));
        GateRelease release{decoder};
        cache.prefetch({"/busy"}, thumb);
        QTRY_COMPARE(decoder.callsFor("/busy"), 1);
        if (readAheadToo)
            cache.prefetch({"/a"}, thumb);
        QObject first;
        QObject second;
        bool firstCalled = false;
        std::optional<ImageDecodeResult> secondResult;
        cache.requestDecode("/a", thumb, &first,
                            [&](const ImageDecodeResult &) { firstCalled = true; });
        if (secondWaiter) {
            cache.requestDecode("/a", thumb, &second,
                                [&](const ImageDecodeResult &result) { secondResult = result; });
        }
        if (running) {
            decoder.release("/busy");
            QTRY_COMPARE(decoder.callsFor("/a"), 1);
            QTRY_COMPARE(cache.inFlightCount(), 1);
        }
        cache.withdraw("/a", thumb, &first);
        QCOMPARE(cache.inFlightCount(), (decoded ? 1 : 0) + (running ? 0 : 1));

        decoder.releaseAll();
        cache.waitForDecodes();
        QCOMPARE(decoder.callsFor("/a"), decoded ? 1 : 0);
        QVERIFY(!firstCalled);
        QCOMPARE(!cache.cachedImage("/a", thumb).isNull(), stored);
        QCOMPARE(secondResult.has_value(), secondWaiter);
        if (secondWaiter)
            QCOMPARE(secondResult->image.text("path"), QString("/a"));
        QCOMPARE(cache.inFlightCount(), 0);
    }

    void aWithdrawnReadAheadGoesBackBehindTheViews()
    {
        ImageCache cache(options(1));
        GateRelease release{decoder};
        QObject receiver;
        cache.prefetch({"/busy", "/a"}, thumb);
        QTRY_COMPARE(decoder.callsFor("/busy"), 1);
        cache.requestDecode("/a", thumb, &receiver, [](const ImageDecodeResult &) {});
        cache.withdraw("/a", thumb, &receiver);
        bool viewDelivered = false;
        cache.requestDecode("/b", thumb, &receiver,
                            [&](const ImageDecodeResult &) { viewDelivered = true; });
        // The view's photo comes while the read-ahead's are still held.
        decoder.release("/b");
        QTRY_VERIFY(viewDelivered);
        QCOMPARE(decoder.callsFor("/a"), 0);
        decoder.releaseAll();
        cache.waitForDecodes();
        QCOMPARE(decoder.calls(), QStringList({"/busy", "/b", "/a"}));
        QVERIFY(!cache.cachedImage("/a", thumb).isNull());
    }

    void aRequestAfterADropGetsItsOwnDecode()
    {
        ImageCache cache(options(1));
        GateRelease release{decoder};
        cache.prefetch({"/busy"}, thumb);
        QTRY_COMPARE(decoder.callsFor("/busy"), 1);
        QObject gone;
        QObject later;
        bool goneCalled = false;
        std::optional<ImageDecodeResult> laterResult;
        cache.requestDecode("/a", thumb, &gone,
                            [&](const ImageDecodeResult &) { goneCalled = true; });
        cache.withdraw("/a", thumb, &gone);
        cache.requestDecode("/a", thumb, &later,
                            [&](const ImageDecodeResult &result) { laterResult = result; });

        // The dropped job left the queue before it began and never runs: the
        // one decode of /a is the new request's, in flight while it runs, so a
        // read-ahead of /a meanwhile joins it.
        decoder.release("/busy");
        QTRY_COMPARE(decoder.callsFor("/a"), 1);
        QCoreApplication::processEvents();
        QCOMPARE(cache.inFlightCount(), 1);
        log.lines.clear();
        cache.prefetch({"/a"}, thumb);
        QCOMPARE(log.lines, QStringList({thumbLine("image_prefetch_skipped", 1, 1, "in_flight")}));

        decoder.release("/a");
        cache.waitForDecodes();
        QVERIFY(laterResult.has_value());
        QCOMPARE(laterResult->image.text("path"), QString("/a"));
        QVERIFY(!goneCalled);
        QCOMPARE(decoder.callsFor("/a"), 1);
    }

    void aGoneReceiverIsNotCalled()
    {
        ImageCache cache(options());
        GateRelease release{decoder};
        auto receiver = std::make_unique<QObject>();
        bool called = false;
        cache.requestDecode("/a", thumb, receiver.get(),
                            [&](const ImageDecodeResult &) { called = true; });
        receiver.reset();
        decoder.release("/a");
        QTRY_COMPARE(cache.inFlightCount(), 0);
        QVERIFY(!called);
    }

    // Base images of photos the keys have left still run to their end, on the
    // threads that yield to the interface; the screen's own threads take only
    // its small images, so the next photo's first picture comes at once.
    void firstPicturesAreNotHeldUpByBaseImages()
    {
        ImageCacheOptions o = options(2);
        o.screenThreads = 1;
        ImageCache cache(o);
        GateRelease release{decoder};
        QObject view;
        for (const char *path : {"/base1", "/base2", "/base3"})
            cache.requestDecode(
                path, QSize(900, 700), &view, [](const ImageDecodeResult &) {},
                DecodeUrgency::Shown);
        QTRY_COMPARE(decoder.calls().size(), 2);
        QTest::qWait(50);
        QCOMPARE(decoder.calls().size(), 2);
        std::optional<ImageDecodeResult> first;
        cache.requestDecode(
            "/next", QSize(600, 600), &view,
            [&](const ImageDecodeResult &result) { first = result; }, DecodeUrgency::Shown);
        decoder.release("/next");
        QTRY_VERIFY_WITH_TIMEOUT(first.has_value(), 2000);
        QCOMPARE(first->image.text("path"), QString("/next"));
        // The third base still waits for one of the two other threads.
        QCOMPARE(decoder.callsFor("/base3"), 0);
        decoder.releaseAll();
        cache.waitForDecodes();
        QCOMPARE(decoder.callsFor("/base3"), 1);
    }

    // A photo reached while the read-ahead already reads it on a thread that yields to every
    // program beside it: its small image for the screen is read again at the interface's
    // priority rather than waiting for that read, unless the lowered read ends before the
    // second one could begin, which is then not made. A base image, a whole decode, waits
    // for the read already running.
    void theScreenDoesNotWaitForALoweredReadOfItsSmallImage_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("screenThreadBusy");
        QTest::addColumn<int>("readsAtTheInterface");
        QTest::addColumn<int>("loweredReads");
        QTest::newRow("its first picture, read again at once") << thumb << false << 1 << 1;
        QTest::newRow("its first picture, the lowered read ends first") << thumb << true << 0 << 1;
        QTest::newRow("its base image waits for the read") << QSize(900, 700) << false << 0 << 1;
    }

    void theScreenDoesNotWaitForALoweredReadOfItsSmallImage()
    {
        QFETCH(QSize, size);
        QFETCH(bool, screenThreadBusy);
        QFETCH(int, readsAtTheInterface);
        QFETCH(int, loweredReads);
        const int interface = nicenessOf(getpid());
        if (interface >= 19)
            QSKIP("the test already runs at the lowest priority there is");
        std::atomic<int> atInterface{0};
        ImageCacheOptions o = options(2);
        o.screenThreads = 1;
        // The reads of /a at the interface's priority end at once; the lowered ones, and the
        // one that keeps the screen's thread busy, wait for the test.
        o.decode = [&](const QString &path, QSize target) {
            if (path == "/a" && nicenessOf(syscall(SYS_gettid)) == interface) {
                ++atInterface;
                return imageOf(target);
            }
            return decoder.decode(path, target);
        };
        ImageCache cache(o);
        GateRelease release{decoder};
        QObject view;
        if (screenThreadBusy) {
            cache.requestDecode(
                "/busy", thumb, &view, [](const ImageDecodeResult &) {}, DecodeUrgency::Shown);
            QTRY_COMPARE(decoder.callsFor("/busy"), 1);
        }
        cache.prefetch({"/a"}, size, DecodeUrgency::Upcoming);
        QTRY_COMPARE(decoder.callsFor("/a"), 1); // begun on a lowered thread, and held there
        int deliveries = 0;
        std::optional<ImageDecodeResult> delivered;
        cache.requestDecode(
            "/a", size, &view,
            [&](const ImageDecodeResult &result) {
                ++deliveries;
                delivered = result;
            },
            DecodeUrgency::Shown);
        if (readsAtTheInterface > 0) {
            // Delivered while the lowered read is still held.
            QTRY_VERIFY_WITH_TIMEOUT(delivered.has_value(), 2000);
            QVERIFY(!delivered->image.isNull());
        }
        decoder.release("/a");
        QTRY_VERIFY_WITH_TIMEOUT(delivered.has_value(), 2000);
        decoder.releaseAll();
        cache.waitForDecodes();
        QCoreApplication::processEvents();
        QCOMPARE(deliveries, 1);
        QVERIFY(!delivered->image.isNull());
        QCOMPARE(atInterface.load(), readsAtTheInterface);
        QCOMPARE(decoder.callsFor("/a"), loweredReads);
        QCOMPARE(cache.inFlightCount(), 0);
        QVERIFY(!cache.cachedImage("/a", size).isNull());
    }

    // Keys pressed faster than photos decode, from the main thread, while both
    // pools decode on their threads: each view gets the image of the photo and
    // size it asked for, once, unless it withdrew; nothing stays in flight; and
    // every image for the screen was read at the interface's priority. Where the read-ahead
    // reads the screen's own size, the screen overtakes its lowered reads, and a view may be
    // served by either read.
    void steppingStressesBothPools_data()
    {
        QTest::addColumn<QSize>("readAheadSize");
        QTest::newRow("base images read ahead") << QSize(900, 700);
        QTest::newRow("the screen's own size read ahead") << thumb;
    }

    void steppingStressesBothPools()
    {
        QFETCH(QSize, readAheadSize);
        const int interface = nicenessOf(getpid());
        std::atomic<int> shownLowered{0};
        std::atomic<int> decodes{0};
        ImageCacheOptions o = options(3);
        o.screenThreads = 2;
        o.decode = [&](const QString &path, QSize size) {
            ++decodes;
            // Only the screen asks at `thumb` (and the read-ahead, in one row); the sharp copies at
            // a larger size.
            if (size == thumb && nicenessOf(syscall(SYS_gettid)) != interface)
                ++shownLowered;
            QImage image = imageOf(size);
            image.setText(QStringLiteral("path"), path);
            return image;
        };
        ImageCache cache(o);
        QObject view;
        QHash<QString, int> answered;
        QSet<QString> withdrawn;
        int wrongImages = 0;
        const auto ask = [&](const QString &path, QSize size, DecodeUrgency urgency) {
            cache.requestDecode(
                path, size, &view,
                [&, path](const ImageDecodeResult &result) {
                    ++answered[path];
                    if (result.image.text(QStringLiteral("path")) != path)
                        ++wrongImages;
                },
                urgency);
        };
        for (int key = 0; key < 400; ++key) {
            const QString shown = QStringLiteral("/shown%1").arg(key);
            const QString sharp = QStringLiteral("/sharp%1").arg(key);
            ask(shown, thumb, DecodeUrgency::Shown);
            ask(sharp, QSize(1800, 1400), DecodeUrgency::Refinement);
            QStringList ahead;
            for (int next = key + 1; next <= key + 4; ++next)
                ahead << QStringLiteral("/shown%1").arg(next);
            cache.replaceReadAhead(ahead, readAheadSize, DecodeUrgency::Upcoming);
            if (key % 3 == 0) {
                cache.withdraw(sharp, QSize(1800, 1400), &view);
                withdrawn.insert(sharp);
            }
            // Now and then the event loop runs between keys, as it does between key presses.
            if (key % 2 == 0)
                QCoreApplication::processEvents();
        }
        cache.waitForDecodes();
        QCoreApplication::processEvents();

        QCOMPARE(cache.inFlightCount(), 0);
        QCOMPARE(wrongImages, 0);
        if (readAheadSize != thumb)
            QCOMPARE(shownLowered.load(), 0);
        QVERIFY(decodes.load() > 0);
        for (int key = 0; key < 400; ++key) {
            const QString shown = QStringLiteral("/shown%1").arg(key);
            const QString sharp = QStringLiteral("/sharp%1").arg(key);
            QCOMPARE(answered.value(shown), 1);
            QCOMPARE(answered.value(sharp), withdrawn.contains(sharp) ? 0 : 1);
        }
    }

    // Every decode but the screen's small images runs below the interface's
    // priority: on a busy machine the main thread gets a core before the base
    // images, the read-ahead and the sharper copies, while the first picture of
    // the photo the user looks at is read at the interface's own priority, not
    // starved by every program beside it. The
    // steps are counted from the interface's own priority, so an application
    // started with a lower one still reads the rest below it.
    //
    // Last of all: the rows that lower the interface do it for the rest of the
    // process, as a thread may not raise its priority again.
    void decodesRunBelowTheInterface_data()
    {
        QTest::addColumn<bool>("forAView");
        QTest::addColumn<DecodeUrgency>("urgency");
        QTest::addColumn<int>("interfaceNiceness"); // the least it runs at
        QTest::addColumn<bool>("lowered");
        QTest::addColumn<QSize>("size");
        QTest::newRow("the photo on screen, its first picture")
            << true << DecodeUrgency::Shown << 0 << false << thumb;
        QTest::newRow("the photo on screen, its base image")
            << true << DecodeUrgency::Shown << 0 << true << QSize(900, 700);
        QTest::newRow("a sharper copy for the screen")
            << true << DecodeUrgency::Refinement << 0 << true << thumb;
        QTest::newRow("upcoming photos") << false << DecodeUrgency::Upcoming << 0 << true << thumb;
        QTest::newRow("thumbnails read ahead")
            << false << DecodeUrgency::Background << 0 << true << thumb;
        QTest::newRow("the photo on screen, the application started at nice 7")
            << true << DecodeUrgency::Shown << 7 << false << thumb;
        QTest::newRow("thumbnails read ahead, the application started at nice 7")
            << false << DecodeUrgency::Background << 7 << true << thumb;
    }

    void decodesRunBelowTheInterface()
    {
        QFETCH(bool, forAView);
        QFETCH(DecodeUrgency, urgency);
        QFETCH(int, interfaceNiceness);
        QFETCH(bool, lowered);
        QFETCH(QSize, size);
        if (nicenessOf(getpid()) < interfaceNiceness)
            QCOMPARE(setpriority(PRIO_PROCESS, id_t(getpid()), interfaceNiceness), 0);
        const int interface = nicenessOf(getpid());
        if (interface >= 19)
            QSKIP("the test already runs at the lowest priority there is");
        std::atomic<int> decodedAt{interface};
        ImageCacheOptions o = options(2);
        o.decode = [&decodedAt](const QString &, QSize size) {
            decodedAt = nicenessOf(syscall(SYS_gettid));
            return imageOf(size);
        };
        ImageCache cache(o);
        QObject view;
        if (forAView)
            cache.requestDecode(
                "/a", size, &view, [](const ImageDecodeResult &) {}, urgency);
        else
            cache.prefetch({"/a"}, size, urgency);
        cache.waitForDecodes();
        const QString message = QStringLiteral("decoded at nice %1, the interface runs at %2")
                                    .arg(decodedAt.load())
                                    .arg(interface);
        if (lowered)
            QVERIFY2(decodedAt > interface, qPrintable(message));
        else
            QVERIFY2(decodedAt == interface, qPrintable(message));
        // The interface itself keeps its priority.
        QCOMPARE(nicenessOf(getpid()), interface);
    }
};

QTEST_GUILESS_MAIN(ImageCacheTest)
#include "tst_imagecache.moc"
