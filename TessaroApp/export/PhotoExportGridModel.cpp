/*
 * Gives a view the export sheet's photo list and creates each row's thumbnail loader only when the
 * view first asks for that row's decoration. Loaders are keyed by photo path. m_recent keeps the
 * paths in most-recently-used order, capped at retainedLoaders. Asking for a row moves its path to
 * the front, and a new loader past the cap deletes the least recent one. Each loader reports
 * changes through a lambda that finds its row again by path, because rows can move after
 * setPhotos.
 */
#include "export/PhotoExportGridModel.h"

#include "export/PhotoCopyExporter.h"
#include "export/PhotoExportSheetLayout.h"
#include "imaging/AsyncPhotoImageLoader.h"

PhotoExportGridModel::PhotoExportGridModel(ImageCache *cache, QObject *parent)
    : QAbstractListModel(parent), m_cache(cache)
{}

PhotoExportGridModel::~PhotoExportGridModel() = default;

void PhotoExportGridModel::setPhotos(const QList<AnalysisPhoto> &photos)
{
    // An equal list skips the reset, so a refresh with the same photos neither clears the view nor
    // fetches the thumbnails again.
    if (photos == m_photos)
        return;
    beginResetModel();
    m_photos = photos;
    endResetModel();
}

int PhotoExportGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_photos.size());
}

AsyncPhotoImageLoader *PhotoExportGridModel::loaderFor(int row) const
{
    const AnalysisPhoto &photo = m_photos.at(row);
    AsyncPhotoImageLoader *loader = m_loaders.value(photo.path);
    if (loader) {
        m_recent.remove(photo.path);
        m_recent.push_front(photo.path);
        return loader;
    }
    loader = new AsyncPhotoImageLoader(m_cache, const_cast<PhotoExportGridModel *>(this));
    loader->setPreservesPreviousImage(true);
    const QString path = photo.path;
    auto *self = const_cast<PhotoExportGridModel *>(this);
    connect(loader, &AsyncPhotoImageLoader::contentChanged, self, [self, path] {
        // The row is looked up by path when the signal arrives. If the path is no longer listed,
        // find_if returns the end, row equals size, and no dataChanged is sent.
        const qsizetype row = std::find_if(self->m_photos.cbegin(), self->m_photos.cend(),
                                           [&](const AnalysisPhoto &p) { return p.path == path; }) -
                              self->m_photos.cbegin();
        if (row < self->m_photos.size()) {
            const QModelIndex changed = self->index(int(row));
            Q_EMIT self->dataChanged(changed, changed, {Qt::DecorationRole});
        }
    });
    m_loaders.insert(photo.path, loader);
    m_recent.push_front(photo.path);
    // The new path is at the front, so eviction removes the oldest paths. With a cap of 160,
    // drawing the 161st distinct path deletes the loader of the least recently drawn one.
    while (m_recent.size() > size_t(retainedLoaders)) {
        delete m_loaders.take(m_recent.back());
        m_recent.pop_back();
    }
    loader->setRequest(photo.renderPath(), QSizeF(PhotoExportSheetLayout::thumbnailPixelWidth,
                                                  PhotoExportSheetLayout::thumbnailPixelHeight));
    loader->setActive(true);
    return loader;
}

QVariant PhotoExportGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_photos.size())
        return {};
    const AnalysisPhoto &photo = m_photos.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return PhotoCopyExporter::exportedName(photo);
    case Qt::DecorationRole: {
        const AsyncPhotoImageLoader *loader = loaderFor(index.row());
        return loader->content() == AsyncPhotoImageLoader::Content::Image ? loader->image()
                                                                          : QImage();
    }
    case RatingRole:
        return photo.decision ? photo.decision->rating.value_or(0) : qint64(0);
    case PickedRole:
        return photo.decision && photo.decision->pick;
    default:
        return {};
    }
}
