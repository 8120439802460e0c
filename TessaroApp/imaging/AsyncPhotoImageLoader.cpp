/*
 * Drives one on-screen photo's image from its request. load() serves a cache hit at once, or else
 * asks the cache for a background decode. finishLoad() accepts only the result whose path and
 * truncated size still match m_loadingPath and m_loadingSize. withdrawPending() takes back the
 * pending decode before a decode of another key is requested, when an inactive loader's request
 * changes, and on destruction. content() then derives what to draw from the image, the failed path
 * and whether the caller gave failure content.
 */
#include "imaging/AsyncPhotoImageLoader.h"

#include "imaging/ImageCache.h"
#include "imaging/ImageDownsampler.h"

#include <QStringBuilder>

// m_cache is a QPointer, so withdrawPending() and the other users can find it null once the cache
// is gone.
AsyncPhotoImageLoader::AsyncPhotoImageLoader(ImageCache *cache, QObject *parent)
    : QObject(parent), m_cache(cache ? cache : &ImageCache::shared())
{}

AsyncPhotoImageLoader::~AsyncPhotoImageLoader()
{
    withdrawPending();
}

void AsyncPhotoImageLoader::withdrawPending()
{
    if (m_loadingPath && m_cache)
        m_cache->withdraw(*m_loadingPath, m_loadingSize, this);
    m_loadingPath.reset();
}

QString AsyncPhotoImageLoader::taskID(const std::optional<QString> &path, QSizeF targetPixelSize)
{
    return path.value_or(QString()) % u'-' %
           ImageLoadTelemetry::sizeText(ImageDownsampler::truncatedPixelSize(targetPixelSize));
}

void AsyncPhotoImageLoader::setHasFailurePlaceholder(bool has)
{
    if (m_hasFailurePlaceholder == has)
        return;
    m_hasFailurePlaceholder = has;
    Q_EMIT contentChanged();
}

void AsyncPhotoImageLoader::setRequest(const std::optional<QString> &path, QSizeF targetPixelSize)
{
    // Requests are compared by their taskID text, so a size that truncates to the same pixels is
    // no change and causes no reload; the exact size is still stored.
    const bool changed = taskID(path, targetPixelSize) != taskID(m_path, m_targetPixelSize);
    m_path = path;
    m_targetPixelSize = targetPixelSize;
    if (!changed)
        return;
    // While inactive, a changed request only drops the pending decode; setActive(true) loads the
    // new one later.
    if (m_active)
        load();
    else
        withdrawPending();
}

void AsyncPhotoImageLoader::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    if (m_active)
        load();
}

AsyncPhotoImageLoader::Content AsyncPhotoImageLoader::content() const
{
    if (!m_image.isNull())
        return Content::Image;
    // Failure content is shown only while the failed path is still the requested one and the
    // caller gave such content; every other case falls to the placeholder.
    if (m_failedPath == m_path && m_hasFailurePlaceholder)
        return Content::FailurePlaceholder;
    return Content::Placeholder;
}

void AsyncPhotoImageLoader::setImage(const QImage &image,
                                     const std::optional<QString> &displayedPath)
{
    m_image = image;
    m_displayedPath = displayedPath;
}

void AsyncPhotoImageLoader::load()
{
    // No path clears the image, the pending decode and any failure, so content() reports
    // Placeholder.
    if (!m_path) {
        setImage({}, std::nullopt);
        withdrawPending();
        m_failedPath.reset();
        Q_EMIT contentChanged();
        return;
    }
    const QString path = *m_path;
    const QSizeF size = m_targetPixelSize;
    const ImageLoadTelemetry &telemetry = m_cache->telemetry();
    const qint64 startedAt = telemetry.now();

    // A hit needs no decode, so any decode still pending for an older request is withdrawn.
    const QImage cached = m_cache->cachedImage(path, size);
    if (!cached.isNull()) {
        setImage(cached, path);
        withdrawPending();
        m_failedPath.reset();
        Q_EMIT contentChanged();
        Q_EMIT imageLoaded(path, cached);
        telemetry.record(QStringLiteral("image_cache_hit"), path,
                         ImageDownsampler::truncatedPixelSize(size), startedAt);
        return;
    }

    // Only a decode that continues the same path keeps the image on screen,
    // unless the caller wants the previous image kept anyway.
    if (m_loadingPath != path && !m_preservesPreviousImage)
        setImage({}, std::nullopt);
    // A decode of the same key already pending is joined again, not redone.
    if (m_loadingPath != path || ImageDownsampler::truncatedPixelSize(m_loadingSize) !=
                                     ImageDownsampler::truncatedPixelSize(size))
        withdrawPending();
    // Recorded before the request so finishLoad() can tell its own result from a stale one;
    // clearing the failure shows the placeholder meanwhile.
    m_loadingPath = path;
    m_loadingSize = size;
    m_failedPath.reset();
    Q_EMIT contentChanged();

    m_cache->requestDecode(
        path, size, this,
        [this, path, size, startedAt](const ImageDecodeResult &result) {
            // Path, size and start time are captured by value so finishLoad() can compare them
            // with the request current when the result arrives.
            finishLoad(path, size, startedAt, result.image, result.stamp, result.storedByCache);
        },
        m_urgency);
}

void AsyncPhotoImageLoader::finishLoad(const QString &path, QSizeF targetPixelSize,
                                       qint64 startedAt, const QImage &image,
                                       const ImageFileStamp &stamp, bool storedByCache)
{
    const QSize size = ImageDownsampler::truncatedPixelSize(targetPixelSize);
    // A result for another path or size than the one now loading is stale.
    if (m_loadingPath != path || ImageDownsampler::truncatedPixelSize(m_loadingSize) != size)
        return;
    // Cleared first, so a later withdrawPending() has no finished decode to take back.
    m_loadingPath.reset();
    const ImageLoadTelemetry &telemetry = m_cache->telemetry();

    if (!image.isNull()) {
        // Stored only when the cache did not store it itself, so the image enters the cache once.
        if (!storedByCache)
            m_cache->store(image, path, targetPixelSize, stamp);
        setImage(image, path);
        m_failedPath.reset();
        Q_EMIT contentChanged();
        Q_EMIT imageLoaded(path, image);
        telemetry.record(QStringLiteral("image_load_complete"), path, size, startedAt);
        return;
    }

    // An image of the same path at another size may stay on screen.
    if (m_displayedPath != path)
        setImage({}, std::nullopt);
    // The stamp's exists flag is kept so failedFileExists() can tell a missing file from an
    // unreadable one.
    m_failedPath = path;
    m_failedFileExists = stamp.exists;
    Q_EMIT contentChanged();
    Q_EMIT imageFailed(path);
    telemetry.record(QStringLiteral("image_load_failed"), path, size, startedAt);
}
