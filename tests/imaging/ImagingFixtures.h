#pragma once

#include <QColor>
#include <QImage>
#include <QMutex>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWaitCondition>

#include <chrono>

#include "imaging/ImageLoadTelemetry.h"
#include "imaging/InspectionRepository.h"

#include <deque>

// A picture whose four corners have distinct colours (red top left, green top
// right, blue bottom left, white bottom right) on grey, so that any rotation
// or mirror shows.
QImage cornerMarkedImage(QSize size);

// Which corner colour of cornerMarkedImage() is nearest to the pixel.
QString cornerColourName(const QImage &image, QPoint point);

// `image` encoded by Qt's writer for `format` ("jpeg", "png", ...).
QByteArray encodedImage(const QImage &image, const char *format);

// JPEG bytes of `image` with an EXIF block holding only the orientation tag.
QByteArray jpegWithOrientation(const QImage &image, int orientation);

// A small DNG: 16-bit uncompressed Bayer data of `rawSize` in IFD0 with the
// orientation, and, when `previewJpeg` is not empty, that JPEG as the preview
// in IFD1, where cameras store one.
QByteArray dngWithPreview(QSize rawSize, const QByteArray &previewJpeg, int orientation);

// The headers of dngWithPreview() without a preview, up to where its raw data
// would begin: extended (sparse) to dngRawDataOffset() + width * height * 2
// bytes it is a DNG of any declared size that costs nothing on disk.
QByteArray dngHeaderOnly(QSize rawSize);
// The same for a LinearRaw DNG, three 16-bit samples a pixel: extended to
// dngRawDataOffset() + width * height * 6 bytes.
QByteArray linearDngHeaderOnly(QSize size);

// Offset of the raw data in a file made by dngWithPreview().
qsizetype dngRawDataOffset();

// HEIC bytes encoded with libheif at 8 or 10 bits per channel, with the
// orientation stored as the file's rotation and mirror transforms; empty when
// no HEVC encoder is present.
QByteArray heicOf(const QImage &image, int orientation = 1, int bitDepth = 8);
// HEIC as phone cameras write it: the orientation as the rotation and mirror
// transforms, and again in an EXIF block, for readers that only look there.
QByteArray phoneHeicOf(const QImage &image, int orientation);

bool writeFile(const QString &path, const QByteArray &bytes);

// Collects image-loading lines and controls the clock.
struct LogRecorder
{
    QStringList lines;
    qint64 nowNs = 0;
    ImageLoadTelemetry telemetry();
};

// A decoder for the cache that answers only when the test releases a path,
// and gives no image for paths marked as failing. A decode whose gate stays
// shut gives up, failed, after a few seconds and is listed in timedOut(): a
// test that fails before it opens the gate, or a cache that decodes what it
// should not, then fails instead of hanging in the cache's wait for its threads.
class GatedDecoder
{
public:
    static constexpr std::chrono::seconds gateLimit{3};

    QImage decode(const QString &path, QSize size);
    void release(const QString &path);
    void releaseAll();
    void fail(const QString &path);
    int callsFor(const QString &path) const;
    QStringList calls() const;
    QStringList timedOut() const;

private:
    mutable QMutex m_mutex;
    QWaitCondition m_released;
    QSet<QString> m_open;
    QSet<QString> m_failing;
    bool m_all = false;
    QStringList m_calls;
    QStringList m_timedOut;
};

// Opens a gated decoder's gate when it goes out of scope, before the cache
// that uses it waits for its threads; declare it after the cache.
struct GateRelease
{
    GatedDecoder &decoder;
    ~GateRelease() { decoder.releaseAll(); }
};

// Holds the background work of an inspection repository until the test runs
// it, so every interleaving is chosen by the test and nothing waits on a thread.
struct ManualExecutor
{
    std::deque<std::function<void()>> queued;
    InspectionExecutor executor();
    // Runs the work, then delivers the results the way the repository does: on the main thread.
    void runAll();
};

// A session of one photo in `root` whose helper thumbnail its render manifest
// names, read as the window reads it: the photo is solid blue at `photo`
// pixels, its thumbnail red at `thumbnail`, and a private picture outside the
// session green at `elsewhere`. Then `change` is done to the thumbnail: "none",
// "link" (replaced by a link to the private picture), "folder link" (its folder
// replaced by a link to the private picture's), "damaged" or "removed". The
// thumbnail's path as the views ask for it; empty when the session could not
// be made.
QString sessionWithChangedThumbnail(const QString &root, const QString &change, QSize photo,
                                    QSize thumbnail, QSize elsewhere);
