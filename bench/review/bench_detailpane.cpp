// The detail pane's figures:
// - the filmstrip with 10,000 photos in one group: moving the selection by one
//   and re-centring it (model update, scroll and one repaint), and the bytes its
//   thumbnails hold afterwards (its own rows, and all it loaded in the cache);
// - the read-ahead's cost on the main thread per move in that group (identity,
//   window, neighbours and the three requests): /0 with a prefetch that does
//   nothing, /1 with a real image cache over real files (its file checks and
//   queueing included, the decodes themselves on the pool);
// - culling at speed: the Right arrow pressed every 100 ms for 60 photos through
//   the real window over 24-megapixel JPEGs, the share of photos whose base
//   image the loupe painted before the next press, and the median and 95th
//   percentile from press to that paint (a photo not painted in time counts as
//   the whole interval); /1 with the pane's read-ahead, /0 without it. Every
//   photo is a file of its own, made from real photographs (the camera JPEG of
//   the test data and the photos of Debian's libdlib19.1 examples), each with
//   its own crop, grain and quality, and dropped from the page cache before
//   each run, so no decode finds another's bytes in memory. reads_per_photo
//   counts the file reads (all views and the inspector) per photo stepped to.
// Run with QT_QPA_PLATFORM=offscreen; medians. To measure under load, run a
// build beside it, e.g. `nice -n 10 ninja -C <another build folder> -j4`, and
// note `uptime`.
#include "imaging/AsyncPhotoImageLoader.h"
#include "imaging/ImageCache.h"
#include "imaging/SharedPhotoDecoder.h"
#include "review/DetailView.h"
#include "review/FilmstripLayout.h"
#include "review/FilmstripModel.h"
#include "review/FilmstripView.h"
#include "review/LocalPhotoPreview.h"
#include "review/PhotoLoupeViewport.h"
#include "review/PreviewStage.h"
#include "review/ReviewReadAhead.h"
#include "shell/MainWindow.h"
#include "support/BenchSupport.h"
#include "support/PhotoFiles.h"
#include "support/ReviewWindowFixture.h"
#include "workspace/ReviewWorkspaceStore.h"

#include <QApplication>
#include <QColorSpace>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

namespace {

QList<AnalysisPhoto> burst(int count, const QString &folder = QStringLiteral("/nowhere"))
{
    QList<AnalysisPhoto> photos;
    for (int i = 0; i < count; ++i) {
        AnalysisPhoto photo;
        photo.filename = QStringLiteral("IMG_%1.jpg").arg(i, 5, 10, QLatin1Char('0'));
        photo.path = QDir(folder).filePath(photo.filename);
        photos << photo;
    }
    return photos;
}

QStringList pathsOf(const QList<AnalysisPhoto> &photos)
{
    QStringList paths;
    for (const AnalysisPhoto &photo : photos)
        paths << photo.path;
    return paths;
}

void BM_FilmstripMoveByOneIn10000(benchmark::State &state)
{
    ImageCache cache;
    FilmstripModel model(&cache);
    FilmstripView view(&model);
    view.setCentringDuration(0);
    view.resize(1100, FilmstripLayout::stripHeight);
    // Real 3:2 photos, so the thumbnails the strip keeps are decoded and counted.
    QTemporaryDir folder;
    const QString source = folder.filePath(QStringLiteral("source.jpg"));
    if (!photoLikeImage(QSize(1800, 1200)).save(source, "JPEG", 90)) {
        state.SkipWithError("could not write the photo");
        return;
    }
    FilmstripValues values;
    values.photos = burst(10'000, folder.path());
    copiesOf(source, pathsOf(values.photos));
    values.selectedPhotoID = values.photos.at(0).path;
    model.setValues(values);
    view.show();
    QApplication::processEvents();
    int row = 0;
    for (auto _ : state) {
        row = (row + 1) % 10'000;
        values.selectedPhotoID = values.photos.at(row).path;
        QElapsedTimer timer;
        timer.start();
        model.setValues(values);
        view.viewport()->repaint();
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        // Thumbnails that finished decoding arrive between moves, as in the window.
        QApplication::processEvents();
    }
    cache.waitForDecodes();
    QApplication::processEvents();
    state.counters["loaders"] = model.loaderCount();
    // What the strip itself keeps: one thumbnail per retained row, all of one size.
    const QImage thumbnail = model.index(row).data(Qt::DecorationRole).value<QImage>();
    state.counters["strip_KiB"] = model.loaderCount() * thumbnail.sizeInBytes() / 1024.0;
    // Every thumbnail the strip asked for on its way, kept by the cache until
    // other images push them out.
    state.counters["thumbnail_KiB"] = cache.byteCount() / 1024.0;
}

void BM_ReadAheadPerMoveIn10000(benchmark::State &state)
{
    const bool realCache = state.range(0) == 1;
    QTemporaryDir folder;
    const QString source = folder.filePath(QStringLiteral("source.jpg"));
    if (realCache && !photoLikeImage(QSize(1800, 1200)).save(source, "JPEG", 90)) {
        state.SkipWithError("could not write the photo");
        return;
    }
    // The current group sits between two neighbours on each side, all of 10,000 photos.
    QList<AnalysisGroup> groups;
    for (int g = 0; g < 5; ++g) {
        AnalysisGroup group;
        group.id = QStringLiteral("group_%1").arg(g);
        group.photos = burst(10'000, folder.filePath(QString::number(g)));
        if (realCache) {
            QDir().mkpath(folder.filePath(QString::number(g)));
            copiesOf(source, pathsOf(group.photos));
        }
        groups << group;
    }
    const AnalysisGroup &group = groups.at(2);
    ImageCache cache;
    qsizetype requested = 0;
    ReviewReadAhead readAhead([&](const QStringList &paths, QSize size) {
        requested += paths.size();
        if (realCache)
            cache.prefetch(paths, size);
    });
    int row = 5'000;
    for (auto _ : state) {
        row = row + 1 >= 10'000 ? 0 : row + 1;
        QElapsedTimer timer;
        timer.start();
        readAhead.update(group, group.photos.at(row), groups);
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        // Finished decodes are handed back between key presses, as in the window.
        QApplication::processEvents();
    }
    cache.waitForDecodes();
    state.counters["paths_per_move"] = double(requested) / state.iterations();
}

// The real photographs the culling photos are made from.
QStringList sourcePhotographs()
{
    QStringList sources{QStringLiteral(BRINVALE_TESTDATA_DIR "/camera/DSC_3079.jpg")};
    const QDir examples(QStringLiteral("/usr/share/doc/libdlib19.1/examples"));
    for (const QString &name : examples.entryList({QStringLiteral("*.jpg")}, QDir::Files))
        sources << examples.filePath(name);
    const QDir faces(examples.filePath(QStringLiteral("faces")));
    for (const QString &name : faces.entryList({QStringLiteral("*.jpg")}, QDir::Files))
        sources << faces.filePath(name);
    sources.removeIf([](const QString &path) { return QImage(path).isNull(); });
    return sources;
}

// A 6000 x 4000 photo of its own for `index`: a crop of one of the sources
// (position and extent by the index), scaled up, with sensor-like grain so
// that it holds about the detail, and costs about the decode, of a camera's
// 24-megapixel JPEG, saved at a quality of 86 to 95.
bool makeDistinctPhoto(const QStringList &sources, int index, const QString &path)
{
    QRandomGenerator random(quint32(1000 + index));
    const QImage source(sources.at(index % sources.size()));
    const double extent = 0.6 + 0.4 * random.generateDouble();
    QSize crop(int(source.width() * extent), int(source.width() * extent * 2 / 3));
    if (crop.height() > source.height())
        crop = QSize(int(source.height() * extent * 3 / 2), int(source.height() * extent));
    const QPoint at(random.bounded(std::max(1, source.width() - crop.width() + 1)),
                    random.bounded(std::max(1, source.height() - crop.height() + 1)));
    QImage photo = source.copy(QRect(at, crop))
                       .scaled(6000, 4000, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                       .convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(photo.scanLine(y));
        for (int x = 0; x < photo.width(); ++x) {
            const quint32 bits = random.generate();
            const auto grain = [&](int value, int shift) {
                return std::clamp(value + int((bits >> shift) & 31) - 16, 0, 255);
            };
            row[x] =
                qRgb(grain(qRed(row[x]), 0), grain(qGreen(row[x]), 5), grain(qBlue(row[x]), 10));
        }
    }
    // Saved without the source's colour profile, as a camera writes sRGB.
    photo.setColorSpace(QColorSpace());
    return photo.save(path, "JPEG", 86 + index % 10);
}

// One distinct photo file for each target, made once per process (in parallel)
// and linked to the targets. BRINVALE_CULLING_PHOTOS names a folder that keeps
// them from one run to the next.
bool distinctPhotosAt(const QStringList &targets)
{
    static QTemporaryDir temporary;
    static const QDir folder(qEnvironmentVariableIsSet("BRINVALE_CULLING_PHOTOS")
                                 ? qEnvironmentVariable("BRINVALE_CULLING_PHOTOS")
                                 : temporary.path());
    static QStringList made;
    static const QStringList sources = sourcePhotographs();
    if (sources.isEmpty())
        return false;
    QList<int> missing;
    folder.mkpath(QStringLiteral("."));
    for (int i = int(made.size()); i < targets.size(); ++i) {
        made << folder.filePath(QStringLiteral("photo-%1.jpg").arg(i));
        if (!QFile::exists(made.constLast()))
            missing << i;
    }
    const QStringList paths = made;
    std::atomic<bool> allMade{true};
    QThreadPool pool;
    pool.setMaxThreadCount(3);
    QtConcurrent::blockingMap(&pool, missing, [&](int i) {
        if (!makeDistinctPhoto(sources, i, paths.at(i)))
            allMade = false;
    });
    for (int i = 0; i < targets.size(); ++i)
        copiesOf(made.at(i), {targets.at(i)});
    return allMade;
}

// Writes the files out and drops them from the page cache, so that the run
// reads them from disk as a freshly copied card is.
void dropFromPageCache(const QStringList &paths)
{
    for (const QString &path : paths) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
        if (fd < 0)
            continue;
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

// Records when the loupe first paints with the current photo's base image on
// screen after being armed: the paint event is where the frame is drawn, so a
// base layer that holds the image but was never drawn does not count. The photo
// awaited is read at paint time, because a key click runs the event loop before
// it returns and the paint may already happen inside it.
class BasePaintWatch : public QObject
{
public:
    BasePaintWatch(LocalPhotoPreview *preview, const ReviewWorkspaceStore &store,
                   const QElapsedTimer &clock)
        : m_preview(preview), m_store(store), m_clock(clock)
    {
        preview->loupe()->installEventFilter(this);
    }

    void arm() { paintedAt.reset(); }
    std::optional<qint64> paintedAt;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || paintedAt)
            return false;
        const std::optional<AnalysisPhoto> photo = m_store.currentPhoto();
        const AsyncPhotoImageLoader *base = m_preview->baseLayer();
        if (!photo || base->content() != AsyncPhotoImageLoader::Content::Image ||
            base->displayedPath() != photo->renderPath())
            return false;
        // The time is taken once the loupe has drawn its frame.
        watched->event(event);
        paintedAt = m_clock.nsecsElapsed();
        return true;
    }

private:
    LocalPhotoPreview *m_preview;
    const ReviewWorkspaceStore &m_store;
    const QElapsedTimer &m_clock;
};

// The photos of the current group and of the groups after it in review order,
// enough to step `steps` times whichever photo each group opens on.
QStringList photosAhead(const ReviewWorkspaceStore &store, int steps)
{
    QStringList paths;
    const std::optional<AnalysisGroup> current = store.currentGroup();
    bool started = false;
    for (const AnalysisGroup &group : store.reviewGroups()) {
        started = started || (current && group.id == current->id);
        if (!started)
            continue;
        for (const AnalysisPhoto &photo : group.photos)
            paths << photo.path;
        if (paths.size() > 2 * steps)
            break;
    }
    return paths;
}

// /1 with the pane's read-ahead, /0 with the window's pane built without it.
void BM_CullingAtSpeed(benchmark::State &state)
{
    const bool readAhead = state.range(0) == 1;
    constexpr int presses = 60;
    constexpr qint64 interval = 100'000'000; // ns between presses
    for (auto _ : state) {
        // Every photo a JPEG, so every press has a base image to wait for.
        ReviewWindow window(0);
        if (!window.isReady()) {
            state.SkipWithError("the session did not open");
            return;
        }
        window.window()->resize(1440, 900);
        const QStringList photos = photosAhead(window.store(), presses);
        if (!distinctPhotosAt(photos)) {
            state.SkipWithError("could not make the photos");
            return;
        }
        dropFromPageCache(photos);
        // The pane is built anew now that the files exist, so the read-ahead
        // starts from the current photo as it does on a real shoot.
        window.window()->setReadAheadPrefetch(
            readAhead ? ReviewReadAhead::Prefetch()
                      : ReviewReadAhead::Prefetch([](const QStringList &, QSize) {}));
        auto *pane = window.window()->findChild<DetailView *>();
        LocalPhotoPreview *preview =
            pane && pane->previewStage() ? pane->previewStage()->photoPreview() : nullptr;
        if (!preview || !preview->isVisible()) {
            state.SkipWithError("no preview on screen");
            return;
        }
        QElapsedTimer clock;
        clock.start();
        BasePaintWatch watch(preview, window.store(), clock);
        watch.arm();
        preview->loupe()->update();
        if (!spinUntil([&] { return watch.paintedAt.has_value(); })) {
            state.SkipWithError("the first photo was never painted");
            return;
        }
        ImageCache::shared().waitForDecodes();
        QApplication::processEvents();

        const qint64 readsBefore = SharedPhotoDecoder::shared().fileDecodes();
        std::vector<double> latencies;
        std::vector<double> handling; // the key's own work on the main thread
        int paintedInTime = 0;
        QStringList seen;
        const qint64 start = clock.nsecsElapsed();
        for (int i = 0; i < presses; ++i) {
            // On the beat, or at once when the last press overran it.
            const qint64 due = start + i * interval;
            while (clock.nsecsElapsed() < due)
                QApplication::processEvents(QEventLoop::AllEvents, 1);
            watch.arm();
            const qint64 pressedAt = clock.nsecsElapsed();
            window.press(Qt::Key_Right);
            handling.push_back((clock.nsecsElapsed() - pressedAt) / 1e6);
            seen << window.store().currentPhoto()->path;
            // Until the next press; the key click may have painted already.
            while (clock.nsecsElapsed() < due + interval && !watch.paintedAt)
                QApplication::processEvents(QEventLoop::AllEvents, 1);
            if (watch.paintedAt) {
                ++paintedInTime;
                latencies.push_back((*watch.paintedAt - pressedAt) / 1e6);
            } else {
                // Not painted before the next press: at least the whole interval.
                latencies.push_back(interval / 1e6);
            }
        }
        if (seen.removeDuplicates() != 0) {
            state.SkipWithError("a press did not move to a new photo");
            return;
        }
        std::sort(latencies.begin(), latencies.end());
        state.counters["painted_in_time_pct"] = paintedInTime * 100.0 / presses;
        state.counters["median_ms"] = latencies.at(latencies.size() / 2);
        state.counters["p95_ms"] = latencies.at(size_t(latencies.size() * 0.95));
        std::sort(handling.begin(), handling.end());
        state.counters["key_handling_median_ms"] = handling.at(handling.size() / 2);
        ImageCache::shared().waitForDecodes();
        state.counters["reads_per_photo"] =
            double(SharedPhotoDecoder::shared().fileDecodes() - readsBefore) / presses;
    }
}

void manual(benchmark::internal::Benchmark *benchmark)
{
    benchmark->UseManualTime()->Repetitions(5)->ReportAggregatesOnly(true)->Unit(
        benchmark::kMicrosecond);
}
BENCHMARK(BM_FilmstripMoveByOneIn10000)->Apply(manual)->Iterations(200);
BENCHMARK(BM_ReadAheadPerMoveIn10000)->Arg(0)->Apply(manual)->Iterations(2000);
BENCHMARK(BM_ReadAheadPerMoveIn10000)->Arg(1)->Apply(manual)->Iterations(300);
BENCHMARK(BM_CullingAtSpeed)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    return runWindowBenchmarks(argc, argv);
}
