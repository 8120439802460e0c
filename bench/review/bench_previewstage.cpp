// The preview stage's figures, with a 24-megapixel JPEG made here:
// - key press through the window's key bridge to the next photo's base image
//   painted, in a real main window over a 10,000-photo session, with the image
//   cache's read-ahead warm and cold (the file changed, so the cache must decode);
// - the reference for the cold case: `djpeg -scale 1/4` of the same file, started
//   the same way as every outside command of the benchmarks;
// - the paint time of one loupe frame at 4x while a drag pans over 3600 x 2800;
// - resident memory after stepping the photo area through 1,000 distinct
//   24-megapixel photos, against the cache's byte budget and the baseline.
// Run with QT_QPA_PLATFORM=offscreen, one repetition set per figure; medians.
#include "imaging/AsyncPhotoImageLoader.h"
#include "imaging/ImageCache.h"
#include "review/LocalPhotoPreview.h"
#include "review/PhotoLoupeViewport.h"
#include "review/ReviewImageSizes.h"
#include "shell/MainWindow.h"
#include "support/BenchSupport.h"
#include "support/PhotoFiles.h"
#include "support/ReviewWindowFixture.h"
#include "workspace/ReviewWorkspaceStore.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QRandomGenerator>
#include <QSlider>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <unistd.h>

namespace {

// Counts paints of the loupe that show the base image of the awaited path.
class PaintWatch : public QObject
{
public:
    PaintWatch(LocalPhotoPreview *preview) : QObject(preview), m_preview(preview)
    {
        preview->loupe()->installEventFilter(this);
    }
    QString awaited;
    bool painted = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint &&
            m_preview->baseLayer()->displayedPath() == std::optional(awaited))
            painted = true;
        return false;
    }

private:
    LocalPhotoPreview *m_preview;
};

// One window per mode, shared by its repetitions, so each repetition times a
// press in a window that has already taken keys, as stepping through a shoot
// does. The first press after the window opens also lays out the filmstrip and
// the sidebar for the first time; it is timed apart and reported as a counter.
struct KeyToBaseSession
{
    ReviewWindow *window = nullptr;
    LocalPhotoPreview *preview = nullptr;
    QStringList paths;
    QPointer<PaintWatch> watch;
    bool forward = true;
    double firstPressMs = -1;
    bool ready = false;
};

double timedPress(KeyToBaseSession &session, bool warm, qint64 stamp, bool *painted)
{
    ImageCache &cache = ImageCache::shared();
    const std::optional<AnalysisGroup> group = session.window->store().currentGroup();
    const qsizetype index = group->photos.indexOf(*session.window->store().currentPhoto());
    const QString target = session.paths.at(index + (session.forward ? 1 : -1));
    if (!warm) {
        // A changed file is never served from the cache: this press decodes.
        QFile file(target);
        file.open(QIODevice::ReadWrite);
        file.setFileTime(QDateTime::currentDateTime().addSecs(stamp + 60),
                         QFileDevice::FileModificationTime);
    }
    session.watch->awaited = target;
    session.watch->painted = false;

    QElapsedTimer timer;
    timer.start();
    session.window->press(session.forward ? Qt::Key_Right : Qt::Key_Left);
    *painted = spinUntil([&] { return session.watch->painted; });
    const double ms = timer.nsecsElapsed() / 1e6;

    session.forward = !session.forward;
    cache.waitForDecodes();
    QApplication::processEvents();
    return ms;
}

KeyToBaseSession &keyToBaseSession(bool warm)
{
    static KeyToBaseSession sessions[2];
    KeyToBaseSession &session = sessions[warm ? 1 : 0];
    if (session.window)
        return session;
    session.window = &ReviewWindow::shared(
        warm ? QStringLiteral("preview warm") : QStringLiteral("preview cold"), 10'000);
    if (!session.window->isReady())
        return session;
    session.preview = session.window->window()->findChild<LocalPhotoPreview *>();
    const std::optional<AnalysisGroup> group = session.window->store().currentGroup();
    if (!session.preview || !group)
        return session;
    for (const AnalysisPhoto &photo : group->photos)
        session.paths << photo.path;
    copiesOf(largeJpeg(), session.paths);
    ImageCache &cache = ImageCache::shared();
    // What the review pane reads ahead around the current photo.
    cache.prefetch(session.paths, QSizeF(ReviewImageSizes::previewBase));
    cache.prefetch(session.paths, QSizeF(ReviewImageSizes::previewSharp));
    cache.waitForDecodes();
    session.watch = new PaintWatch(session.preview);
    bool painted = false;
    session.firstPressMs = timedPress(session, warm, 0, &painted);
    session.ready = painted;
    return session;
}

void keyToBasePainted(benchmark::State &state, bool warm)
{
    KeyToBaseSession &session = keyToBaseSession(warm);
    if (!session.ready) {
        state.SkipWithError("the session did not open or its first photo was not painted");
        return;
    }
    static qint64 stamp = 0;
    int missed = 0;
    for (auto _ : state) {
        bool painted = false;
        state.SetIterationTime(timedPress(session, warm, ++stamp, &painted) / 1e3);
        missed += painted ? 0 : 1;
    }
    state.counters["first_press_ms"] = session.firstPressMs;
    if (missed)
        state.SkipWithError("the next photo's base image was not painted");
}

void BM_NextPhotoKeyToBasePaintedWarm(benchmark::State &state)
{
    keyToBasePainted(state, true);
}

void BM_NextPhotoKeyToBasePaintedCold(benchmark::State &state)
{
    keyToBasePainted(state, false);
}

void BM_DjpegQuarterScaleReference(benchmark::State &state)
{
    const QString command =
        QStringLiteral("/usr/bin/djpeg -scale 1/4 '%1' > /dev/null").arg(largeJpeg());
    static bool printed = false;
    if (!printed) {
        std::fprintf(stderr, "reference command: %s\n", qPrintable(command));
        printed = true;
    }
    if (!QFile::exists(QStringLiteral("/usr/bin/djpeg"))) {
        state.SkipWithError("djpeg is not installed (libjpeg-turbo-progs)");
        return;
    }
    for (auto _ : state)
        state.SetIterationTime(timeCommandMs(command) / 1e3);
}

void BM_LoupeFrameAt4xWhilePanning(benchmark::State &state)
{
    ImageCache cache;
    LocalPhotoPreview preview(&cache);
    preview.resize(1136, 756);
    preview.show();
    AnalysisPhoto photo;
    photo.path = largeJpeg();
    photo.filename = QStringLiteral("large.jpg");
    preview.setLoupeEnabled(true);
    preview.setPhoto(photo);
    cache.waitForDecodes();
    PhotoLoupeViewport *loupe = preview.loupe();
    loupe->setAnimationDurations(0, 0);
    loupe->findChild<QSlider *>()->setValue(16);
    QApplication::processEvents();
    if (preview.sharpLayer()->image().width() != 3600) {
        state.SkipWithError("the sharp image did not load at 3600 x 2800");
        return;
    }
    const QPointF centre(loupe->width() / 2.0, loupe->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, centre, loupe->mapToGlobal(centre), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(loupe, &press);
    int step = 0;
    for (auto _ : state) {
        // A finger moving in a circle of 300 points around the press.
        const double angle = (step++ % 60) * 6.0 * M_PI / 180.0;
        const QPointF at = centre + QPointF(std::cos(angle), std::sin(angle)) * 300;
        QMouseEvent move(QEvent::MouseMove, at, loupe->mapToGlobal(at), Qt::LeftButton,
                         Qt::LeftButton, Qt::NoModifier);
        QElapsedTimer timer;
        timer.start();
        QApplication::sendEvent(loupe, &move);
        loupe->repaint();
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
}

qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

void BM_ResidentMemoryAfter1000Photos(benchmark::State &state)
{
    const int photoCount = int(state.range(0));
    QTemporaryDir folder;
    QStringList paths;
    for (int i = 0; i < photoCount; ++i)
        paths << folder.filePath(QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
    copiesOf(largeJpeg(), paths);
    ImageCache &cache = ImageCache::shared();
    LocalPhotoPreview preview;
    preview.resize(1136, 756);
    preview.show();
    QApplication::processEvents();
    const qint64 baseline = residentBytes();
    for (auto _ : state) {
        for (const QString &path : paths) {
            AnalysisPhoto photo;
            photo.path = path;
            photo.filename = path.section(u'/', -1);
            preview.setPhoto(photo);
            // Both layers of each photo, as when the user pauses on it.
            spinUntil([&] {
                return preview.baseLayer()->displayedPath() == std::optional(path) &&
                       preview.sharpLayer()->displayedPath() == std::optional(path);
            });
        }
        cache.waitForDecodes();
    }
    const qint64 after = residentBytes();
    constexpr double mebibyte = 1024.0 * 1024.0;
    state.counters["baseline_MiB"] = baseline / mebibyte;
    state.counters["resident_MiB"] = after / mebibyte;
    state.counters["cache_MiB"] = cache.byteCount() / mebibyte;
    state.counters["budget_MiB"] = double(ImageCacheOptions().maxBytes) / mebibyte;
    state.counters["over_budget_MiB"] =
        (after - baseline - ImageCacheOptions().maxBytes) / mebibyte;
}

void oneTiming(benchmark::internal::Benchmark *benchmark)
{
    benchmark->UseManualTime()->Iterations(1)->Repetitions(15)->ReportAggregatesOnly(true)->Unit(
        benchmark::kMillisecond);
}
BENCHMARK(BM_NextPhotoKeyToBasePaintedWarm)->Apply(oneTiming);
BENCHMARK(BM_NextPhotoKeyToBasePaintedCold)->Apply(oneTiming);
BENCHMARK(BM_DjpegQuarterScaleReference)->Apply(oneTiming);
BENCHMARK(BM_LoupeFrameAt4xWhilePanning)
    ->UseManualTime()
    ->Iterations(120)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResidentMemoryAfter1000Photos)->Arg(1000)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    return runWindowBenchmarks(argc, argv);
}
