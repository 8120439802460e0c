// The inspector: capture metadata, the histogram and the clipping masks.
//
// The metadata reference is the exiv2 command (Debian package exiv2), run in
// the same run as our reader: `exiv2 -pa FILE > /dev/null`. Its process
// start-up is left out by also running one exiv2 that reads the same file 101
// times: (time of 101 reads - time of one) / 100 is exiv2's cost of a file.
// Our reader is measured the same way, 101 reads back to back in this process
// (time of 101 - time of the first) / 100, so both sides are timed warm and
// repeated; ratio_less_start compares the two. ours_first_ms is our single
// read right after the two exiv2 processes ran, for comparison. Subtracting
// the start of a separate `exiv2 -V` left a difference of two noisy process
// starts, which under load often came out negative.
// Run: QT_QPA_PLATFORM=offscreen build-rel/bench/bench_inspector

#include "support/BenchSupport.h"

#include "imaging/ExposureWarningProvider.h"
#include "imaging/InspectorView.h"
#include "imaging/PhotoHistogramProvider.h"
#include "imaging/PhotoMetadataReader.h"
#include "imaging/RGBHistogramView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

const QString testData = QStringLiteral(BRINVALE_TESTDATA_DIR "/");

QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}

QString largeJpegPath()
{
    static const QString path = [] {
        const QString p = workDir().filePath(QStringLiteral("photo-24mp.jpg"));
        QFile file(p);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(jpegBytes(photoLikeImage({6000, 4000}))) < 0)
            qFatal("cannot write %s", qPrintable(p));
        return p;
    }();
    return path;
}

PhotoAssetFingerprint fingerprintOf(const QString &path, double version = 0)
{
    return PhotoAssetFingerprint{path, path, std::nullopt, version};
}

// One exiv2 process reading the file this many times: the difference to a
// single read, per extra read, is exiv2's cost of one file without its start.
constexpr int exiv2Reads = 101;

QString exiv2Command(const QString &path, int reads)
{
    QString command = QStringLiteral("/usr/bin/exiv2 -pa");
    for (int i = 0; i < reads; ++i)
        command += QStringLiteral(" '%1'").arg(path);
    return command + QStringLiteral(" > /dev/null 2>&1");
}

void BM_MetadataRead(benchmark::State &state, const char *relative)
{
    const QString path = testData + QString::fromLatin1(relative);
    const QString once = exiv2Command(path, 1);
    const QString many = exiv2Command(path, exiv2Reads);
    std::fprintf(stderr,
                 "reference: %s\nreference, %d reads in one process: /usr/bin/exiv2 -pa "
                 "'%s' (x%d) > /dev/null 2>&1\n",
                 qPrintable(once), exiv2Reads, qPrintable(path), exiv2Reads);
    std::vector<double> ours, oursFirst, theirsOnce, theirsMany;
    for (auto _ : state) {
        const double begin = nowMs();
        const PhotoMetadata metadata = PhotoMetadataReader::read(fingerprintOf(path));
        const double first = nowMs() - begin;
        if (!metadata.cameraModel)
            state.SkipWithError("no metadata read");
        for (int i = 1; i < exiv2Reads; ++i)
            benchmark::DoNotOptimize(
                PhotoMetadataReader::read(fingerprintOf(path)).formatName.size());
        const double perRead = (nowMs() - begin - first) / (exiv2Reads - 1);
        ours.push_back(perRead);
        oursFirst.push_back(first);
        state.SetIterationTime(perRead / 1000);
        theirsOnce.push_back(timeCommandMs(once));
        theirsMany.push_back(timeCommandMs(many));
    }
    const double o = median(ours), t1 = median(theirsOnce), tn = median(theirsMany);
    const double perRead = (tn - t1) / (exiv2Reads - 1);
    state.counters["ours_ms"] = o;
    state.counters["ours_first_ms"] = median(oursFirst);
    state.counters["ref_ms"] = t1;
    state.counters["ref_per_read_ms"] = perRead;
    state.counters["start_ms"] = t1 - perRead;
    state.counters["ratio_less_start"] = o / std::max(0.001, perRead);
}
BENCHMARK_CAPTURE(BM_MetadataRead, camera_jpeg, "camera/exiv2-canon-eos-20d.jpg")
    ->Iterations(21)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MetadataRead, cr3, "raw/Canon-R6-pruned.CR3")
    ->Iterations(21)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MetadataRead, heic, "heic/Stonehenge.heic")
    ->Iterations(21)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// From asking the shared-style repository (a fresh key each time, so the file
// is decoded) to the histogram drawn at the inspector's size.
void BM_HistogramRequestToDrawn(benchmark::State &state)
{
    const QString path = largeJpegPath();
    PhotoHistogramRepository repository;
    QObject receiver;
    std::vector<double> runs;
    double version = 0;
    for (auto _ : state) {
        const double begin = nowMs();
        std::optional<PhotoHistogram> result;
        bool done = false;
        repository.histogram(fingerprintOf(path, ++version), &receiver, [&](const auto &histogram) {
            result = histogram;
            done = true;
        });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (!result) {
            state.SkipWithError("no histogram");
            break;
        }
        RGBHistogramView view(*result);
        view.resize(264, 96);
        QImage drawn(view.size(), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        view.render(&drawn);
        const double elapsed = nowMs() - begin;
        runs.push_back(elapsed);
        state.SetIterationTime(elapsed / 1000);
    }
    state.counters["median_ms"] = median(runs);
}
BENCHMARK(BM_HistogramRequestToDrawn)
    ->Iterations(15)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The counting alone, over the 512-pixel bitmap of the 24-megapixel photo.
void BM_HistogramCount512(benchmark::State &state)
{
    const std::optional<RGBPixelBuffer> pixels =
        RGBPixelReader::read(largeJpegPath(), PhotoHistogramReader::maximumPixelSize);
    std::vector<double> runs;
    for (auto _ : state) {
        const double begin = nowMs();
        const std::optional<PhotoHistogram> histogram = PhotoHistogramReader::count(*pixels);
        const double elapsed = nowMs() - begin;
        benchmark::DoNotOptimize(histogram->sampleCount);
        runs.push_back(elapsed);
        state.SetIterationTime(elapsed / 1000);
    }
    state.counters["median_ms"] = median(runs);
    state.counters["pixels"] = double(pixels->width * pixels->height);
}
BENCHMARK(BM_HistogramCount512)->Iterations(101)->UseManualTime()->Unit(benchmark::kMillisecond);

// A mask of a 900 by 700 photo-like bitmap with clipped patches. Beside it:
// colouring the mask for drawing, which the overlay does once on the main
// thread when a mask arrives, and what the mask cache holds when full of the
// largest masks (1200 by 1200 pixels).
void BM_ClippingMask900x700(benchmark::State &state)
{
    QImage image = photoLikeImage({900, 700}).convertToFormat(QImage::Format_RGBA8888);
    for (int y = 100; y < 300; ++y)
        for (int x = 100; x < 400; ++x)
            image.setPixelColor(x, y, Qt::white);
    RGBPixelBuffer pixels;
    pixels.width = 900;
    pixels.height = 700;
    pixels.bytes.assign(image.constBits(), image.constBits() + image.sizeInBytes());
    const auto mode = ExposureWarningMode(state.range(0));
    std::vector<double> runs, colouring;
    for (auto _ : state) {
        const double begin = nowMs();
        const std::optional<ExposureWarningMask> mask =
            ExposureWarningMaskRenderer::render(pixels, mode);
        const double elapsed = nowMs() - begin;
        benchmark::DoNotOptimize(mask->image.constBits());
        runs.push_back(elapsed);
        state.SetIterationTime(elapsed / 1000);
        const double colourBegin = nowMs();
        const QImage drawn = ExposureWarningMaskRenderer::maskImage(mask);
        colouring.push_back(nowMs() - colourBegin);
        benchmark::DoNotOptimize(drawn.constBits());
    }
    state.counters["median_ms"] = median(runs);
    state.counters["overlay_colour_ms"] = median(colouring);
    const int largest = ExposureWarningMaskRenderer::maximumPixelSize;
    RGBPixelBuffer largestPixels;
    largestPixels.width = largest;
    largestPixels.height = largest;
    largestPixels.bytes.assign(size_t(largest) * largest * 4, 255);
    const std::optional<ExposureWarningMask> largestMask =
        ExposureWarningMaskRenderer::render(largestPixels, mode);
    state.counters["cache_full_mb"] =
        double(largestMask->image.sizeInBytes()) * ExposureWarningRepository::defaultMaxItems / 1e6;
}
BENCHMARK(BM_ClippingMask900x700)
    ->ArgNames({"mode"})
    ->Arg(int(ExposureWarningMode::highlights))
    ->Arg(int(ExposureWarningMode::shadows))
    ->Iterations(31)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Holding the arrow key: a new photo every 33 ms (the key repeat) with the
// inspector open on the shared repositories; the longest stretch the main
// thread spent on one step of the inspector's work, and its median.
void BM_SwitchingPhotosMainThread(benchmark::State &state)
{
    QStringList files;
    for (const char *relative :
         {"camera/exiv2-canon-eos-20d.jpg", "camera/exiv2-nikon-d70.jpg", "camera/DSC_3079.jpg",
          "camera/exiv2-sony-dsc-w7.jpg", "raw/Canon-R6-pruned.CR3", "heic/Stonehenge.heic",
          "heic/heic.heic"})
        files.append(testData + QString::fromLatin1(relative));
    files.append(largeJpegPath());
    InspectorView view(InspectorView::Actions{}, InspectorSectionState{true, true, true, true});
    view.resize(292, 900);
    view.show();
    std::vector<double> steps;
    double longest = 0;
    SchedStat longestSched;
    // One turn of the main thread, timed, with its time on a CPU and waiting for one.
    const auto step = [&](const std::function<void()> &turn) {
        const SchedStat before = schedStat();
        const double begin = nowMs();
        turn();
        const double elapsed = nowMs() - begin;
        const SchedStat after = schedStat();
        steps.push_back(elapsed);
        if (elapsed > longest) {
            longest = elapsed;
            longestSched = {after.running - before.running, after.waiting - before.waiting};
        }
    };
    int round = 0;
    for (auto _ : state) {
        ++round;
        for (const QString &file : files) {
            AnalysisPhoto photo;
            photo.path = file;
            photo.filename = file.section(u'/', -1);
            photo.modifiedAt = round; // a fresh key each round: nothing from the cache
            step([&] {
                view.setPhoto(photo);
                QCoreApplication::processEvents();
            });
            const double until = nowMs() + 33;
            while (nowMs() < until)
                step([] { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); });
        }
        state.SetIterationTime(1e-3);
    }
    state.counters["longest_ms"] = longest;
    // Of the longest step: on a CPU, and runnable but waiting for one (the machine's load).
    state.counters["longest_running_ms"] = longestSched.running / 1e6;
    state.counters["longest_waiting_for_cpu_ms"] = longestSched.waiting / 1e6;
    state.counters["median_step_ms"] = median(steps);
}
BENCHMARK(BM_SwitchingPhotosMainThread)->Iterations(3)->UseManualTime();

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
