#include "imaging/ImageCache.h"

#include "imaging/BackgroundThreadPriority.h"
#include "imaging/EmbeddedJpegPreview.h"
#include "imaging/ImageDownsampler.h"
#include "imaging/PhotoReadPools.h"
#include "imaging/SharedPhotoDecoder.h"
#include "platform/CrashSignalHandler.h"
#include "platform/MemoryAllocator.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <algorithm>

namespace {

const QString reasonNone = QStringLiteral("none");

int defaultDecodeThreads()
{
    return std::clamp(QThread::idealThreadCount() - 1, 2, 4);
}

bool isLater(DecodeUrgency urgency)
{
    return urgency >= DecodeUrgency::Refinement;
}

// A read for the screen larger than the first picture: a base or sharp image, which takes a
// whole decode of the file.
bool isLargeForScreen(const CacheKey &key)
{
    return ImageDownsampler::maximumPixelSize(key.size()) >
           ImageDownsampler::maximumPixelSize(EmbeddedJpegPreview::firstPictureSize);
}

} // namespace

size_t qHash(const CacheKey &key, size_t seed)
{
    return qHashMulti(seed, key.path, key.width, key.height);
}

struct ImageCache::DecodeJob
{
    CacheKey key;
    // The read-ahead asked for it: it runs, and is kept, whoever still waits.
    bool readAhead = false;
    DecodeUrgency readAheadUrgency = DecodeUrgency::Background;
    qint64 startedAt = 0;
    QList<Waiter> waiters;
    // Guarded by the queue's mutex.
    DecodeUrgency urgency = DecodeUrgency::Background;
    bool staged = false; // asked for in this pass of the event loop, not queued yet
    bool begun = false;
    bool runsLater = false;
    bool runsAhead = false;
    bool onScreenThread = false; // runs at the interface's priority
    // Main thread only. A read of the same key begun on a lowered thread that this one, for
    // the screen, overtakes; and, on that read, the one overtaking it.
    std::shared_ptr<DecodeJob> overtaken;
    std::weak_ptr<DecodeJob> overtakenBy;
    bool finished = false;
};

ImageCache::ImageCache(ImageCacheOptions options, QObject *parent)
    : QObject(parent), m_maxItems(options.maxItems), m_maxBytes(options.maxBytes),
      m_decode(options.decode
                   ? std::move(options.decode)
                   : ImageDecodeFunction([](const QString &path, QSize size) {
                         const auto fromFile = [](const QString &file, QSize side) {
                             return SharedPhotoDecoder::shared().image(file, side);
                         };
                         // A photo's first picture: its embedded preview where it
                         // has one, at once.
                         if (size == EmbeddedJpegPreview::firstPictureSize)
                             return EmbeddedJpegPreview::firstPicture(path, size, fromFile);
                         return fromFile(path, size);
                     })),
      m_telemetry(std::move(options.telemetry))
{
    m_maxWorkers = options.decodeThreads > 0 ? options.decodeThreads : defaultDecodeThreads();
    m_pool.setMaxThreadCount(m_maxWorkers);
    m_pool.setObjectName(QStringLiteral("ImageCache decoding"));
    m_maxScreenWorkers = std::max(1, options.screenThreads);
    m_screenPool.setMaxThreadCount(m_maxScreenWorkers);
    m_screenPool.setObjectName(QStringLiteral("ImageCache screen decoding"));
}

ImageCache::~ImageCache()
{
    stopDecoding();
}

void ImageCache::stopDecoding(std::chrono::milliseconds maxWait)
{
    {
        QMutexLocker lock(&m_queueMutex);
        for (JobQueue &queue : m_queues) {
            for (const std::shared_ptr<DecodeJob> &job : queue)
                m_inFlight.remove(job->key);
            queue.clear();
        }
        for (const std::shared_ptr<DecodeJob> &job : std::as_const(m_staged))
            m_inFlight.remove(job->key);
        m_staged.clear();
    }
    const QDeadlineTimer deadline =
        maxWait.count() < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(maxWait);
    const auto left = [&deadline] {
        return deadline.isForever() ? -1 : int(std::max<qint64>(0, deadline.remainingTime()));
    };
    m_screenPool.waitForDone(left());
    m_pool.waitForDone(left());
}

ImageCache &ImageCache::shared()
{
    // Never destroyed, so that its decoding threads never wait for a decode
    // among the process's static objects.
    static ImageCache *const cache = [] {
        auto *created = new ImageCache;
        created->leaveDecodesBehindAtExit();
        return created;
    }();
    return *cache;
}

void ImageCache::leaveDecodesBehindAtExit()
{
    PhotoReadPools::leaveBehindAtExit(m_pool,
                                      [this] { stopDecoding(std::chrono::milliseconds(0)); });
    PhotoReadPools::leaveBehindAtExit(m_screenPool, [] {});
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
    bool evictedAny = false;
    while (m_order.size() > 1 && (qsizetype(m_order.size()) > m_maxItems || m_bytes > m_maxBytes)) {
        evictedAny = true;
        const CacheKey evicted = m_order.front();
        m_order.pop_front();
        m_bytes -= m_entries.value(evicted).bytes;
        m_entries.remove(evicted);
        m_telemetry.recordCacheEvent(QStringLiteral("image_cache_evict"), evicted.path,
                                     evicted.size(), std::nullopt, m_entries.size(), 0, reasonNone);
    }
    // Freed images stay in the allocator for the next decodes to reuse, up to a slack.
    if (evictedAny)
        MemoryAllocator::releaseFreedMemory();
}

void ImageCache::replaceReadAhead(const QStringList &paths, QSizeF targetPixelSize,
                                  DecodeUrgency urgency)
{
    dropStaleReadAhead(QSet<QString>(paths.cbegin(), paths.cend()),
                       ImageDownsampler::truncatedPixelSize(targetPixelSize));
    prefetch(paths, targetPixelSize, urgency);
}

void ImageCache::prefetch(const QStringList &paths, QSizeF targetPixelSize, DecodeUrgency urgency)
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
            startDecode(key, true, urgency);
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
                               std::function<void(const ImageDecodeResult &)> done,
                               DecodeUrgency urgency)
{
    const CacheKey key = cacheKey(path, targetPixelSize);
    std::shared_ptr<DecodeJob> job = m_inFlight.value(key);
    if (job && urgency == DecodeUrgency::Shown && !isLargeForScreen(key) &&
        readsBelowTheInterface(*job)) {
        // The small image of the photo on screen does not wait for a read-ahead that already
        // reads it on a thread yielding to every program beside it (a quarter of a core on a
        // busy machine): it is read again at the interface's priority, and whichever read ends
        // first serves the view.
        const std::shared_ptr<DecodeJob> lowered = job;
        job = startDecode(key, false, urgency);
        job->overtaken = lowered;
        lowered->overtakenBy = job;
    } else if (!job) {
        job = startDecode(key, false, urgency);
    } else {
        QMutexLocker lock(&m_queueMutex);
        if (urgency < job->urgency)
            requeue(job, urgency);
    }
    job->waiters.append(Waiter{receiver, std::move(done), urgency});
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
    if (job->waiters.isEmpty() && !job->readAhead) {
        // Nobody wants it any more: dropped unless it has begun, in which case
        // it finishes and the cache keeps it.
        QMutexLocker lock(&m_queueMutex);
        if (!job->begun) {
            unqueue(job);
            m_inFlight.remove(key);
            // The lowered read it overtook, still running, is the key's read again.
            if (job->overtaken && !job->overtaken->finished)
                m_inFlight.insert(key, job->overtaken);
            // Smaller sizes of the photo left to its read go to the other threads again.
            startWorkerIfNeeded();
        }
        return;
    }
    // Only as urgent as those still waiting.
    DecodeUrgency wanted = job->readAhead ? job->readAheadUrgency : DecodeUrgency::Background;
    for (const Waiter &waiter : std::as_const(job->waiters))
        wanted = std::min(wanted, waiter.urgency);
    QMutexLocker lock(&m_queueMutex);
    if (wanted != job->urgency)
        requeue(job, wanted);
}

void ImageCache::dropStaleReadAhead(const QSet<QString> &wanted, QSize size)
{
    QList<CacheKey> dropped;
    QMutexLocker lock(&m_queueMutex);
    for (const std::shared_ptr<DecodeJob> &job : std::as_const(m_inFlight)) {
        if (!job->readAhead || job->key.size() != size || wanted.contains(job->key.path))
            continue;
        // A view waiting for it keeps it; so does a read that has begun.
        const bool waited = std::any_of(job->waiters.cbegin(), job->waiters.cend(),
                                        [](const Waiter &waiter) { return bool(waiter.receiver); });
        if (!waited && unqueue(job))
            dropped << job->key;
    }
    lock.unlock();
    for (const CacheKey &key : std::as_const(dropped)) {
        m_inFlight.remove(key);
        m_telemetry.recordCacheEvent(QStringLiteral("image_prefetch_dropped"), key.path, key.size(),
                                     std::nullopt, m_entries.size(), m_inFlight.size(), reasonNone);
    }
}

std::shared_ptr<ImageCache::DecodeJob> ImageCache::startDecode(const CacheKey &key, bool readAhead,
                                                               DecodeUrgency urgency)
{
    auto job = std::make_shared<DecodeJob>();
    job->key = key;
    job->readAhead = readAhead;
    job->readAheadUrgency = urgency;
    job->urgency = urgency;
    job->startedAt = m_telemetry.now();
    m_inFlight.insert(key, job);
    QMutexLocker lock(&m_queueMutex);
    job->staged = true;
    m_staged.push_back(job);
    startWorkerIfNeeded();
    return job;
}

void ImageCache::requeue(const std::shared_ptr<DecodeJob> &job, DecodeUrgency urgency)
{
    if (job->staged) {
        job->urgency = urgency; // queued there when the pass ends
        return;
    }
    if (!unqueue(job))
        return;
    job->urgency = urgency;
    m_queues.at(size_t(urgency)).push_back(job);
    startWorkerIfNeeded();
}

bool ImageCache::unqueue(const std::shared_ptr<DecodeJob> &job)
{
    if (job->begun)
        return false;
    if (job->staged) {
        m_staged.removeOne(job);
        job->staged = false;
        return true;
    }
    JobQueue &queue = m_queues.at(size_t(job->urgency));
    const auto found = std::find(queue.begin(), queue.end(), job);
    if (found != queue.end())
        queue.erase(found);
    return true;
}

void ImageCache::startWorkerIfNeeded()
{
    // Not at once: the other sizes of the same photo that the caller is about
    // to ask for in this pass would find the file already being read at a
    // smaller size, by a new thread or one that just finished another photo,
    // and have to read it again.
    if (m_startPosted)
        return;
    m_startPosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            QMutexLocker lock(&m_queueMutex);
            m_startPosted = false;
            for (const std::shared_ptr<DecodeJob> &job : std::as_const(m_staged)) {
                job->staged = false;
                m_queues.at(size_t(job->urgency)).push_back(job);
            }
            m_staged.clear();
            startWorkers();
        },
        Qt::QueuedConnection);
}

void ImageCache::startWorkers()
{
    // The screen's threads are made here, on the main thread, whose priority they keep.
    const JobQueue &shownQueue = m_queues.at(size_t(DecodeUrgency::Shown));
    auto shown = qsizetype(std::count_if(
        shownQueue.cbegin(), shownQueue.cend(),
        [](const std::shared_ptr<DecodeJob> &job) { return !isLargeForScreen(job->key); }));
    const qsizetype largeShown = qsizetype(shownQueue.size()) - shown;
    for (; m_screenWorkers < m_maxScreenWorkers && shown > 0; --shown) {
        ++m_screenWorkers;
        m_screenPool.start([this] {
            CrashSignalHandler::installThreadAlternateStack(); // decodes hostile files
            runWorker(true);
        });
    }
    qsizetype queued = largeShown;
    for (size_t urgency = size_t(DecodeUrgency::Shown) + 1; urgency < m_queues.size(); ++urgency)
        queued += qsizetype(m_queues.at(urgency).size());
    for (; m_workers < m_maxWorkers && queued > 0; --queued) {
        ++m_workers;
        m_pool.start([this] {
            CrashSignalHandler::installThreadAlternateStack(); // decodes hostile files
            BackgroundThreadPriority::lowerCurrentThread(BackgroundThreadPriority::decodingSteps);
            runWorker(false);
        });
    }
}

QList<std::shared_ptr<ImageCache::DecodeJob>> ImageCache::takeSiblings(const DecodeJob &job,
                                                                       bool forScreen)
{
    // Only the sizes the job's own read already holds: a larger one would make
    // the job read the file at a larger scale (a 1/2-scale decode where 1/4
    // would do) and hold up the image it was taken for.
    const int side = ImageDownsampler::maximumPixelSize(job.key.size());
    QList<std::shared_ptr<DecodeJob>> siblings;
    for (size_t urgency = forScreen ? 0 : 1; urgency < m_queues.size(); ++urgency) {
        JobQueue &queue = m_queues.at(urgency);
        for (auto it = queue.begin(); it != queue.end();) {
            if ((*it)->key.path != job.key.path ||
                ImageDownsampler::maximumPixelSize((*it)->key.size()) > side) {
                ++it;
                continue;
            }
            (*it)->begun = true;
            (*it)->onScreenThread = forScreen;
            siblings << *it;
            it = queue.erase(it);
        }
    }
    return siblings;
}

bool ImageCache::readsBelowTheInterface(const DecodeJob &job)
{
    QMutexLocker lock(&m_queueMutex);
    return job.begun && !job.onScreenThread;
}

bool ImageCache::awaitsScreenRead(const DecodeJob &job) const
{
    const int side = ImageDownsampler::maximumPixelSize(job.key.size());
    const JobQueue &shown = m_queues.at(size_t(DecodeUrgency::Shown));
    return std::any_of(shown.cbegin(), shown.cend(), [&](const std::shared_ptr<DecodeJob> &each) {
        return each->key.path == job.key.path && !isLargeForScreen(each->key) &&
               ImageDownsampler::maximumPixelSize(each->key.size()) >= side;
    });
}

std::shared_ptr<ImageCache::DecodeJob> ImageCache::takeNextJob(bool forScreen)
{
    // The screen's threads take only the screen's small images (first
    // pictures, the helper's thumbnails), at the interface's priority, so the
    // photo a key reached is drawn within a frame or two whatever else runs.
    // Its base and sharp images, whole decodes of the file, run on the other
    // threads, first of all, below the interface: at its priority they took
    // the processor time the main thread needs to take the keys and draw.
    const size_t end = forScreen ? 1 : m_queues.size();
    // Later work takes at most half the other threads: the rest start the
    // upcoming photos at once, and on a busy machine the decodes that matter
    // more are not starved of processor time by those that can wait.
    const int laterLimit = std::max(1, m_maxWorkers / 2);
    // And one of them is always left to the screen's base images: the
    // read-ahead never takes every thread.
    const int aheadLimit = std::max(1, m_maxWorkers - 1);
    const auto wanted = [forScreen](const DecodeJob &job) {
        const bool screens = job.urgency == DecodeUrgency::Shown && !isLargeForScreen(job.key);
        return screens == forScreen;
    };
    // A job asked for in the pass still running is queued when it ends; a
    // thread does not take less urgent work meanwhile, which would hold it up
    // for a whole decode.
    size_t stagedUrgency = m_queues.size();
    for (const std::shared_ptr<DecodeJob> &job : std::as_const(m_staged)) {
        if (wanted(*job))
            stagedUrgency = std::min(stagedUrgency, size_t(job->urgency));
    }
    for (size_t urgency = 0; urgency < end; ++urgency) {
        if (urgency > stagedUrgency)
            return {};
        JobQueue &queue = m_queues.at(urgency);
        // A smaller size of a photo whose small image for the screen waits to
        // start is left to that read, which cuts it from its own image.
        const auto taken = std::find_if(
            queue.begin(), queue.end(), [&](const std::shared_ptr<DecodeJob> &candidate) {
                return wanted(*candidate) && (forScreen || !awaitsScreenRead(*candidate));
            });
        if (taken == queue.end())
            continue;
        const bool later = isLater(DecodeUrgency(urgency));
        const bool ahead = DecodeUrgency(urgency) != DecodeUrgency::Shown;
        if (later && m_runningLater >= laterLimit)
            return {};
        if (ahead && m_runningAhead >= aheadLimit)
            return {};
        std::shared_ptr<DecodeJob> job = *taken;
        queue.erase(taken);
        job->begun = true;
        job->onScreenThread = forScreen;
        job->runsLater = later;
        job->runsAhead = ahead;
        if (later)
            ++m_runningLater;
        if (ahead)
            ++m_runningAhead;
        return job;
    }
    return {};
}

void ImageCache::runWorker(bool forScreen)
{
    for (;;) {
        std::shared_ptr<DecodeJob> job;
        QList<std::shared_ptr<DecodeJob>> siblings;
        {
            QMutexLocker lock(&m_queueMutex);
            job = takeNextJob(forScreen);
            if (!job) {
                --(forScreen ? m_screenWorkers : m_workers);
                return;
            }
            siblings = takeSiblings(*job, forScreen);
        }
        // One read of the file at the job's size; the smaller sizes are scaled
        // from it.
        const QSize decodeSize = job->key.size();
        // Stamp before reading: if the file changes meanwhile, the entry
        // already describes the old bytes and is not served again.
        const ImageFileStamp stamp = ImageFileStamp::of(job->key.path);
        QImage decoded;
        try {
            decoded = m_decode(job->key.path, decodeSize);
        } catch (...) {
            decoded = QImage();
        }
        siblings.prepend(job);
        for (const std::shared_ptr<DecodeJob> &each : std::as_const(siblings)) {
            const QImage image = ImageDownsampler::fittedImage(
                decoded, ImageDownsampler::maximumPixelSize(each->key.size()));
            QMetaObject::invokeMethod(
                this, [this, each, image, stamp] { finishDecode(each, image, stamp); },
                Qt::QueuedConnection);
        }
        QMutexLocker lock(&m_queueMutex);
        if (job->runsLater)
            --m_runningLater;
        if (job->runsAhead)
            --m_runningAhead;
    }
}

void ImageCache::finishDecode(const std::shared_ptr<DecodeJob> &job, const QImage &image,
                              const ImageFileStamp &stamp)
{
    // Only a job that never began leaves the in-flight list early (withdrawn, or
    // dropped by stopDecoding()); one that ran stays there until now, so any
    // later request of the key joined it, unless a read for the screen
    // overtook it, which then holds the key.
    job->finished = true;
    const auto current = m_inFlight.constFind(job->key);
    if (current != m_inFlight.cend() && current.value() == job)
        m_inFlight.erase(current);
    QList<Waiter> waiters = job->waiters;
    // A lowered read that ends before the read overtaking it began serves that one's views,
    // and the second read is not made.
    if (const std::shared_ptr<DecodeJob> overtaker = job->overtakenBy.lock()) {
        QMutexLocker lock(&m_queueMutex);
        if (unqueue(overtaker)) {
            lock.unlock();
            if (m_inFlight.value(job->key) == overtaker)
                m_inFlight.remove(job->key);
            waiters += overtaker->waiters;
        }
    }
    bool stored = false;
    const bool anyoneWaits =
        std::any_of(waiters.cbegin(), waiters.cend(),
                    [](const Waiter &waiter) { return bool(waiter.receiver); });
    if (job->readAhead) {
        finishPrefetch(*job, image, stamp, stored);
    } else if (!anyoneWaits && !image.isNull() && !holdsCurrent(job->key, stamp)) {
        // Withdrawn while it ran: kept for whoever steps back to it.
        store(image, job->key.path, job->key.size(), stamp);
        stored = true;
    }
    const ImageDecodeResult result{image, stamp, stored};
    for (const Waiter &waiter : std::as_const(waiters)) {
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
    // Also a read that a read for the screen overtook, no longer in flight, still hands back.
    do {
        m_screenPool.waitForDone();
        m_pool.waitForDone();
        QCoreApplication::sendPostedEvents(this);
    } while (!m_inFlight.isEmpty());
}
