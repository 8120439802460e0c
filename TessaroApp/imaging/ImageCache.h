#pragma once

#include "imaging/ImageFileStamp.h"
#include "imaging/ImageLoadTelemetry.h"

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <array>
#include <chrono>
#include <deque>
#include <functional>
#include <list>
#include <memory>

// An image at a requested size: the path compared as a whole string and the
// requested size truncated to whole pixels.
struct CacheKey
{
    QString path;
    int width = 0;
    int height = 0;

    QSize size() const { return {width, height}; }
    friend bool operator==(const CacheKey &, const CacheKey &) = default;
};
size_t qHash(const CacheKey &key, size_t seed = 0);

// What a decode delivers back on the main thread.
struct ImageDecodeResult
{
    QImage image;               // null when the file gave no image
    ImageFileStamp stamp;       // the file as it was when the decode began
    bool storedByCache = false; // a read-ahead decode that the cache kept itself
};

// How soon a decode is wanted. The most urgent queued decode starts first, in
// the order asked within one urgency; a stepping user waits for the photo on
// screen, then for the next ones, and only then for anything sharper.
enum class DecodeUrgency
{
    Shown,      // the image of the photo on screen
    Upcoming,   // the photos the user is likely to step to next
    Refinement, // a sharper copy of an image already on its way
    Background, // thumbnails and the rest of the read-ahead
};

// Runs on a decoding thread: the image of `path` fitted within the larger side
// of the requested size, or a null image.
using ImageDecodeFunction = std::function<QImage(const QString &path, QSize targetPixelSize)>;

struct ImageCacheOptions
{
    int maxItems = 240;
    qint64 maxBytes = qint64(1) << 30; // 1 GiB of decoded pixels
    // Empty: SharedPhotoDecoder::shared(), and at EmbeddedJpegPreview::firstPictureSize a
    // photo's embedded preview first.
    ImageDecodeFunction decode;
    ImageLoadTelemetry telemetry;
    int decodeThreads = 0; // 0: a few, leaving cores for the interface
    // At least 1: the threads for the small images of the photo on screen (first pictures,
    // the helper's thumbnails), at the interface's priority.
    int screenThreads = 2;
};

// The process-wide cache of decoded photos, used on the main thread only.
// Least recently used entries leave first, once there are more than
// `maxItems` entries or their pixels take more than `maxBytes`. An entry is
// served only while its file keeps the size and modification time it had when
// it was decoded. Decoding runs on two small pools of its own; results come
// back by queued call, and one decode of a key serves everyone waiting for it.
// The screen's small images (first pictures, the helper's thumbnails) have
// threads of their own that run at the interface's priority, so on a busy
// machine the photo a key reached is drawn within a frame or two; every other
// decode, the screen's base and sharp images first, runs on the other pool,
// whose threads lower their priority (BackgroundThreadPriority) so that the
// main thread gets a core first. There one thread is always left to the
// screen's images, and refinement and background decodes take at most half
// the threads, so the upcoming photos are not held up by them.
//
// A photo is read once for all the sizes asked of it together: decodes start
// only once the main thread is back in its event loop, so every size asked for
// in one pass is queued together, and a decoding thread takes the queued sizes
// of its photo no larger than the one it decodes and scales them from it; a
// larger size is read on its own, so a small image never waits for the slower
// read of a large one.
class ImageCache : public QObject
{
    Q_OBJECT

public:
    explicit ImageCache(ImageCacheOptions options = {}, QObject *parent = nullptr);
    ~ImageCache() override;

    // The single instance of the application, created on first use; quitting
    // leaves its decodes behind (see leaveDecodesBehindAtExit).
    static ImageCache &shared();
    // For a cache that is never destroyed: as the application object goes,
    // the decodes not yet begun are dropped, and the running ones are not
    // waited for (PhotoReadPools).
    void leaveDecodesBehindAtExit();

    static CacheKey cacheKey(const QString &path, QSizeF targetPixelSize);

    // The cached image, refreshing its recency; null on a miss (also when the
    // file changed since it was decoded). Never starts a decode.
    QImage cachedImage(const QString &path, QSizeF targetPixelSize);

    // Inserts or replaces the entry, makes it the most recent and evicts what
    // no longer fits. `stamp` describes the file the image was decoded from.
    void store(const QImage &image, const QString &path, QSizeF targetPixelSize,
               const ImageFileStamp &stamp);

    // Read-ahead: starts a background decode of every path whose key is
    // neither cached nor being decoded; the images are stored as they arrive.
    // Returns at once; does not refresh recency.
    void prefetch(const QStringList &paths, QSizeF targetPixelSize,
                  DecodeUrgency urgency = DecodeUrgency::Background);
    // As prefetch(), replacing the read-ahead asked before at the same size:
    // its decodes of paths no longer named are dropped unless they have begun
    // or a view waits for them, so a user who moved on never waits behind
    // reads of photos left behind.
    void replaceReadAhead(const QStringList &paths, QSizeF targetPixelSize,
                          DecodeUrgency urgency = DecodeUrgency::Background);

    // Decodes the path at the requested size for a view, joining a decode of
    // the same key that is already running or queued (and moving it ahead
    // when the view is in more of a hurry). A small image for the screen whose
    // read has already begun on a lowered thread is read again at the
    // interface's priority; whichever read ends first serves the view. `done` is called on the main
    // thread unless `receiver` is gone by then. The view stores the result
    // itself unless `storedByCache` says the cache already did.
    void requestDecode(const QString &path, QSizeF targetPixelSize, QObject *receiver,
                       std::function<void(const ImageDecodeResult &)> done,
                       DecodeUrgency urgency = DecodeUrgency::Shown);

    // Takes back what `receiver` asked of requestDecode for the key: it is not
    // called for it any more. A view decode nobody waits for any longer is
    // dropped unless it has begun, so it does not hold up the photos that are
    // wanted now; one already running is kept in the cache, where the
    // read-ahead finds it. One the read-ahead asked for still runs, at the
    // read-ahead's urgency.
    void withdraw(const QString &path, QSizeF targetPixelSize, const QObject *receiver);

    qsizetype count() const { return m_entries.size(); }
    qint64 byteCount() const { return m_bytes; }
    qsizetype inFlightCount() const { return m_inFlight.size(); }
    const ImageLoadTelemetry &telemetry() const { return m_telemetry; }

    // Blocks until every queued decode has run and its result was handled.
    // For tests and benchmarks only.
    void waitForDecodes();
    // Drops the decodes not yet begun and waits for the running ones, at most
    // `maxWait` (negative: as long as they take). A decode that outlasts the
    // wait is left to end on its own.
    void stopDecoding(std::chrono::milliseconds maxWait = std::chrono::milliseconds(-1));

private:
    struct Entry
    {
        QImage image;
        ImageFileStamp stamp;
        qint64 bytes = 0;
        std::list<CacheKey>::iterator position;
    };
    struct Waiter
    {
        QPointer<QObject> receiver;
        std::function<void(const ImageDecodeResult &)> done;
        DecodeUrgency urgency = DecodeUrgency::Shown;
    };
    struct DecodeJob;

    using JobQueue = std::deque<std::shared_ptr<DecodeJob>>;

    bool holdsCurrent(const CacheKey &key, const ImageFileStamp &stamp) const;
    void dropStaleReadAhead(const QSet<QString> &wanted, QSize size);
    void touch(Entry &entry);
    void trimIfNeeded();
    std::shared_ptr<DecodeJob> startDecode(const CacheKey &key, bool readAhead,
                                           DecodeUrgency urgency);
    // Moves a job not yet begun to the back of another urgency's queue.
    void requeue(const std::shared_ptr<DecodeJob> &job, DecodeUrgency urgency);
    // Removes a job not yet begun from its queue; false once it has begun.
    bool unqueue(const std::shared_ptr<DecodeJob> &job);
    // All four with m_queueMutex held. `forScreen`: for a thread of the screen's pool.
    void startWorkerIfNeeded();
    std::shared_ptr<DecodeJob> takeNextJob(bool forScreen);
    // The queued jobs of the same path, taken out of their queues; a thread of the other pool
    // leaves the screen's own, which would wait for its slower, lowered read.
    QList<std::shared_ptr<DecodeJob>> takeSiblings(const DecodeJob &job, bool forScreen);
    // Whether the job has begun on a thread of the lowered pool.
    bool readsBelowTheInterface(const DecodeJob &job);
    // Whether a queued image for the screen of the same photo, at least as large, will take the
    // job as its sibling.
    bool awaitsScreenRead(const DecodeJob &job) const;
    void startWorkers();
    void runWorker(bool forScreen);
    void finishDecode(const std::shared_ptr<DecodeJob> &job, const QImage &image,
                      const ImageFileStamp &stamp);
    void finishPrefetch(const DecodeJob &job, const QImage &image, const ImageFileStamp &stamp,
                        bool &stored);

    const int m_maxItems;
    const qint64 m_maxBytes;
    const ImageDecodeFunction m_decode;
    const ImageLoadTelemetry m_telemetry;

    QHash<CacheKey, Entry> m_entries;
    std::list<CacheKey> m_order; // least recently used first
    qint64 m_bytes = 0;
    QHash<CacheKey, std::shared_ptr<DecodeJob>> m_inFlight;

    // Shared with the decoding threads.
    QMutex m_queueMutex;
    std::array<JobQueue, 4> m_queues; // by urgency
    int m_workers = 0;                // runnables of m_pool taking jobs
    int m_screenWorkers = 0;          // runnables of m_screenPool taking jobs
    int m_runningLater = 0;           // running refinement and background decodes
    int m_runningAhead = 0;           // running decodes of anything but the screen's images
    int m_maxWorkers = 1;
    int m_maxScreenWorkers = 1;
    // Jobs asked for in this pass of the event loop; queued, and workers
    // started, once the main thread is back in its loop.
    QList<std::shared_ptr<DecodeJob>> m_staged;
    bool m_startPosted = false;
    QThreadPool m_pool;       // everything but the screen's images, at a lowered priority
    QThreadPool m_screenPool; // the screen's images, at the interface's priority
};
