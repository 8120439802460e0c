#include "review/ReviewReadAhead.h"

#include "imaging/ImageCache.h"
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
            ImageCache::shared().prefetch(paths, size, urgencyOf(size));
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

QStringList ReviewReadAhead::windowPaths(const AnalysisGroup &group, const AnalysisPhoto &photo)
{
    const QList<AnalysisPhoto> &photos = group.photos;
    const auto found = std::find(photos.cbegin(), photos.cend(), photo);
    if (found == photos.cend())
        return {};
    const qsizetype position = found - photos.cbegin();
    QStringList paths;
    const qsizetype last = std::min(position + 3, photos.size() - 1);
    for (qsizetype k = std::max<qsizetype>(0, position - 3); k <= last; ++k) {
        if (const std::optional<QString> path = photos.at(k).renderPath())
            paths << *path;
    }
    return paths;
}

namespace {

// Where the group is in `groups`, trying where it was found last; -1 when it is not there.
qsizetype groupPosition(const QList<AnalysisGroup> &groups, const QString &groupID,
                        RememberedIndex &foundAt)
{
    return foundAt.find(groups, [&](const AnalysisGroup &group) { return group.id == groupID; })
        .value_or(-1);
}

QStringList neighbourPathsAt(const QList<AnalysisGroup> &groups, qsizetype position)
{
    if (position < 0)
        return {};
    QStringList paths;
    const qsizetype last = std::min(position + 2, groups.size() - 1);
    for (qsizetype k = std::max<qsizetype>(0, position - 2); k <= last; ++k) {
        if (k == position || groups.at(k).photos.isEmpty())
            continue;
        if (const std::optional<QString> path = groups.at(k).photos.constFirst().renderPath())
            paths << *path;
    }
    return paths;
}

} // namespace

QStringList ReviewReadAhead::neighbourPaths(const QList<AnalysisGroup> &groups,
                                            const QString &groupID)
{
    RememberedIndex foundAt;
    return neighbourPathsAt(groups, groupPosition(groups, groupID, foundAt));
}

QList<ReviewReadAheadRequest> ReviewReadAhead::requests(const std::optional<AnalysisGroup> &group,
                                                        const std::optional<AnalysisPhoto> &photo,
                                                        const QList<AnalysisGroup> &groups)
{
    RememberedIndex foundAt;
    return requests(group, photo, groups, foundAt);
}

QList<ReviewReadAheadRequest> ReviewReadAhead::requests(const std::optional<AnalysisGroup> &group,
                                                        const std::optional<AnalysisPhoto> &photo,
                                                        const QList<AnalysisGroup> &groups,
                                                        RememberedIndex &groupFoundAt)
{
    if (!group || !photo)
        return {};
    if (std::find(group->photos.cbegin(), group->photos.cend(), *photo) == group->photos.cend())
        return {};
    const QStringList window = windowPaths(*group, *photo);
    const QStringList all = withoutRepeats(
        window + neighbourPathsAt(groups, groupPosition(groups, group->id, groupFoundAt)));
    return {{all, ReviewImageSizes::previewBase},
            {window, ReviewImageSizes::previewSharp},
            {all, ReviewImageSizes::filmstripThumbnail}};
}

DecodeUrgency ReviewReadAhead::urgencyOf(QSize targetPixelSize)
{
    return targetPixelSize == ReviewImageSizes::previewBase ? DecodeUrgency::Upcoming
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
    for (const ReviewReadAheadRequest &request : requests(group, photo, groups, m_groupFoundAt))
        m_prefetch(request.paths, request.targetPixelSize);
    return true;
}
