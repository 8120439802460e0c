#include "analysis/HelperThumbnails.h"

#include <QReadWriteLock>

namespace HelperThumbnails {

namespace {

struct Index
{
    QReadWriteLock lock;
    QHash<QString, QString> thumbnails;
};

Index &index()
{
    // Never destroyed: loading threads may still use it while the process ends.
    static auto *const shared = new Index;
    return *shared;
}

} // namespace

void remember(const QHash<QString, QString> &thumbnailByPhotoPath)
{
    if (thumbnailByPhotoPath.isEmpty())
        return;
    Index &shared = index();
    QWriteLocker lock(&shared.lock);
    shared.thumbnails.insert(thumbnailByPhotoPath);
}

std::optional<QString> of(const AnalysisPhoto &photo)
{
    const std::optional<QString> render = photo.renderPath();
    if (!render)
        return std::nullopt;
    Index &shared = index();
    QReadLocker lock(&shared.lock);
    const auto found = shared.thumbnails.constFind(photo.path);
    if (found == shared.thumbnails.cend() || *found == *render)
        return std::nullopt;
    return *found;
}

} // namespace HelperThumbnails
