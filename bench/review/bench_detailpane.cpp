// The detail pane's figures:
// - the filmstrip with 10,000 photos in one group: moving the selection by one
//   and re-centring it (model update, scroll and one repaint), and the bytes its
//   thumbnails hold afterwards;
// - the read-ahead's cost on the main thread per move in that group (identity,
//   window, neighbours and the three requests): /0 with a prefetch that does
//   nothing, /1 with a real image cache over real files (its file checks and
//   queueing included, the decodes themselves on the pool);
// - culling at speed: the Right arrow pressed every 100 ms for 60 photos through
//   the real window over 24-megapixel JPEGs, the share of photos whose base
//   image was painted before the next press, and key to base painted.
// Run with QT_QPA_PLATFORM=offscreen; medians.
#include "imaging/AsyncPhotoImageLoader.h"
#include "imaging/ImageCache.h"
#include "review/FilmstripLayout.h"
#include "review/FilmstripModel.h"
#include "review/FilmstripView.h"
#include "review/LocalPhotoPreview.h"
#include "review/ReviewReadAhead.h"
#include "shell/MainWindow.h"
#include "support/BenchSupport.h"
#include "support/ReviewWindowFixture.h"
#include "workspace/ReviewWorkspaceStore.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <unistd.h>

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

// Copies that differ only by name: a different cache key each, one file's work each.
void linkCopies(const QString &source, const QStringList &targets)
{
    for (const QString &target : targets) {
        QFile::remove(target);
        if (::link(source.toLocal8Bit().constData(), target.toLocal8Bit().constData()) != 0)
            QFile::copy(source, target);
    }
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
    linkCopies(source, pathsOf(values.photos));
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
    }
    cache.waitForDecodes();
    QApplication::processEvents();
    state.counters["loaders"] = model.loaderCount();
    // Every thumbnail the strip asked for lives in its cache and nowhere else.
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
            linkCopies(source, pathsOf(group.photos));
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

void BM_CullingAtSpeed(benchmark::State &state)
{
    QTemporaryDir folder;
    const QString large = folder.filePath(QStringLiteral("large.jpg"));
    if (!photoLikeImage(QSize(6000, 4000)).save(large, "JPEG", 92)) {
        state.SkipWithError("could not write the 24-megapixel JPEG");
        return;
    }
    for (auto _ : state) {
        ReviewWindow window;
        if (!window.isReady()) {
            state.SkipWithError("the session did not open");
            return;
        }
        // The next 60 photos in review order, from the current one on.
        QStringList order;
        const QList<AnalysisGroup> &groups = window.store().sidebarGroups();
        const QString current = window.store().currentPhoto()->path;
        bool started = false;
        for (const AnalysisGroup &group : groups) {
            for (const AnalysisPhoto &photo : group.photos) {
                started = started || photo.path == current;
                if (started && order.size() < 61)
                    order << photo.path;
            }
        }
        linkCopies(large, order);
        auto *preview = window.window()->findChild<LocalPhotoPreview *>();
        if (!preview) {
            state.SkipWithError("no preview");
            return;
        }
        std::vector<double> latencies;
        int paintedInTime = 0;
        QElapsedTimer clock;
        clock.start();
        for (int i = 1; i <= 60; ++i) {
            const qint64 pressedAt = clock.nsecsElapsed();
            window.press(Qt::Key_Right);
            const QString target = order.at(i);
            std::optional<qint64> paintedAt;
            // Until the next press is due, 100 ms after this one.
            const qint64 due = pressedAt + 100'000'000;
            while (clock.nsecsElapsed() < due) {
                if (!paintedAt && preview->baseLayer()->displayedPath() == std::optional(target)) {
                    preview->repaint();
                    paintedAt = clock.nsecsElapsed();
                }
                QApplication::processEvents(QEventLoop::AllEvents, 2);
            }
            if (paintedAt) {
                ++paintedInTime;
                latencies.push_back((*paintedAt - pressedAt) / 1e6);
            } else {
                latencies.push_back(100);
            }
        }
        std::sort(latencies.begin(), latencies.end());
        state.counters["painted_in_time_pct"] = paintedInTime * 100.0 / 60;
        state.counters["median_ms"] = latencies.at(latencies.size() / 2);
        state.counters["p95_ms"] = latencies.at(size_t(latencies.size() * 0.95));
        ImageCache::shared().waitForDecodes();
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
BENCHMARK(BM_CullingAtSpeed)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    return runWindowBenchmarks(argc, argv);
}
