// The inspector while the user steps quickly through 24-megapixel photos with
// the highlight check on: 40 photos, one key every 30 ms, each key handing the
// next photo to the inspector (metadata and histogram) and to the exposure
// overlay (mask), as the window does, on the shared repositories and their
// pool, with the preview decoding the same photos on the shared image cache.
// The figure is the time from the last key until the histogram and the mask of
// the photo on screen have both arrived (goal: 150 ms).
//
// Reference, in the same run: the same reads for one photo alone, asked for
// with nothing queued or running before them (reference_ms); ratio is the
// stepping figure against it, the cost that stepping adds.
// Run: QT_QPA_PLATFORM=offscreen build-rel/bench/bench_inspectionstepping

#include "support/BenchSupport.h"
#include "support/PhotoFiles.h"

#include "imaging/ExposureWarningOverlay.h"
#include "imaging/InspectorPanelModel.h"
#include "review/LocalPhotoPreview.h"

#include <QApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int steps = 40;
constexpr int keyIntervalMs = 30;

const QStringList &photoFiles()
{
    static const QStringList files = [] {
        // Beside the made photo, in its temporary folder.
        const QDir folder = QFileInfo(largeJpeg()).dir();
        QStringList targets;
        for (int i = 0; i <= steps; ++i)
            targets << folder.filePath(QStringLiteral("step-%1.jpg").arg(i));
        return copiesOf(largeJpeg(), targets);
    }();
    return files;
}

// A photo of `path` whose record is new for every run, so nothing is cached.
// Its file is touched too, so that no decode kept from an earlier run, by
// the image cache or by the decoder behind it, matches it.
AnalysisPhoto photoOf(const QString &path, int run)
{
    QFile file(path);
    if (file.open(QIODevice::ReadWrite))
        file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(run),
                         QFileDevice::FileModificationTime);
    AnalysisPhoto photo;
    photo.path = path;
    photo.filename = path.section(u'/', -1);
    photo.fileSize = 1;
    photo.modifiedAt = double(run);
    return photo;
}

// The inspector, the overlay and the preview, as the window holds them.
struct Screen
{
    InspectorPanelModel inspector;
    ExposureWarningOverlay overlay;
    LocalPhotoPreview preview;

    Screen()
    {
        overlay.setMode(ExposureWarningMode::highlights);
        preview.setExposureWarningMode(ExposureWarningMode::off);
        preview.resize(900, 600);
        preview.show();
    }
    void show(const AnalysisPhoto &photo)
    {
        inspector.setPhoto(photo);
        overlay.setPhoto(photo);
        preview.setPhoto(photo);
    }
    bool inspected(const AnalysisPhoto &photo) const
    {
        const auto fingerprint = PhotoAssetFingerprint::of(photo);
        return inspector.histogramLoadState().fingerprint == fingerprint &&
               !inspector.histogramLoadState().isLoading && overlay.loadState().mask &&
               overlay.loadState().request &&
               overlay.loadState().request->fingerprint == *fingerprint;
    }
};

// Milliseconds from showing `last` until its histogram and mask are in.
double untilInspected(Screen &screen, const AnalysisPhoto &last)
{
    const double shown = nowMs();
    screen.show(last);
    if (!spinUntil([&] { return screen.inspected(last); }, 20'000))
        return -1;
    return nowMs() - shown;
}

// Lets the reads of a run end before the next one starts.
void settle()
{
    const QDeadlineTimer deadline(1500);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

void BM_LastPhotoInspectedAfterStepping(benchmark::State &state)
{
    const QStringList &files = photoFiles();
    std::fprintf(stderr, "reference: the histogram and mask of one photo alone, with no other read "
                         "queued or running, on the same shared repositories\n");
    std::vector<double> stepping, alone;
    // Across repetitions too: every run asks for records never seen before.
    static int run = 0;
    for (auto _ : state) {
        Screen screen;
        // The reference: one photo, nothing before it.
        ++run;
        alone.push_back(untilInspected(screen, photoOf(files.last(), run)));
        settle();
        // Stepping: a key every 30 ms through 40 photos, then the figure from the last key.
        ++run;
        for (int i = 0; i < steps - 1; ++i) {
            screen.show(photoOf(files.at(i), run));
            const QDeadlineTimer key(keyIntervalMs);
            while (!key.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        const double elapsed = untilInspected(screen, photoOf(files.at(steps - 1), run));
        if (elapsed < 0 || alone.back() < 0) {
            state.SkipWithError("the photo on screen was never inspected");
            break;
        }
        stepping.push_back(elapsed);
        state.SetIterationTime(elapsed / 1000);
        settle();
    }
    const double figure = median(stepping);
    const double reference = median(alone);
    state.counters["last_key_to_inspected_ms"] = figure;
    state.counters["worst_ms"] =
        stepping.empty() ? 0 : *std::max_element(stepping.begin(), stepping.end());
    state.counters["reference_ms"] = reference;
    state.counters["ratio"] = reference > 0 ? figure / reference : 0;
    state.counters["goal_ms"] = 150;
}
BENCHMARK(BM_LastPhotoInspectedAfterStepping)
    ->Iterations(9)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
