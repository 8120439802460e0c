#pragma once

#include "analysis/AnalysisModels.h"

#include <QAbstractListModel>
#include <QHash>
#include <QImage>
#include <QList>

#include <list>

class AsyncPhotoImageLoader;
class ImageCache;

// The export sheet's grid: one row per matching photo. A row's thumbnail is
// loaded only once the view asks for it (that is, once the row is drawn), at
// 320 by 240 pixels through the shared image cache, and only the rows drawn
// last keep a loader.
class PhotoExportGridModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role
    {
        // Qt::DisplayRole: the name the file is exported under.
        // Qt::DecorationRole: the thumbnail, a null QImage while there is none.
        RatingRole = Qt::UserRole + 1, // qint64, 0 for none
        PickedRole,                    // bool
    };

    // A null cache is the application's shared one.
    explicit PhotoExportGridModel(ImageCache *cache = nullptr, QObject *parent = nullptr);
    ~PhotoExportGridModel() override;

    // Rows whose photos are unchanged keep their thumbnails.
    void setPhotos(const QList<AnalysisPhoto> &photos);
    const QList<AnalysisPhoto> &photos() const { return m_photos; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // How many rows keep a loader at most.
    static constexpr int retainedLoaders = 160;

private:
    AsyncPhotoImageLoader *loaderFor(int row) const;

    ImageCache *m_cache;
    QList<AnalysisPhoto> m_photos;
    // Keyed by photo path; most recently drawn first.
    mutable QHash<QString, AsyncPhotoImageLoader *> m_loaders;
    mutable std::list<QString> m_recent;
};
