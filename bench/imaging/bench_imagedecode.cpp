// Image decoding, cache look-ups and read-ahead.
//
// References run as outside programs in the same run; the machine needs the
// Debian packages libjpeg-turbo-progs (djpeg), libheif-examples (heif-convert)
// and exiv2 (the exiv2 command). Run: build/bench/bench_imagedecode
// The process sets its allocator up as the application does.
//
// Each decode benchmark times Brinvale's decode and the reference alternately,
// one of each per iteration, and reports their medians (ours_ms, ref_ms), the
// median cost of starting an outside program that does nothing (spawn_ms),
// and two ratios: ours against the whole reference command, and ours against
// the reference less that start-up cost.

#include "TiledHeic.h"
#include "support/BenchSupport.h"

#include "imaging/AsyncPhotoImageLoader.h"
#include "imaging/Exiv2Setup.h"
#include "imaging/HeifImageDecoder.h"
#include "imaging/ImageCache.h"
#include "imaging/ImageDownsampler.h"
#include "platform/MemoryAllocator.h"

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
#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>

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

// The shared test HEIC, a real photograph of 1280 by 854, enlarged and cut to
// the 4032 by 3024 of a phone; a photo-like picture when it is missing.
QImage twelveMegapixelPhoto()
{
    const QSize phone(4032, 3024);
    const QImage photo =
        HeifImageDecoder::decode(QStringLiteral(BRINVALE_TESTDATA_DIR "/heic/heic.heic"), 4096, 0);
    if (photo.isNull())
        return photoLikeImage(phone);
    const QImage enlarged =
        photo.scaled(phone, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return enlarged.copy(QRect(
        QPoint((enlarged.width() - phone.width()) / 2, (enlarged.height() - phone.height()) / 2),
        phone));
}

// A 12-megapixel HEIC as phones write it: a grid of 512 by 512 tiles, encoded
// by libheif's HEVC encoder as heif-enc would (heif-enc writes one tile).
QString heicPath()
{
    static const QString path = [] {
        const QString p = workDir().filePath("phone.heic");
        writeBytes(p, tiledHeicOf(twelveMegapixelPhoto(), 512, 80));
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

// Times one decode of ours for the current iteration: its milliseconds go to
// `ours` and become the iteration's time.
void timeOurs(benchmark::State &state, const std::function<QImage()> &decode,
              std::vector<double> &ours)
{
    const double start = nowMs();
    const QImage image = decode();
    const double elapsed = nowMs() - start;
    benchmark::DoNotOptimize(image.constBits());
    if (image.isNull())
        state.SkipWithError("decode failed");
    ours.push_back(elapsed);
    state.SetIterationTime(elapsed / 1000);
}

void compareDecode(benchmark::State &state, const std::function<QImage()> &decode,
                   const QString &reference)
{
    std::vector<double> ours, theirs;
    for (auto _ : state) {
        timeOurs(state, decode, ours);
        theirs.push_back(timeCommandMs(reference));
    }
    setReferenceCounters(state, ours, theirs);
}

void compareDecode(benchmark::State &state, const QString &path, QSize size,
                   const QString &reference)
{
    std::fprintf(stderr, "reference: %s\n", qPrintable(reference));
    compareDecode(
        state, [&] { return ImageDownsampler::downsampledImage(path, size); }, reference);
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

// libheif decodes with this many threads unless told otherwise, and
// heif-convert does not tell it.
constexpr int heifConvertThreads = 4;

// The reference writes the decoded YCbCr planes as they are (y4m) to
// /dev/null: libheif's decode with no conversion, no scaling and no file
// written. Ours decodes with as many tile threads, then scales and makes RGB.
void BM_HeicDecode(benchmark::State &state)
{
    const QSize size(int(state.range(0)), int(state.range(1)));
    // heif-convert picks the format by the name's suffix.
    const QString out = workDir().filePath("heif-convert-out.y4m");
    QFile::remove(out);
    QFile::link(QStringLiteral("/dev/null"), out);
    const QString reference = QString("heif-convert --quiet '%1' '%2'").arg(heicPath(), out);
    std::fprintf(stderr, "reference: %s (%d decoding threads); ours: %d tile threads\n",
                 qPrintable(reference), heifConvertThreads, heifConvertThreads);
    compareDecode(
        state,
        [&] {
            return ImageDownsampler::displayReadyImage(HeifImageDecoder::decode(
                heicPath(), ImageDownsampler::maximumPixelSize(size), heifConvertThreads));
        },
        reference);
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

// libexiv2 reading the largest preview's bytes out of a RAW file, in process.
qsizetype largestPreviewBytes(const QString &path)
{
    Exiv2Setup::prepare();
    auto image = Exiv2::ImageFactory::open(std::string(QFile::encodeName(path).constData()));
    image->readMetadata();
    Exiv2::PreviewManager manager(*image);
    const Exiv2::PreviewPropertiesList properties = manager.getPreviewProperties();
    if (properties.empty())
        return 0;
    const auto largest =
        std::max_element(properties.begin(), properties.end(), [](const auto &a, const auto &b) {
            return a.width_ * a.height_ < b.width_ * b.height_;
        });
    return qsizetype(manager.getPreviewImage(*largest).size());
}

// Showing a RAW file's preview: ours reads the largest embedded preview with
// libexiv2 and decodes it at the DCT scale that covers the requested size.
// References in the same run: djpeg decoding that preview at the same scale,
// the JPEG taken out once beforehand with `exiv2 -ep1` (the decode alone, its
// start-up taken off in ratio_less_spawn), and libexiv2 reading the preview's
// bytes from the RAW file in this process (the read alone). ratio_read_decode
// sets ours against the two together, which is the same work done by those tools.
void BM_RawPreviewDecode(benchmark::State &state)
{
    const QSize size(int(state.range(0)), int(state.range(1)));
    const QString dir = workDir().filePath("previews");
    QDir().mkpath(dir);
    const QString extract = QString("exiv2 -f -ep1 -l '%1' '%2'").arg(dir, rawPath());
    const QString preview = dir + "/camera-preview1.jpg";
    timeCommandMs(extract);
    if (!QFile::exists(preview)) {
        state.SkipWithError("exiv2 did not extract the preview");
        return;
    }
    const QString decode = QString("djpeg -scale %1/8 -outfile /dev/null '%2'")
                               .arg(coveringDctEighths(QSize(6000, 4000), size))
                               .arg(preview);
    std::fprintf(stderr,
                 "extracted once, untimed: %s\nreference: %s\n"
                 "reference: libexiv2 PreviewManager::getPreviewImage of the largest preview, "
                 "in process\n",
                 qPrintable(extract), qPrintable(decode));
    std::vector<double> ours, decodes, reads;
    for (auto _ : state) {
        timeOurs(
            state, [&] { return ImageDownsampler::downsampledImage(rawPath(), size); }, ours);
        decodes.push_back(timeCommandMs(decode));
        const double start = nowMs();
        if (largestPreviewBytes(rawPath()) != largeJpeg().size())
            state.SkipWithError("libexiv2 read another preview");
        reads.push_back(nowMs() - start);
    }
    setReferenceCounters(state, ours, decodes);
    const double decodeAlone = std::max(0.001, median(decodes) - spawnMs());
    state.counters["exiv2_read_ms"] = median(reads);
    state.counters["ratio_read_decode"] = median(ours) / (median(reads) + decodeAlone);
}
BENCHMARK(BM_RawPreviewDecode)
    ->ArgNames({"w", "h"})
    ->Args({900, 700})
    ->Args({1800, 1400})
    ->Iterations(15)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The first decode of a photo in a process against the same decode warm.
// Each "first" sample is a fresh process (this program, run with
// --decode-once) that loads the decoders on a tiny file of the same kind and
// then times one decode of the photo, so the figure holds the cost of fresh
// memory, not of starting a program or loading libraries. The warm decodes
// run here, after three unmeasured ones. first_hugepage_ms: the same fresh
// process with glibc told to back its large blocks with transparent huge
// pages (GLIBC_TUNABLES=glibc.malloc.hugetlb=1), for comparison.
constexpr char decodeOnceFlag[] = "--decode-once";

double decodeOnceInFreshProcess(const QString &tiny, const QString &path, QSize size,
                                bool hugePages)
{
    QProcess child;
    if (hugePages) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("GLIBC_TUNABLES"),
                           QStringLiteral("glibc.malloc.hugetlb=1"));
        child.setProcessEnvironment(environment);
    }
    child.start(QCoreApplication::applicationFilePath(),
                {QString::fromLatin1(decodeOnceFlag), tiny, path, QString::number(size.width()),
                 QString::number(size.height())});
    child.waitForFinished(-1);
    bool ok = false;
    const double ms = child.readAllStandardOutput().trimmed().toDouble(&ok);
    return ok ? ms : -1;
}

int decodeOnce(const QString &tiny, const QString &path, QSize size)
{
    if (ImageDownsampler::downsampledImage(tiny, size).isNull())
        return 1;
    const double start = nowMs();
    const QImage image = ImageDownsampler::downsampledImage(path, size);
    const double elapsed = nowMs() - start;
    if (image.isNull())
        return 1;
    std::printf("%.3f\n", elapsed);
    return 0;
}

void BM_FirstDecodeAgainstWarm(benchmark::State &state)
{
    const bool heic = state.range(0);
    const QSize size = heic ? QSize(900, 700) : QSize(1800, 1400);
    const QString path = heic ? heicPath() : jpegPath();
    const QString tiny = workDir().filePath(heic ? "tiny.heic" : "tiny.jpg");
    if (!QFile::exists(tiny)) {
        const QImage small = photoLikeImage({64, 48});
        writeBytes(tiny, heic ? tiledHeicOf(small, 64, 80) : jpegBytes(small));
    }
    std::fprintf(stderr, "first: '%s' --decode-once (fresh process per sample), %s at %dx%d\n",
                 qPrintable(QCoreApplication::applicationFilePath()), qPrintable(path),
                 size.width(), size.height());
    for (int i = 0; i < 3; ++i)
        ImageDownsampler::downsampledImage(path, size);
    std::vector<double> first, firstHugePages, warm;
    for (auto _ : state) {
        first.push_back(decodeOnceInFreshProcess(tiny, path, size, false));
        firstHugePages.push_back(decodeOnceInFreshProcess(tiny, path, size, true));
        timeOurs(
            state, [&] { return ImageDownsampler::downsampledImage(path, size); }, warm);
        if (first.back() < 0 || firstHugePages.back() < 0)
            state.SkipWithError("a decode in a fresh process failed");
    }
    state.counters["first_ms"] = median(first);
    state.counters["first_hugepage_ms"] = median(firstHugePages);
    state.counters["warm_ms"] = median(warm);
    state.counters["first_over_warm"] = median(first) / median(warm);
}
BENCHMARK(BM_FirstDecodeAgainstWarm)
    ->ArgNames({"heic"})
    ->Arg(0)
    ->Arg(1)
    ->Iterations(9)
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
    MemoryAllocator::reuseFreedBlocks();
    QCoreApplication app(argc, argv);
    if (argc == 6 && qstrcmp(argv[1], decodeOnceFlag) == 0)
        return decodeOnce(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                          QSize(atoi(argv[4]), atoi(argv[5])));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
