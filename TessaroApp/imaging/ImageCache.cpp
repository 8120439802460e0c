#include "imaging/ImageCache.h"

#include "imaging/ImageDownsampler.h"

#include <QCoreApplication>
#include <QThread>

namespace {

// Queued ahead of read-ahead decodes: a photo the user is looking at.
constexpr int viewPriority = 1;
constexpr int readAheadPriority = 0;

const QString reasonNone = QStringLiteral("none");

int defaultDecodeThreads()
{
    return std::clamp(QThread::idealThreadCount() - 1, 2, 4);
}

} // namespace

size_t qHash(const CacheKey &key, size_t seed)
{
    return qHashMulti(seed, key.path, key.width, key.height);
}

struct ImageCache::DecodeJob
{
    CacheKey key;
    bool readAhead = false;
    qint64 startedAt = 0;
    // Set by whichever queued runnable of this job runs first; a view that
    // joins a read-ahead queues a second, more urgent runnable for the job.
    // The main thread claims a job itself to drop it before it begins.
    std::atomic<bool> claimed{false};
    // Set when the views that moved a read-ahead ahead are all gone: its
    // urgent runnable then leaves the work to the read-ahead one. Null while
    // the job is not moved ahead.
    std::shared_ptr<std::atomic<bool>> urgentWithdrawn;
    QList<Waiter> waiters;
};

ImageCache::ImageCache(ImageCacheOptions options, QObject *parent)
    : QObject(parent), m_maxItems(options.maxItems), m_maxBytes(options.maxBytes),
      m_decode(options.decode ? std::move(options.decode)
                              : ImageDecodeFunction(ImageDownsampler::downsampledImage)),
      m_telemetry(std::move(options.telemetry))
{
    m_pool.setMaxThreadCount(options.decodeThreads > 0 ? options.decodeThreads
                                                       : defaultDecodeThreads());
    m_pool.setObjectName(QStringLiteral("ImageCache decoding"));
}

ImageCache::~ImageCache()
{
    m_pool.clear();
    m_pool.waitForDone();
}

ImageCache &ImageCache::shared()
{
    static ImageCache cache;
    // The cache itself is destroyed only among the process's static objects,
    // after the image plugins a running decode still needs may be gone: so
    // decodes are drained while the application object still exists.
    static const bool drainsBeforeExit = [] {
        qAddPostRoutine([] {
            ImageCache &shared = ImageCache::shared();
            shared.m_pool.clear();
            shared.m_pool.waitForDone();
        });
        return true;
    }();
    Q_UNUSED(drainsBeforeExit);
    return cache;
}

CacheKey ImageCache::cacheKey(const QString &path, QSizeF targetPixelSize)
{
    const QSize size = ImageDownsampler::truncatedPixelSize(targetPixelSize);
    return {path, size.width(), size.height()};
}

bool ImageCache::holdsCurrent(const CacheKey &key, const ImageFileStamp &stamp) const
{
    const auto found = m_entries.constFind(key);
    return found != m_entries.constEnd() && found->stamp == stamp;
}

QImage ImageCache::cachedImage(const QString &path, QSizeF targetPixelSize)
{
    const CacheKey key = cacheKey(path, targetPixelSize);
    const auto found = m_entries.find(key);
    if (found == m_entries.end() || found->stamp != ImageFileStamp::of(path))
        return {};
    touch(*found);
    return found->image;
}

void ImageCache::touch(Entry &entry)
{
    m_order.splice(m_order.end(), m_order, entry.position);
}

void ImageCache::store(const QImage &image, const QString &path, QSizeF targetPixelSize,
                       const ImageFileStamp &stamp)
{
    const CacheKey key = cacheKey(path, targetPixelSize);
    auto found = m_entries.find(key);
    if (found == m_entries.end()) {
        m_order.push_back(key);
        found = m_entries.insert(key, Entry{{}, {}, 0, std::prev(m_order.end())});
    }
    m_bytes += image.sizeInBytes() - found->bytes;
    found->image = image;
    found->stamp = stamp;
    found->bytes = image.sizeInBytes();
    touch(*found);
    trimIfNeeded();
    m_telemetry.recordCacheEvent(QStringLiteral("image_cache_store"), path, key.size(),
                                 std::nullopt, m_entries.size(), 0, reasonNone);
}

void ImageCache::trimIfNeeded()
{
    // The most recent entry, the one just stored, always stays, even when it
    // alone exceeds the byte budget.
    while (m_order.size() > 1 && (qsizetype(m_order.size()) > m_maxItems || m_bytes > m_maxBytes)) {
        const CacheKey evicted = m_order.front();
        m_order.pop_front();
        m_bytes -= m_entries.value(evicted).bytes;
        m_entries.remove(evicted);
        m_telemetry.recordCacheEvent(QStringLiteral("image_cache_evict"), evicted.path,
                                     evicted.size(), std::nullopt, m_entries.size(), 0, reasonNone);
    }
}

void ImageCache::prefetch(const QStringList &paths, QSizeF targetPixelSize)
{
    if (paths.isEmpty())
        return;
    const QSize size = ImageDownsampler::truncatedPixelSize(targetPixelSize);
    for (const QString &path : paths) {
        const CacheKey key{path, size.width(), size.height()};
        QString reason;
        if (holdsCurrent(key, ImageFileStamp::of(path))) {
            reason = QStringLiteral("cached");
        } else if (m_inFlight.contains(key)) {
            reason = QStringLiteral("in_flight");
        } else {
            startDecode(key, true, readAheadPriority);
            m_telemetry.recordCacheEvent(QStringLiteral("image_prefetch_queued"), path, size,
                                         std::nullopt, m_entries.size(), m_inFlight.size(),
                                         reasonNone);
            continue;
        }
        m_telemetry.recordCacheEvent(QStringLiteral("image_prefetch_skipped"), path, size,
                                     std::nullopt, m_entries.size(), m_inFlight.size(), reason);
    }
}

void ImageCache::requestDecode(const QString &path, QSizeF targetPixelSize, QObject *receiver,
                               std::function<void(const ImageDecodeResult &)> done)
{
    const CacheKey key = cacheKey(path, targetPixelSize);
    std::shared_ptr<DecodeJob> job = m_inFlight.value(key);
    if (!job) {
        job = startDecode(key, false, viewPriority);
    } else if (job->readAhead && !job->urgentWithdrawn && !job->claimed.load()) {
        // Still queued behind other read-ahead: queue it again, urgently; the
        // runnable that starts first does the work.
        job->urgentWithdrawn = std::make_shared<std::atomic<bool>>(false);
        queueDecode(job, viewPriority, job->urgentWithdrawn);
    }
    job->waiters.append(Waiter{receiver, std::move(done)});
}

void ImageCache::withdraw(const QString &path, QSizeF targetPixelSize, const QObject *receiver)
{
    const CacheKey key = cacheKey(path, targetPixelSize);
    const std::shared_ptr<DecodeJob> job = m_inFlight.value(key);
    if (!job)
        return;
    job->waiters.removeIf([receiver](const Waiter &waiter) {
        return !waiter.receiver || waiter.receiver == receiver;
    });
    if (!job->waiters.isEmpty())
        return;
    if (job->readAhead) {
        if (job->urgentWithdrawn) {
            job->urgentWithdrawn->store(true);
            job->urgentWithdrawn.reset();
        }
        return;
    }
    // Claiming it first means no runnable will begin it; a decode already
    // under way finishes and finds nobody to deliver to.
    if (!job->claimed.exchange(true))
        m_inFlight.remove(key);
}

std::shared_ptr<ImageCache::DecodeJob> ImageCache::startDecode(const CacheKey &key, bool readAhead,
                                                               int priority)
{
    auto job = std::make_shared<DecodeJob>();
    job->key = key;
    job->readAhead = readAhead;
    job->startedAt = m_telemetry.now();
    m_inFlight.insert(key, job);
    queueDecode(job, priority);
    return job;
}

void ImageCache::queueDecode(const std::shared_ptr<DecodeJob> &job, int priority,
                             std::shared_ptr<std::atomic<bool>> withdrawn)
{
    m_pool.start(
        [this, job, withdrawn = std::move(withdrawn)] {
            if ((withdrawn && withdrawn->load()) || job->claimed.exchange(true))
                return;
            // Stamp before reading: if the file changes meanwhile, the entry
            // already describes the old bytes and is not served again.
            const ImageFileStamp stamp = ImageFileStamp::of(job->key.path);
            QImage image;
            try {
                image = m_decode(job->key.path, job->key.size());
            } catch (...) {
                image = QImage();
            }
            QMetaObject::invokeMethod(
                this, [this, job, image, stamp] { finishDecode(job, image, stamp); },
                Qt::QueuedConnection);
        },
        priority);
}

void ImageCache::finishDecode(const std::shared_ptr<DecodeJob> &job, const QImage &image,
                              const ImageFileStamp &stamp)
{
    // A job dropped meanwhile may have made way for a new one of the same key.
    const auto current = m_inFlight.constFind(job->key);
    if (current != m_inFlight.constEnd() && *current == job)
        m_inFlight.remove(job->key);
    bool stored = false;
    if (job->readAhead)
        finishPrefetch(*job, image, stamp, stored);
    const ImageDecodeResult result{image, stamp, stored};
    for (const Waiter &waiter : std::as_const(job->waiters)) {
        if (waiter.receiver)
            waiter.done(result);
    }
}

void ImageCache::finishPrefetch(const DecodeJob &job, const QImage &image,
                                const ImageFileStamp &stamp, bool &stored)
{
    const CacheKey &key = job.key;
    if (holdsCurrent(key, stamp)) {
        // A view stored the same image meanwhile; keep the entry it made.
        m_telemetry.recordCacheEvent(QStringLiteral("image_prefetch_skipped"), key.path, key.size(),
                                     std::nullopt, m_entries.size(), m_inFlight.size(),
                                     QStringLiteral("cached_after_load"));
    } else if (!image.isNull()) {
        store(image, key.path, key.size(), stamp);
        stored = true;
        m_telemetry.recordCacheEvent(QStringLiteral("image_prefetch_complete"), key.path,
                                     key.size(), job.startedAt, m_entries.size(), m_inFlight.size(),
                                     reasonNone);
    } else {
        m_telemetry.recordCacheEvent(QStringLiteral("image_prefetch_failed"), key.path, key.size(),
                                     job.startedAt, m_entries.size(), m_inFlight.size(),
                                     reasonNone);
    }
}

void ImageCache::waitForDecodes()
{
    while (!m_inFlight.isEmpty()) {
        m_pool.waitForDone();
        QCoreApplication::sendPostedEvents(this);
    }
}
