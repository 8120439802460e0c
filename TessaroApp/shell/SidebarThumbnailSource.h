#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <optional>

class AsyncPhotoImageLoader;
class ImageCache;

// Where the sidebar's rows get their thumbnails. A row asks only while it is
// drawn, so only the groups on screen load anything.
class SidebarThumbnailSource : public QObject
{
    Q_OBJECT
public:
    // Thumbnails are 88 by 72 pixels for a 34 by 28 point frame.
    static constexpr QSize pixelSize{88, 72};

    using QObject::QObject;

    // The picture of a group's row for the render path of its first photo (none:
    // nothing to draw). Null while loading, after a failure and without a path;
    // the first call for a group starts its loading.
    virtual QImage thumbnail(const QString &groupID, const std::optional<QString> &renderPath) = 0;

    // Drops what is kept for groups that are no longer listed.
    virtual void retainOnly(const QStringList &groupIDs) = 0;

Q_SIGNALS:
    // What thumbnail() gives for the group may have changed.
    void thumbnailChanged(const QString &groupID);
};

// Thumbnails through the shared image cache: one photo loader per group, which
// keeps the previous picture on screen while a new first photo loads.
class CachedSidebarThumbnailSource : public SidebarThumbnailSource
{
    Q_OBJECT
public:
    // A null cache is the application's shared one.
    explicit CachedSidebarThumbnailSource(ImageCache *cache = nullptr, QObject *parent = nullptr);

    QImage thumbnail(const QString &groupID, const std::optional<QString> &renderPath) override;
    void retainOnly(const QStringList &groupIDs) override;

private:
    ImageCache *m_cache;
    QHash<QString, AsyncPhotoImageLoader *> m_loaders;
};
