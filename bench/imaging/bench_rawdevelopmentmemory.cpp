// The window's peak memory while its image sizes ask for camera RAW files
// without a preview at once: the sidebar thumbnail, the filmstrip, the
// preview and the loupe each ask the shared image cache in a pass of their
// own, as their widgets do, and the cache decodes them on its threads.
// Prints the process's peak resident memory (VmHWM) once every decode has
// ended, and how many images came back.
//
//   build-release/bench/bench_rawdevelopmentmemory <photo.dng>...
//
// scripts/make_previewless_dng.py makes such files of any declared size.

#include "imaging/ImageCache.h"
#include "support/BenchSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QStringList>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList paths = app.arguments().mid(1);
    if (paths.isEmpty()) {
        std::fprintf(stderr, "usage: %s <photo>...\n", argv[0]);
        return 2;
    }
    const struct
    {
        QSizeF size;
        DecodeUrgency urgency;
    } tiers[] = {{{96, 96}, DecodeUrgency::Background},      // sidebar thumbnail
                 {{240, 160}, DecodeUrgency::Upcoming},      // filmstrip
                 {{1800, 1400}, DecodeUrgency::Shown},       // preview
                 {{3600, 2800}, DecodeUrgency::Refinement}}; // loupe
    ImageCache &cache = ImageCache::shared();
    QObject receiver;
    int images = 0;
    int failures = 0;
    QElapsedTimer timer;
    timer.start();
    for (const auto &tier : tiers) {
        for (const QString &path : std::as_const(paths)) {
            cache.requestDecode(
                path, tier.size, &receiver,
                [&](const ImageDecodeResult &result) {
                    ++(result.image.isNull() ? failures : images);
                },
                tier.urgency);
        }
        // The next widget asks in a later pass of the event loop.
        QCoreApplication::processEvents();
    }
    cache.waitForDecodes();
    std::printf("photos %lld, images %d, failed %d, %.2f s, peak resident %.0f MiB\n",
                static_cast<long long>(paths.size()), images, failures,
                double(timer.elapsed()) / 1000.0, double(peakResidentKiB()) / 1024.0);
    return 0;
}
