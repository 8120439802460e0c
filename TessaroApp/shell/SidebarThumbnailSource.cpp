/*
 * Gives each group's row its picture through one photo loader per group id, created on that
 * group's first request. A loader's contentChanged is passed on as thumbnailChanged for its group,
 * so the view redraws the row and calls thumbnail() again to read the finished image. retainOnly()
 * deletes the loaders of groups no longer listed.
 */
#include "shell/SidebarThumbnailSource.h"

#include "imaging/AsyncPhotoImageLoader.h"

#include <QSet>

CachedSidebarThumbnailSource::CachedSidebarThumbnailSource(ImageCache *cache, QObject *parent)
    : SidebarThumbnailSource(parent), m_cache(cache)
{}

QImage CachedSidebarThumbnailSource::thumbnail(const QString &groupID,
                                               const std::optional<QString> &renderPath)
{
    // value() yields null for an id not seen yet.
    AsyncPhotoImageLoader *loader = m_loaders.value(groupID);
    if (!loader) {
        loader = new AsyncPhotoImageLoader(m_cache, this);
        loader->setPreservesPreviousImage(true);
        connect(loader, &AsyncPhotoImageLoader::contentChanged, this,
                [this, groupID] { Q_EMIT thumbnailChanged(groupID); });
        m_loaders.insert(groupID, loader);
        loader->setRequest(renderPath, QSizeF(pixelSize));
        loader->setActive(true);
    }
    loader->setRequest(renderPath, QSizeF(pixelSize)); // loads only when the path changed
    // Still loading or failed both read as a null image, so the row draws its placeholder.
    return loader->content() == AsyncPhotoImageLoader::Content::Image ? loader->image() : QImage();
}

void CachedSidebarThumbnailSource::retainOnly(const QStringList &groupIDs)
{
    const QSet<QString> keep(groupIDs.begin(), groupIDs.end());
    for (auto it = m_loaders.begin(); it != m_loaders.end();) {
        if (keep.contains(it.key())) {
            ++it;
            continue;
        }
        // The entry leaves the map at once, so a later request for this id builds a fresh loader.
        it.value()->deleteLater();
        it = m_loaders.erase(it);
    }
}
