#include "review/ReviewReadAhead.h"

#include "analysis/HelperThumbnails.h"
#include "imaging/ImageCache.h"
#include "review/FilmstripModel.h"
#include "review/ReviewImageSizes.h"

#include <QSet>
#include <QStringBuilder>

#include <algorithm>

namespace {

QStringList withoutRepeats(const QStringList &paths)
{
    QStringList result;
    QSet<QString> seen;
    for (const QString &path : paths) {
        if (!seen.contains(path)) {
            seen.insert(path);
            result << path;
        }
    }
    return result;
}

} // namespace

ReviewReadAhead::ReviewReadAhead(Prefetch prefetch) : m_prefetch(std::move(prefetch))
{
    if (!m_prefetch) {
        m_prefetch = [](const QStringList &paths, QSize size) {
            ImageCache::shared().replaceReadAhead(paths, size, urgencyOf(size));
        };
    }
}

QString ReviewReadAhead::identity(const std::optional<AnalysisGroup> &group,
                                  const std::optional<AnalysisPhoto> &photo)
{
    static const QString none = QStringLiteral("none");
    return (group ? group->id : none) % u'|' % (photo ? photo->path : none) % u'|' %
           QString::number(group ? group->photos.size() : 0);
}

namespace {

// The photos of up to three places either side of the current one and the
// current one, in group order; none when the photo is not in the group.
QList<const AnalysisPhoto *> windowPhotos(const AnalysisGroup &group, const AnalysisPhoto &photo)
{
    const QList<AnalysisPhoto> &photos = group.photos;
    const auto found = std::find(photos.cbegin(), photos.cend(), photo);
    if (found == photos.cend())
        return {};
    const qsizetype position = found - photos.cbegin();
    QList<const AnalysisPhoto *> result;
    const qsizetype last = std::min(position + 3, photos.size() - 1);
    for (qsizetype k = std::max<qsizetype>(0, position - 3); k <= last; ++k)
        result << &photos.at(k);
    return result;
}

// The files the photos are read from, one source each; photos without one are left out.
QStringList sourcesOf(const QList<const AnalysisPhoto *> &photos,
                      std::optional<QString> (*source)(const AnalysisPhoto &))
{
    QStringList paths;
    for (const AnalysisPhoto *photo : photos) {
        if (const std::optional<QString> path = source(*photo))
            paths << *path;
    }
    return paths;
}

std::optional<QString> renderPathOf(const AnalysisPhoto &photo)
{
    return photo.renderPath();
}

// The file of a photo's first picture, when it has one of its own (a JPEG
// without the helper's thumbnail).
std::optional<QString> firstPaintOf(const AnalysisPhoto &photo)
{
    if (FilmstripModel::thumbnailSize(photo) != ReviewImageSizes::firstPaint)
        return std::nullopt;
    return photo.renderPath();
}

// The filmstrip's cells read at its own size.
std::optional<QString> filmstripCellOf(const AnalysisPhoto &photo)
{
    if (FilmstripModel::thumbnailSize(photo) != ReviewImageSizes::filmstripThumbnail)
        return std::nullopt;
    return FilmstripModel::thumbnailSource(photo);
}

} // namespace

QStringList ReviewReadAhead::windowPaths(const AnalysisGroup &group, const AnalysisPhoto &photo)
{
    return sourcesOf(windowPhotos(group, photo), renderPathOf);
}

namespace {

// Where the group is in `groups`, trying where it was found last; -1 when it is not there.
qsizetype groupPosition(const QList<AnalysisGroup> &groups, const QString &groupID,
                        RememberedIndex &foundAt)
{
    return foundAt.find(groups, [&](const AnalysisGroup &group) { return group.id == groupID; })
        .value_or(-1);
}

// The first photos of up to two groups either side of the group at `position`.
QList<const AnalysisPhoto *> neighbourPhotosAt(const QList<AnalysisGroup> &groups,
                                               qsizetype position)
{
    if (position < 0)
        return {};
    QList<const AnalysisPhoto *> result;
    const qsizetype last = std::min(position + 2, groups.size() - 1);
    for (qsizetype k = std::max<qsizetype>(0, position - 2); k <= last; ++k) {
        if (k != position && !groups.at(k).photos.isEmpty())
            result << &groups.at(k).photos.constFirst();
    }
    return result;
}

} // namespace

QStringList ReviewReadAhead::neighbourPaths(const QList<AnalysisGroup> &groups,
                                            const QString &groupID)
{
    RememberedIndex foundAt;
    return sourcesOf(neighbourPhotosAt(groups, groupPosition(groups, groupID, foundAt)),
                     renderPathOf);
}

namespace {

// The thumbnails of the next `count` photos met stepping from photo `photoAt`
// of group `groupAt` one way (`step` +1 or -1), into the next groups of
// `groups` when `groupAt` is a place in it, else within `group` only. Photos
// without one count too, so a session without thumbnails is not walked to its
// end at every key.
void collectThumbnails(
    QStringList &into, const AnalysisGroup &group, qsizetype photoAt,
    const QList<AnalysisGroup> &groups, qsizetype groupAt, int step, int count,
    std::optional<QString> (*source)(const AnalysisPhoto &) = HelperThumbnails::of)
{
    const AnalysisGroup *walked = &group;
    qsizetype at = photoAt;
    for (int visited = 0; visited < count; ++visited) {
        at += step;
        if (at < 0 || at >= walked->photos.size()) {
            // On into the neighbouring group, past empty ones, as the keys go.
            if (groupAt < 0)
                return;
            do {
                groupAt += step;
                if (groupAt < 0 || groupAt >= groups.size())
                    return;
            } while (groups.at(groupAt).photos.isEmpty());
            walked = &groups.at(groupAt);
            at = step > 0 ? 0 : walked->photos.size() - 1;
        }
        if (const std::optional<QString> thumbnail = source(walked->photos.at(at)))
            into << *thumbnail;
    }
}

QStringList travelThumbnailsAt(const AnalysisGroup &group, qsizetype photoAt,
                               const QList<AnalysisGroup> &groups, qsizetype groupAt, bool forward)
{
    QStringList paths;
    if (const std::optional<QString> own = HelperThumbnails::of(group.photos.at(photoAt)))
        paths << *own;
    const int step = forward ? 1 : -1;
    collectThumbnails(paths, group, photoAt, groups, groupAt, step,
                      ReviewReadAhead::thumbnailsAhead);
    collectThumbnails(paths, group, photoAt, groups, groupAt, -step,
                      ReviewReadAhead::thumbnailsBehind);
    return withoutRepeats(paths);
}

// The first pictures of the photos without a thumbnail along the way of travel, then those of
// the filmstrip's cells around the photo and of the neighbouring groups.
QStringList firstPaintsAt(const AnalysisGroup &group, qsizetype photoAt,
                          const QList<AnalysisGroup> &groups, qsizetype groupAt, bool forward,
                          const QList<const AnalysisPhoto *> &cells)
{
    QStringList paths;
    if (const std::optional<QString> own = firstPaintOf(group.photos.at(photoAt)))
        paths << *own;
    const int step = forward ? 1 : -1;
    collectThumbnails(paths, group, photoAt, groups, groupAt, step,
                      ReviewReadAhead::firstPaintsAhead, firstPaintOf);
    collectThumbnails(paths, group, photoAt, groups, groupAt, -step,
                      ReviewReadAhead::firstPaintsBehind, firstPaintOf);
    paths << sourcesOf(cells, firstPaintOf);
    return withoutRepeats(paths);
}

qsizetype photoPosition(const AnalysisGroup &group, const AnalysisPhoto &photo)
{
    const auto found = std::find(group.photos.cbegin(), group.photos.cend(), photo);
    return found == group.photos.cend() ? -1 : found - group.photos.cbegin();
}

} // namespace

QStringList ReviewReadAhead::travelThumbnails(const AnalysisGroup &group,
                                              const AnalysisPhoto &photo,
                                              const QList<AnalysisGroup> &groups, bool forward)
{
    const qsizetype photoAt = photoPosition(group, photo);
    if (photoAt < 0)
        return {};
    RememberedIndex foundAt;
    return travelThumbnailsAt(group, photoAt, groups, groupPosition(groups, group.id, foundAt),
                              forward);
}

QList<ReviewReadAheadRequest> ReviewReadAhead::requests(const std::optional<AnalysisGroup> &group,
                                                        const std::optional<AnalysisPhoto> &photo,
                                                        const QList<AnalysisGroup> &groups,
                                                        bool forward)
{
    RememberedIndex foundAt;
    return requests(group, photo, groups, forward, foundAt);
}

QList<ReviewReadAheadRequest> ReviewReadAhead::requests(const std::optional<AnalysisGroup> &group,
                                                        const std::optional<AnalysisPhoto> &photo,
                                                        const QList<AnalysisGroup> &groups,
                                                        bool forward, RememberedIndex &groupFoundAt)
{
    if (!group || !photo)
        return {};
    const qsizetype photoAt = photoPosition(*group, *photo);
    if (photoAt < 0)
        return {};
    const qsizetype groupAt = groupPosition(groups, group->id, groupFoundAt);
    const QList<const AnalysisPhoto *> window = windowPhotos(*group, *photo);
    const QList<const AnalysisPhoto *> all = window + neighbourPhotosAt(groups, groupAt);
    // The thumbnails first: they are what keeps a photo on screen at every key;
    // where the helper made none yet, the first pictures of the photos' own
    // files stand in for them. The filmstrip's cells are read from the files
    // its model reads them from, at its sizes.
    return {
        {travelThumbnailsAt(*group, photoAt, groups, groupAt, forward),
         ReviewImageSizes::helperThumbnail},
        {firstPaintsAt(*group, photoAt, groups, groupAt, forward, all),
         ReviewImageSizes::firstPaint},
        {withoutRepeats(sourcesOf(all, renderPathOf)), ReviewImageSizes::previewBase},
        {sourcesOf(window, renderPathOf), ReviewImageSizes::previewSharp},
        {withoutRepeats(sourcesOf(all, filmstripCellOf)), ReviewImageSizes::filmstripThumbnail}};
}

DecodeUrgency ReviewReadAhead::urgencyOf(QSize targetPixelSize)
{
    // A thumbnail takes a few milliseconds: it goes with the screen's own
    // images (after them, as the stage asks first), so that a base read of a
    // photo ahead never holds up the picture of the next keys.
    if (targetPixelSize == ReviewImageSizes::helperThumbnail)
        return DecodeUrgency::Shown;
    // A first picture takes about a tenth of a base image: the upcoming photos'
    // go before their bases, on the threads that yield to the interface.
    return targetPixelSize == ReviewImageSizes::previewBase ||
                   targetPixelSize == ReviewImageSizes::firstPaint
               ? DecodeUrgency::Upcoming
               : DecodeUrgency::Background;
}

bool ReviewReadAhead::update(const std::optional<AnalysisGroup> &group,
                             const std::optional<AnalysisPhoto> &photo,
                             const QList<AnalysisGroup> &groups)
{
    const QString current = identity(group, photo);
    if (m_identity == current)
        return false;
    m_identity = current;
    if (group && photo) {
        // The way of travel: along the list of groups, then within the group.
        const qsizetype groupAt = groupPosition(groups, group->id, m_groupFoundAt);
        const qsizetype photoAt = photoPosition(*group, *photo);
        if (group->id == m_lastGroupID) {
            if (photoAt != m_lastPhotoAt && photoAt >= 0 && m_lastPhotoAt >= 0)
                m_forward = photoAt > m_lastPhotoAt;
        } else if (groupAt >= 0 && m_lastGroupAt >= 0) {
            m_forward = groupAt > m_lastGroupAt;
        }
        m_lastGroupAt = groupAt;
        m_lastGroupID = group->id;
        m_lastPhotoAt = photoAt;
    }
    for (const ReviewReadAheadRequest &request :
         requests(group, photo, groups, m_forward, m_groupFoundAt))
        m_prefetch(request.paths, request.targetPixelSize);
    return true;
}
