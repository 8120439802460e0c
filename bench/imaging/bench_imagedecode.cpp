// Image decoding, cache look-ups and read-ahead.
//
// References run as outside programs in the same run; the machine needs the
// Debian packages libjpeg-turbo-progs (djpeg), libheif-examples (heif-convert)
// and exiv2 (the exiv2 command). Run: build/bench/bench_imagedecode
//
// Each decode benchmark times Brinvale's decode and the reference alternately,
// one of each per iteration, and reports their medians (ours_ms, ref_ms), the
// median cost of starting an outside program that does nothing (spawn_ms),
// and two ratios: ours against the whole reference command, and ours against
// the reference less that start-up cost.

#include "TiledHeic.h"
#include "support/BenchSupport.h"

#include "imaging/AsyncPhotoImageLoader.h"
#include "imaging/HeifImageDecoder.h"
#include "imaging/ImageCache.h"
#include "imaging/ImageDownsampler.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace {

QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

const QByteArray &largeJpeg()
{
    static const QByteArray bytes = jpegBytes(photoLikeImage({6000, 4000}));
    return bytes;
}

QString jpegPath()
{
    static const QString path = [] {
        const QString p = workDir().filePath("photo-24mp.jpg");
        writeBytes(p, largeJpeg());
        return p;
    }();
    return path;
}

// A 12-megapixel HEIC as phones write it: a grid of 512 by 512 tiles.
QString heicPath()
{
    static const QString path = [] {
        const QString p = workDir().filePath("phone.heic");
        writeBytes(p, tiledHeicOf(photoLikeImage({4032, 3024}), 512, 80));
        return p;
    }();
    return path;
}

QByteArray le16(quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    return QByteArray(b, 2);
}

QByteArray le32(quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    return QByteArray(b, 4);
}

// A TIFF-based RAW file whose preview is the full-size 24-megapixel JPEG, the
// way several cameras embed one.
QString rawPath()
{
    static const QString path = [] {
        const QByteArray &preview = largeJpeg();
        // Header, IFD0 (orientation only), IFD1 (the preview), then the JPEG.
        const quint32 ifd0 = 8, ifd1 = ifd0 + 2 + 12 + 4, jpeg = ifd1 + 2 + 3 * 12 + 4;
        QByteArray file = QByteArray("II*\0", 4) + le32(ifd0);
        file += le16(1) + le16(0x0112) + le16(3) + le32(1) + le16(1) + le16(0) + le32(ifd1);
        file += le16(3);
        file += le16(0x0103) + le16(3) + le32(1) + le16(6) + le16(0);
        file += le16(0x0201) + le16(4) + le32(1) + le32(jpeg);
        file += le16(0x0202) + le16(4) + le32(1) + le32(quint32(preview.size()));
        file += le32(0) + preview;
        const QString p = workDir().filePath("camera.nef");
        writeBytes(p, file);
        return p;
    }();
    return path;
}

void compareDecode(benchmark::State &state, const QString &path, QSize size,
                   const QString &reference)
{
    std::fprintf(stderr, "reference: %s\n", qPrintable(reference));
    std::vector<double> ours, theirs;
    for (auto _ : state) {
        const double start = nowMs();
        const QImage image = ImageDownsampler::downsampledImage(path, size);
        const double elapsed = nowMs() - start;
        benchmark::DoNotOptimize(image.constBits());
        if (image.isNull())
            state.SkipWithError("decode failed");
        ours.push_back(elapsed);
        state.SetIterationTime(elapsed / 1000);
        theirs.push_back(timeCommandMs(reference));
    }
    setReferenceCounters(state, ours, theirs);
}

void BM_JpegDecode(benchmark::State &state)
{
    const QSize size(int(state.range(0)), int(state.range(1)));
    const int denominator = int(state.range(2));
    compareDecode(
        state, jpegPath(), size,
        QString("djpeg -scale 1/%1 -outfile /dev/null '%2'").arg(denominator).arg(jpegPath()));
}
BENCHMARK(BM_JpegDecode)
    ->ArgNames({"w", "h", "djpeg_scale_1_over"})
    ->Args({900, 700, 4})
    ->Args({1800, 1400, 2})
    ->Args({220, 160, 8})
    ->Iterations(15)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_HeicDecode(benchmark::State &state)
{
    const QSize size(int(state.range(0)), int(state.range(1)));
    // Raw YUV output: the reference does the decode and almost nothing else.
    const QString out = workDir().filePath("heif-convert-out.y4m");
    compareDecode(state, heicPath(), size,
                  QString("heif-convert '%1' '%2' >/dev/null").arg(heicPath(), out));
}
BENCHMARK(BM_HeicDecode)
    ->ArgNames({"w", "h"})
    ->Args({900, 700})
    ->Args({1800, 1400})
    ->Args({220, 160})
    ->Iterations(9)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The smallest DCT scale n/8 at which a picture of `source` still covers
// `box`, which is how far a JPEG decode for that box goes before resampling.
int coveringDctEighths(QSize source, QSize box)
{
    for (int eighths = 1; eighths < 8; ++eighths) {
        const QSize scaled((source.width() * eighths + 7) / 8, (source.height() * eighths + 7) / 8);
        const QSize fitted = source.scaled(box, Qt::KeepAspectRatio);
        if (scaled.width() >= fitted.width() && scaled.height() >= fitted.height())
            return eighths;
    }
    return 8;
}

// The tiled 12-megapixel HEIC fitted to 900 by 700 with libheif decoding the
// tiles on one thread per core, against the same decode with every tile on
// the calling thread.
void BM_HeicTileThreads(benchmark::State &state)
{
    const QString path = heicPath();
    const int threads = QThread::idealThreadCount();
    std::fprintf(stderr,
                 "reference: HeifImageDecoder::decode('%s', 900, tileThreads=0) in process; "
                 "ours: tileThreads=%d\n",
                 qPrintable(path), threads);
    std::vector<double> threaded, single;
    for (auto _ : state) {
        double start = nowMs();
        const QImage ours = HeifImageDecoder::decode(path, 900, threads);
        const double oursMs = nowMs() - start;
        start = nowMs();
        const QImage reference = HeifImageDecoder::decode(path, 900, 0);
        const double referenceMs = nowMs() - start;
        if (ours.isNull() || ours.size() != QSize(900, 675) || ours != reference) {
            state.SkipWithError("the tiled HEIC did not decode alike");
            return;
        }
        state.SetIterationTime(oursMs / 1000);
        threaded.push_back(oursMs);
        single.push_back(referenceMs);
    }
    state.counters["threads"] = threads;
    state.counters["threaded_ms"] = median(threaded);
    state.counters["single_thread_ms"] = median(single);
    state.counters["ratio"] = median(threaded) / median(single);
}
BENCHMARK(BM_HeicTileThreads)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);

// exiv2 -ep only writes the preview's bytes out; the second reference also
// decodes them with djpeg at the DCT scale that covers the requested size,
// which is what showing it costs.
void BM_RawPreviewDecode(benchmark::State &state)
{
    const QSize size(int(state.range(0)), int(state.range(1)));
    const bool withDecode = state.range(2);
    const QString dir = workDir().filePath("previews");
    QDir().mkpath(dir);
    const QString preview = dir + "/camera-preview1.jpg";
    QString command = QString("exiv2 -f -ep1 -l '%1' '%2'").arg(dir, rawPath());
    if (withDecode)
        command += QString(" && djpeg -scale %1/8 -outfile /dev/null '%2'")
                       .arg(coveringDctEighths(QSize(6000, 4000), size))
                       .arg(preview);
    compareDecode(state, rawPath(), size, command);
}
BENCHMARK(BM_RawPreviewDecode)
    ->ArgNames({"w", "h", "ref_decodes"})
    ->Args({900, 700, 0})
    ->Args({900, 700, 1})
    ->Iterations(15)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A look-up that hits, in a full cache, each file stat'ed as the look-up does.
void BM_CacheHit(benchmark::State &state)
{
    const QString dir = workDir().filePath("thumbs");
    QDir().mkpath(dir);
    ImageCacheOptions options;
    options.telemetry = ImageLoadTelemetry([](ImageLogLevel, const QString &) {});
    ImageCache cache(options);
    QStringList paths;
    QImage image(220, 147, QImage::Format_RGBA8888);
    image.fill(Qt::gray);
    for (int i = 0; i < 240; ++i) {
        const QString path = dir + QString("/%1.jpg").arg(i);
        writeBytes(path, "x");
        cache.store(image, path, QSizeF(220, 160), ImageFileStamp::of(path));
        paths.append(path);
    }
    std::vector<double> lookups;
    int i = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const QImage hit = cache.cachedImage(paths[(i++ * 97) % 240], QSizeF(220, 160));
        const auto end = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(hit.isNull());
        lookups.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    state.counters["median_us"] = median(lookups);
    state.counters["entries"] = double(cache.count());
}
BENCHMARK(BM_CacheHit)->Iterations(20000);

// Next photo with read-ahead: the read-ahead asks for the five photos around
// the current one at its three sizes, then the user moves to the next photo;
// the time from the move until the loader delivers its 900 by 700 image.
// "settled": the read-ahead had finished before the move; "held key": a move
// follows every delivery at once, as while an arrow key is held down.
void BM_NextPhoto(benchmark::State &state)
{
    const bool settled = state.range(0);
    constexpr int photoCount = 40;
    QStringList photos;
    for (int i = 0; i < photoCount; ++i) {
        const QString path = workDir().filePath(QString("shoot-%1.jpg").arg(i));
        if (!QFile::exists(path))
            writeBytes(path, largeJpeg());
        photos.append(path);
    }
    ImageCacheOptions options;
    options.telemetry = ImageLoadTelemetry([](ImageLogLevel, const QString &) {});
    ImageCache cache(options);
    AsyncPhotoImageLoader loader(&cache);
    loader.setPreservesPreviousImage(true);
    loader.setActive(true);
    const QSizeF base(900, 700);
    const auto readAhead = [&](int current) {
        QStringList around;
        for (int i = current - 2; i <= current + 2; ++i)
            around.append(photos[(i + photoCount) % photoCount]);
        cache.prefetch(around, base);
        cache.prefetch(around, QSizeF(1800, 1400));
        cache.prefetch(around, QSizeF(220, 160));
    };

    std::vector<double> moves;
    int current = 0;
    readAhead(current);
    for (auto _ : state) {
        if (settled)
            cache.waitForDecodes();
        current = (current + 1) % photoCount;
        bool delivered = false;
        const auto connection =
            QObject::connect(&loader, &AsyncPhotoImageLoader::imageLoaded,
                             [&](const QString &path) { delivered = path == photos[current]; });
        const double start = nowMs();
        loader.setRequest(photos[current], base);
        while (!delivered)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double elapsed = nowMs() - start;
        QObject::disconnect(connection);
        moves.push_back(elapsed);
        state.SetIterationTime(elapsed / 1000);
        readAhead(current);
    }
    cache.waitForDecodes();
    state.counters["median_ms"] = median(moves);
    state.counters["frame_ms"] = 1000.0 / 60;
}
BENCHMARK(BM_NextPhoto)
    ->ArgNames({"settled"})
    ->Arg(1)
    ->Arg(0)
    ->Iterations(25)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
