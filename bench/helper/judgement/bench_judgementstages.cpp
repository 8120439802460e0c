// The cost per photo of each stage of the helper's judgement, against the decode
// floor of one 24 MP JPEG at 1/8 scale. Run: build/bench/helper/judgement/bench_judgementstages
// (needs djpeg from libjpeg-turbo-progs and, for the face stage, libdlib-data).
//
// Each benchmark times one stage on the analysis-size image of a 6000 x 4000 JPEG
// (its 1/8 scale decode, 750 x 500) and the reference command
//   djpeg -scale 1/8 -outfile /dev/null <6000 x 4000 JPEG>
// alternately, one of each per iteration, and reports their medians (ours_ms,
// ref_ms) and ours against the reference (ratio, and ratio_less_spawn against
// the reference less the cost of starting a program). The helper's whole run may
// cost twice the floor, decode included, so the stages together should stay well
// under one floor.

#include "support/BenchSupport.h"
#include "support/PhotoFiles.h"

#include "helper/JpegCodec.h"
#include "helper/PhotoReader.h"
#include "helper/judgement/CompressionMeter.h"
#include "helper/judgement/ExposureMeter.h"
#include "helper/judgement/FaceEyeAssessor.h"
#include "helper/judgement/LuminancePlane.h"
#include "helper/judgement/PhotoDescriptorExtractor.h"
#include "helper/judgement/PhotoGrouper.h"
#include "helper/judgement/PhotoJudge.h"
#include "helper/judgement/SharpnessMeter.h"

#include <QCoreApplication>
#include <QFile>
#include <QImageReader>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>

namespace {

const QImage &analysisImage()
{
    static const QImage image = [] {
        QImageReader reader(largeJpeg());
        reader.setScaledSize(reader.size() / 8);
        return reader.read();
    }();
    return image;
}

const LuminancePlane &luma()
{
    static const LuminancePlane plane =
        LuminancePlane::fromImage(analysisImage(), PhotoJudge::workingLongEdge);
    return plane;
}

QString referenceCommand()
{
    return QStringLiteral("djpeg -scale 1/8 -outfile /dev/null ") + largeJpeg();
}

// Times `stage` (ms per photo, as it returns) against the reference.
void compare(benchmark::State &state, const std::function<double()> &stage)
{
    std::vector<double> ours, reference;
    for (auto _ : state) {
        ours.push_back(stage());
        reference.push_back(timeCommandMs(referenceCommand()));
    }
    setReferenceCounters(state, ours, reference);
}

double timed(const std::function<void()> &work)
{
    const double start = nowMs();
    work();
    return nowMs() - start;
}

void BM_Luminance(benchmark::State &state)
{
    compare(state, [] {
        return timed([] {
            benchmark::DoNotOptimize(
                LuminancePlane::fromImage(analysisImage(), PhotoJudge::workingLongEdge));
        });
    });
}

void BM_Descriptors(benchmark::State &state)
{
    compare(state, [] {
        PhotoFeatures features;
        return timed([&] { PhotoDescriptorExtractor::extract(analysisImage(), luma(), features); });
    });
}

void BM_Sharpness(benchmark::State &state)
{
    compare(state, [] {
        // As the judgement measures it: the noise, then the detail at full size
        // with its grid and at half size along each direction.
        return timed([] {
            const float noise = SharpnessMeter::noise(luma());
            SharpnessMeter::DetailGrid grid;
            SharpnessMeter::Directions directions;
            benchmark::DoNotOptimize(SharpnessMeter::measure(luma(), noise, &grid));
            benchmark::DoNotOptimize(SharpnessMeter::coarseMeasure(luma(), &directions));
        });
    });
}

void BM_Exposure(benchmark::State &state)
{
    compare(state, [] {
        PhotoFeatures features;
        return timed([&] { ExposureMeter::measure(luma(), features); });
    });
}

void BM_Faces(benchmark::State &state)
{
    static FaceEyeAssessor faces;
    if (!faces.prepare()) {
        state.SkipWithError("the face landmark model is missing");
        return;
    }
    compare(state, [] {
        return timed([] { benchmark::DoNotOptimize(faces.assess(analysisImage(), luma())); });
    });
}

// The blocks at full scale: decoding the band of 128 rows by 1024 columns and
// measuring it. Rows above the band are entropy-decoded, so its place matters:
// the argument is its top row, from the top of the picture to the lowest the
// reader chooses (PhotoReader::fullScaleBandSearchRows) and the middle of it.
void BM_BlocksAtFullScale(benchmark::State &state)
{
    QFile file(largeJpeg());
    if (!file.open(QIODevice::ReadOnly)) {
        state.SkipWithError("the large JPEG could not be made");
        return;
    }
    const QByteArray bytes = file.readAll();
    const QSize size = JpegCodec::storedSize(bytes);
    const int top = std::min(int(state.range(0)), size.height() / 2);
    compare(state, [&] {
        return timed([&] {
            const DecodingLimits limits;
            const QImage band =
                JpegCodec::decodeLuminanceBand(bytes, QRect(size.width() / 2 - 512, top, 1024, 128),
                                               limits, DecodingDeadline(limits));
            benchmark::DoNotOptimize(CompressionMeter::fullScaleBlocks(band));
        });
    });
}

// Grouping 1,000 photos taken a second apart, per photo.
void BM_Grouping(benchmark::State &state)
{
    constexpr int count = 1000;
    PhotoFeatures features;
    PhotoDescriptorExtractor::extract(analysisImage(), luma(), features);
    std::vector<GroupingPhoto> photos;
    for (int i = 0; i < count; ++i)
        photos.push_back({i * 1000LL, QStringLiteral("%1.jpg").arg(i), &features});
    compare(state, [&] {
        return timed([&] { benchmark::DoNotOptimize(PhotoGrouper().group(photos)); }) / count;
    });
}

} // namespace

BENCHMARK(BM_Luminance)->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_Descriptors)->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_Sharpness)->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_Exposure)->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_Faces)->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_BlocksAtFullScale)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15)
    ->Arg(0)
    ->Arg(PhotoReader::fullScaleBandSearchRows)
    ->Arg(2000);
BENCHMARK(BM_Grouping)->Unit(benchmark::kMillisecond)->Iterations(15);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::printf("reference: %s\n", qPrintable(referenceCommand()));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
