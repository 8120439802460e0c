#include "ImagingFixtures.h"

#include "imaging/ExposureWarningProvider.h"
#include "imaging/ImageCache.h"
#include "imaging/PhotoHistogramProvider.h"
#include "imaging/PhotoMetadataRepository.h"

#include <QThreadPool>
#include <QtTest>

#include <QSemaphore>

#include <atomic>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

PhotoAssetFingerprint key(int n, std::optional<double> modifiedAt = 1.0)
{
    return PhotoAssetFingerprint{QStringLiteral("/p/%1.jpg").arg(n),
                                 QStringLiteral("/p/%1.jpg").arg(n), 100, modifiedAt};
}

PhotoHistogram histogramWith(quint32 red0)
{
    PhotoHistogram histogram;
    histogram.red[0] = red0;
    histogram.sampleCount = red0;
    return histogram;
}

// A histogram reader that counts its calls and fails for chosen paths.
struct FakeHistogramReader
{
    QHash<QString, int> calls;
    QSet<QString> failing;
    PhotoHistogramRepository::Reader reader()
    {
        return [this](const PhotoAssetFingerprint &fingerprint) -> std::optional<PhotoHistogram> {
            ++calls[fingerprint.path];
            if (failing.contains(fingerprint.path))
                return std::nullopt;
            return histogramWith(quint32(fingerprint.path.size()));
        };
    }
};

using Results = QList<std::optional<PhotoHistogram>>;

} // namespace

class InspectionRepositoryTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A second caller joins the read in flight; both get its one result, and it is stored once.
    void concurrentRequestsShareOneRead()
    {
        ManualExecutor pool;
        FakeHistogramReader fake;
        PhotoHistogramRepository repository(128, fake.reader(), pool.executor());
        QObject receiver;
        Results first, second;
        repository.histogram(key(1), &receiver, [&](auto result) { first.append(result); });
        repository.histogram(key(1), &receiver, [&](auto result) { second.append(result); });
        QCOMPARE(pool.queued.size(), size_t(1));
        QVERIFY(repository.isInFlight(key(1)));
        QVERIFY(!repository.isCached(key(1)));
        pool.runAll();
        QCOMPARE(first.size(), 1);
        QCOMPARE(second, first);
        QVERIFY(first.front().has_value());
        QCOMPARE(repository.order(), QList<PhotoAssetFingerprint>{key(1)});
        // Later callers are answered from the cache without another read.
        Results third;
        repository.histogram(key(1), &receiver, [&](auto result) { third.append(result); });
        QCOMPARE(third, first);
        QCOMPARE(fake.calls.value(key(1).path), 1);
    }

    // A file that gave nothing is answered with nothing, without reading again, until evicted.
    void failuresAreRememberedUntilEvicted()
    {
        ManualExecutor pool;
        FakeHistogramReader fake;
        fake.failing.insert(key(0).path);
        PhotoHistogramRepository repository(3, fake.reader(), pool.executor());
        QObject receiver;
        Results results;
        const auto collect = [&](auto result) {
            results.append(result);
        };
        repository.histogram(key(0), &receiver, collect);
        pool.runAll();
        repository.histogram(key(0), &receiver, collect);
        QCOMPARE(results, (Results{std::nullopt, std::nullopt}));
        QCOMPARE(fake.calls.value(key(0).path), 1);
        for (int n = 1; n <= 3; ++n) {
            repository.histogram(key(n), &receiver, collect);
            pool.runAll();
        }
        QVERIFY(!repository.isCached(key(0)));
        repository.histogram(key(0), &receiver, collect);
        pool.runAll();
        QCOMPARE(fake.calls.value(key(0).path), 2);
    }

    // The least recently used key goes first; a hit makes a key recent again.
    void evictsLeastRecentlyUsed()
    {
        ManualExecutor pool;
        FakeHistogramReader fake;
        PhotoHistogramRepository repository(3, fake.reader(), pool.executor());
        QObject receiver;
        const auto ignore = [](auto) {
        };
        for (int n = 1; n <= 3; ++n) {
            repository.histogram(key(n), &receiver, ignore);
            pool.runAll();
        }
        repository.histogram(key(1), &receiver, ignore);
        repository.histogram(key(4), &receiver, ignore);
        pool.runAll();
        QCOMPARE(repository.order(), (QList<PhotoAssetFingerprint>{key(3), key(1), key(4)}));
        QVERIFY(!repository.isCached(key(2)));
        // Records that differ only in their modification time are two keys and two reads.
        repository.histogram(key(4, 2.0), &receiver, ignore);
        pool.runAll();
        QCOMPARE(fake.calls.value(key(4).path), 2);
    }

    // The read goes on when its caller is gone: the result fills the cache, no one is called.
    void readOutlivesItsCaller()
    {
        ManualExecutor pool;
        FakeHistogramReader fake;
        PhotoHistogramRepository repository(128, fake.reader(), pool.executor());
        int calls = 0;
        {
            QObject receiver;
            repository.histogram(key(1), &receiver, [&](auto) { ++calls; });
        }
        pool.runAll();
        QCOMPARE(calls, 0);
        QVERIFY(repository.isCached(key(1)));
    }

    // A caller that withdraws: its answer never comes; the read is dropped when
    // nobody else waits for it and it has not begun, else it runs and fills the cache.
    void withdrawnReadIsDroppedUnlessItBegan_data()
    {
        QTest::addColumn<bool>("otherCaller");
        QTest::addColumn<bool>("begun");
        QTest::addColumn<bool>("read");
        QTest::newRow("alone, not begun") << false << false << false;
        QTest::newRow("joined by another caller") << true << false << true;
        QTest::newRow("already begun") << false << true << true;
    }
    void withdrawnReadIsDroppedUnlessItBegan()
    {
        QFETCH(bool, otherCaller);
        QFETCH(bool, begun);
        QFETCH(bool, read);
        ManualExecutor pool;
        QObject receiver, other;
        std::function<void()> withdrawWhileReading;
        FakeHistogramReader fake;
        PhotoHistogramRepository repository(
            128,
            [&](const PhotoAssetFingerprint &fingerprint) {
                if (withdrawWhileReading)
                    withdrawWhileReading();
                return fake.reader()(fingerprint);
            },
            pool.executor());
        Results mine, theirs;
        repository.histogram(key(1), &receiver, [&](auto result) { mine.append(result); });
        if (otherCaller)
            repository.histogram(key(1), &other, [&](auto result) { theirs.append(result); });
        if (begun)
            withdrawWhileReading = [&] {
                repository.withdraw(key(1), &receiver);
            };
        else
            repository.withdraw(key(1), &receiver);
        pool.runAll();
        QVERIFY(mine.isEmpty());
        QCOMPARE(fake.calls.value(key(1).path), read ? 1 : 0);
        QCOMPARE(repository.isCached(key(1)), read);
        QCOMPARE(theirs.size(), otherCaller ? 1 : 0);
        QVERIFY(!repository.isInFlight(key(1)));

        // Asked for again: answered from the cache, or read afresh.
        withdrawWhileReading = {};
        repository.histogram(key(1), &receiver, [&](auto result) { mine.append(result); });
        pool.runAll();
        QCOMPARE(mine.size(), 1);
        QCOMPARE(fake.calls.value(key(1).path), 1);
    }

    // The shared pool starts the work given last first: the reads of the photo
    // on screen go ahead of those still queued for photos stepped past.
    void newestWorkStartsFirst()
    {
        QThreadPool pool;
        pool.setMaxThreadCount(1);
        const InspectionExecutor executor = newestFirstExecutor(&pool);
        QSemaphore busy, started;
        QMutex mutex;
        QList<int> order;
        executor([&] {
            started.release();
            busy.acquire();
        });
        started.acquire();
        for (int i = 1; i <= 4; ++i) {
            executor([&, i] {
                QMutexLocker lock(&mutex);
                order.append(i);
            });
        }
        busy.release();
        pool.waitForDone();
        QCOMPARE(order, (QList<int>{4, 3, 2, 1}));
    }

    // The pool's reads run below the priority of the interface and of the image
    // cache's decoding threads: they fill the panel beside the photo, which can
    // wait while the main thread and the photo's own images take the cores.
    void readsRunBelowTheInterfaceAndTheDecodes()
    {
        const int interface = getpriority(PRIO_PROCESS, id_t(getpid()));
        if (interface >= 19)
            QSKIP("the test already runs at the lowest priority there is");
        std::atomic<int> readAt{interface};
        std::atomic<int> decodedAt{interface};
        QThreadPool pool;
        newestFirstExecutor (&pool)(
            [&] { readAt = getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid))); });
        pool.waitForDone();
        ImageCacheOptions options;
        options.decodeThreads = 1;
        options.decode = [&decodedAt](const QString &, QSize size) {
            decodedAt = getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)));
            QImage image(size, QImage::Format_RGB32);
            image.fill(Qt::gray);
            return image;
        };
        ImageCache cache(options);
        cache.prefetch({QStringLiteral("/p/1.jpg")}, QSizeF(8, 8));
        cache.waitForDecodes();
        QVERIFY2(readAt > decodedAt || readAt == 19,
                 qPrintable(QStringLiteral("read at nice %1, decoded at %2, interface at %3")
                                .arg(readAt.load())
                                .arg(decodedAt.load())
                                .arg(interface)));
        QVERIFY(readAt > interface);
    }

    // A reader that throws counts as a file that gave nothing; the exception stays in the worker.
    void throwingReaderCountsAsFailure()
    {
        ManualExecutor pool;
        PhotoHistogramRepository repository(
            128,
            [](const PhotoAssetFingerprint &) -> std::optional<PhotoHistogram> {
                throw std::runtime_error("damaged");
            },
            pool.executor());
        QObject receiver;
        Results results;
        repository.histogram(key(1), &receiver, [&](auto result) { results.append(result); });
        pool.runAll();
        QCOMPARE(results, Results{std::nullopt});
    }

    // Masks: the mode off is answered at once and never cached; each mode is its own entry.
    void exposureMasksByMode()
    {
        ManualExecutor pool;
        QList<ExposureWarningMode> rendered;
        ExposureWarningRepository repository(
            32,
            [&](const ExposureWarningRequest &request) {
                rendered.append(request.mode);
                return std::optional(ExposureWarningMask{QImage(), 1});
            },
            pool.executor());
        QObject receiver;
        QList<std::optional<ExposureWarningMask>> results;
        const auto collect = [&](auto result) {
            results.append(result);
        };
        repository.mask({key(1), ExposureWarningMode::off}, &receiver, collect);
        QCOMPARE(results, (QList<std::optional<ExposureWarningMask>>{std::nullopt}));
        QVERIFY(pool.queued.empty());
        QVERIFY(repository.order().isEmpty());
        for (auto mode : {ExposureWarningMode::highlights, ExposureWarningMode::shadows,
                          ExposureWarningMode::highlights}) {
            repository.mask({key(1), mode}, &receiver, collect);
            pool.runAll();
        }
        QCOMPARE(rendered, (QList<ExposureWarningMode>{ExposureWarningMode::highlights,
                                                       ExposureWarningMode::shadows}));
        QCOMPARE(results.size(), 4);
    }

    // Metadata is always a value, so a reader that fails still gives the file's format.
    void metadataIsAlwaysAValue()
    {
        ManualExecutor pool;
        PhotoMetadataRepository repository(
            256, [](const PhotoAssetFingerprint &) { return std::optional<PhotoMetadata>(); },
            pool.executor());
        QObject receiver;
        QList<PhotoMetadata> results;
        repository.metadata(PhotoAssetFingerprint{"/p/render.jpg", "/p/IMG.CR3", {}, {}}, &receiver,
                            [&](const PhotoMetadata &result) { results.append(result); });
        pool.runAll();
        QCOMPARE(results.size(), 1);
        QCOMPARE(results.front().formatName, u"CR3"_qs);
    }

    // The load states keep a result only for what is on screen.
    void loadStatesDropStaleResults()
    {
        PhotoHistogramLoadState state;
        state.selectionDidChange(key(1));
        QVERIFY(state.isLoading);
        state.selectionDidChange(key(2));
        state.histogramDidLoad(histogramWith(1), key(1));
        QVERIFY(!state.histogram);
        QVERIFY(state.isLoading);
        state.histogramDidLoad(std::nullopt, key(2));
        QVERIFY(state.isUnavailable);
        QVERIFY(!state.isLoading);
        // Selecting the same file again keeps what is shown.
        state.selectionDidChange(key(2));
        QVERIFY(state.isUnavailable);
        state.selectionDidChange(std::nullopt);
        QCOMPARE(state, PhotoHistogramLoadState());

        PhotoInspectorLoadState inspector;
        inspector.selectionDidChange(key(1));
        inspector.selectionDidChange(key(2));
        PhotoMetadata metadata;
        metadata.formatName = QStringLiteral("JPEG");
        inspector.metadataDidLoad(metadata, key(1));
        QVERIFY(!inspector.metadata);
        inspector.metadataDidLoad(metadata, key(2));
        QCOMPARE(inspector.metadata, std::optional(metadata));

        ExposureWarningLoadState warning;
        const ExposureWarningRequest highlights{key(1), ExposureWarningMode::highlights};
        const ExposureWarningRequest shadows{key(1), ExposureWarningMode::shadows};
        warning.requestDidChange(highlights);
        warning.maskDidLoad(ExposureWarningMask{QImage(), 1}, highlights);
        QVERIFY(warning.mask);
        warning.requestDidChange(shadows);
        QVERIFY(!warning.mask);
        warning.maskDidLoad(ExposureWarningMask{QImage(), 1}, highlights);
        QVERIFY(!warning.mask);
    }

    void fingerprintFollowsRenderSource()
    {
        AnalysisPhoto photo;
        photo.path = QStringLiteral("/p/a.cr3");
        photo.fileSize = 5;
        photo.modifiedAt = 7.5;
        QCOMPARE(PhotoAssetFingerprint::of(photo),
                 std::optional(PhotoAssetFingerprint{"/p/a.cr3", "/p/a.cr3", 5, 7.5}));
        photo.renderSource = PhotoRenderSource::derivative(QStringLiteral("/c/a.jpg"));
        QCOMPARE(PhotoAssetFingerprint::of(photo),
                 std::optional(PhotoAssetFingerprint{"/c/a.jpg", "/p/a.cr3", 5, 7.5}));
        photo.renderSource = PhotoRenderSource::unavailable();
        QVERIFY(!PhotoAssetFingerprint::of(photo));
        QVERIFY(!PhotoAssetFingerprint::of(std::nullopt));
        QCOMPARE(qHash(PhotoAssetFingerprint{"/a", "/a", 1, 0.0}),
                 qHash(PhotoAssetFingerprint{"/a", "/a", 1, -0.0}));
    }
};

QTEST_GUILESS_MAIN(InspectionRepositoryTest)
#include "tst_inspectionrepository.moc"
