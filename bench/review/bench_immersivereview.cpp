// The immersive review's figures, in a real main window over a 10,000-photo
// session whose current group holds copies of a 24-megapixel JPEG:
// - key press through the window's key bridge to the next photo painted in the
//   immersive review, the window 2560 x 1440, the photos read ahead at the
//   review's size (what the review pane does around the current photo);
// - entering the review to the first frame of the photo painted full screen:
//   the 50 ms wait before asking for full screen, the window manager's answer
//   and the frame. Run it under a window manager that grants full screen
//   (QT_QPA_PLATFORM=xcb under Xvfb with openbox); under the offscreen platform
//   full screen is granted at once.
// Medians of one repetition set per figure.
#include "imaging/AsyncPhotoImageLoader.h"
#include "imaging/ImageCache.h"
#include "review/ImmersiveReviewView.h"
#include "review/PhotoLoupeViewport.h"
#include "review/ReviewImageSizes.h"
#include "shell/MainWindow.h"
#include "shell/MainWindowController.h"
#include "support/PhotoFiles.h"
#include "support/ReviewWindowFixture.h"
#include "workspace/ReviewWorkspaceStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>

#include <benchmark/benchmark.h>

namespace {

// Notes a paint of the immersive photo that shows the awaited file, optionally
// only while the window covers its whole screen.
class ImmersivePaintWatch : public QObject
{
public:
    explicit ImmersivePaintWatch(MainWindow *window) : m_window(window)
    {
        QApplication::instance()->installEventFilter(this);
    }
    QString awaited;
    bool fullScreenOnly = false;
    bool painted = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || painted)
            return false;
        ImmersiveReviewView *view = m_window->immersiveReview();
        if (!view || watched != view->photoPreview()->loupe())
            return false;
        if (view->photoPreview()->imageLayer()->displayedPath() != std::optional(awaited))
            return false;
        if (fullScreenOnly &&
            (!m_window->isFullScreen() || view->size() != m_window->screen()->geometry().size()))
            return false;
        painted = true;
        return false;
    }

private:
    MainWindow *m_window;
};

// The current group's photos as copies of the large JPEG, read ahead at the
// immersive review's size.
QStringList warmGroup(const ReviewWindow &window)
{
    QStringList paths;
    if (const std::optional<AnalysisGroup> group = window.store().currentGroup()) {
        for (const AnalysisPhoto &photo : group->photos)
            paths << photo.path;
    }
    copiesOf(largeJpeg(), paths);
    ImageCache::shared().prefetch(paths, QSizeF(ReviewImageSizes::previewSharp));
    ImageCache::shared().waitForDecodes();
    return paths;
}

void BM_ImmersiveNextPhotoKeyToPainted(benchmark::State &state)
{
    ReviewWindow window;
    if (!window.isReady()) {
        state.SkipWithError("the session did not open");
        return;
    }
    window.window()->resize(2560, 1440);
    const QStringList paths = warmGroup(window);
    window.window()->controller()->enterImmersiveMode();
    ImmersivePaintWatch watch(window.window());
    bool forward = true;
    int missed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::optional<QString> current = window.store().selectedPhotoID();
        const qsizetype index = current ? paths.indexOf(*current) : -1;
        if (index < 0) {
            state.SkipWithError("the current photo is not in its group");
            return;
        }
        watch.awaited = paths.at(index + (forward ? 1 : -1));
        watch.painted = false;
        state.ResumeTiming();

        QElapsedTimer timer;
        timer.start();
        window.press(forward ? Qt::Key_Right : Qt::Key_Left);
        missed += spinUntil([&] { return watch.painted; }) ? 0 : 1;
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);

        state.PauseTiming();
        forward = !forward;
        QApplication::processEvents();
        state.ResumeTiming();
    }
    if (missed)
        state.SkipWithError("the next photo was not painted");
}
BENCHMARK(BM_ImmersiveNextPhotoKeyToPainted)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_ImmersiveEnterToFirstFullScreenFrame(benchmark::State &state)
{
    ReviewWindow window;
    if (!window.isReady()) {
        state.SkipWithError("the session did not open");
        return;
    }
    MainWindow *main = window.window();
    warmGroup(window);
    ImmersivePaintWatch watch(main);
    watch.fullScreenOnly = true;
    int missed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        watch.awaited = window.store().currentPhoto()->path;
        watch.painted = false;
        state.ResumeTiming();

        QElapsedTimer timer;
        timer.start();
        main->controller()->enterImmersiveMode();
        missed += spinUntil([&] { return watch.painted; }, 5'000) ? 0 : 1;
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);

        state.PauseTiming();
        main->controller()->exitImmersiveMode();
        spinUntil([&] { return !main->immersiveReview() && !main->isFullScreen(); }, 5'000);
        // Let the window manager settle the normal window before the next enter.
        spinUntil([] { return false; }, 300);
        state.ResumeTiming();
    }
    if (missed)
        state.SkipWithError("no full-screen frame of the photo");
}
BENCHMARK(BM_ImmersiveEnterToFirstFullScreenFrame)
    ->Repetitions(9)
    ->Iterations(1)
    ->ReportAggregatesOnly(true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return runWindowBenchmarks(argc, argv);
}
