#pragma once

#include "analysis/AnalysisModels.h"
#include "imaging/ImageCache.h"
#include "workspace/RememberedIndex.h"

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// One read-ahead request to the shared image cache.
struct ReviewReadAheadRequest
{
    QStringList paths;
    QSize targetPixelSize;

    bool operator==(const ReviewReadAheadRequest &) const = default;
};

// Decodes into the shared image cache, before they are asked for, the images
// of the photos around the current one and of the first photos of the
// neighbouring groups, at exactly the sizes the preview and the filmstrip ask
// for, so that stepping through a burst finds them ready. It runs again only
// when the group, the photo or the group's photo count changes, never on a
// rating or a notice.
class ReviewReadAhead
{
public:
    // Starts background decodes and returns at once.
    using Prefetch = std::function<void(const QStringList &paths, QSize targetPixelSize)>;

    // An empty function prefetches into the application's shared image cache.
    explicit ReviewReadAhead(Prefetch prefetch = {});

    // "group_7|/P/a.jpg|12"; "none|none|0" with neither group nor photo.
    static QString identity(const std::optional<AnalysisGroup> &group,
                            const std::optional<AnalysisPhoto> &photo);
    // The render paths of up to three photos either side of the current one and
    // of the current one, in group order; photos with nothing to draw are left
    // out. Empty when the photo is not in the group.
    static QStringList windowPaths(const AnalysisGroup &group, const AnalysisPhoto &photo);
    // The render paths of the first photos of up to two groups either side of
    // `groupID` in `groups`, in order. Empty when the id is not there.
    static QStringList neighbourPaths(const QList<AnalysisGroup> &groups, const QString &groupID);
    // How far the helper's thumbnails are read ahead in the direction of travel,
    // and behind it: at ten keys a second, about two seconds of keys ahead.
    static constexpr int thumbnailsAhead = 24;
    static constexpr int thumbnailsBehind = 2;
    // What the thumbnails read ahead hold at most: each is at most 512 x 512
    // pixels of four bytes.
    static constexpr qint64 thumbnailBytesBound =
        qint64(thumbnailsAhead + thumbnailsBehind) * 512 * 512 * 4;
    // How far the first pictures of photos without a thumbnail (a JPEG read at
    // an eighth of its size) are read ahead and behind: each costs about a tenth
    // of a base image.
    static constexpr int firstPaintsAhead = 6;
    static constexpr int firstPaintsBehind = 1;

    // The helper's thumbnails of the photos the arrow keys reach next from the
    // current one, going on into the following groups of `groups` (the previous
    // ones when `forward` is false): of the next thumbnailsAhead photos that way
    // and thumbnailsBehind the other, nearest first, the way of travel first.
    // Photos without a thumbnail are left out; within its group only when the
    // group is not among `groups`.
    static QStringList travelThumbnails(const AnalysisGroup &group, const AnalysisPhoto &photo,
                                        const QList<AnalysisGroup> &groups, bool forward);

    // The five requests of one run: the thumbnails along the way of travel at
    // the helper's thumbnail size, the first pictures of photos without one
    // along the way and of the filmstrip's cells (ReviewImageSizes::firstPaint),
    // everything at the preview's base size, the window at its sharp size, the
    // other cells at the filmstrip's size. None without
    // a group or photo, or when the photo is not in its group.
    static QList<ReviewReadAheadRequest> requests(const std::optional<AnalysisGroup> &group,
                                                  const std::optional<AnalysisPhoto> &photo,
                                                  const QList<AnalysisGroup> &groups,
                                                  bool forward = true);

    // How soon the cache should decode a request of that size: the helper's
    // thumbnails (a few milliseconds each) with the photo on screen, the base
    // images of the photos the user may step to right after it; sharp copies
    // and filmstrip thumbnails only when nothing more urgent waits.
    static DecodeUrgency urgencyOf(QSize targetPixelSize);

    // Runs when the identity differs from that of the last run (or on the first
    // call); returns whether it ran. The way of travel is the way the photo
    // moved since the last run, forward at first and when it did not move.
    bool update(const std::optional<AnalysisGroup> &group,
                const std::optional<AnalysisPhoto> &photo, const QList<AnalysisGroup> &groups);
    // The pane went away: the next update runs whatever the identity.
    void reset() { m_identity.reset(); }

private:
    // As the public one, looking for the group where `groupFoundAt` says it was found last
    // (and noting there where it is now), so that a session of ten thousand groups is not
    // walked on every photo move.
    static QList<ReviewReadAheadRequest> requests(const std::optional<AnalysisGroup> &group,
                                                  const std::optional<AnalysisPhoto> &photo,
                                                  const QList<AnalysisGroup> &groups, bool forward,
                                                  RememberedIndex &groupFoundAt);

    Prefetch m_prefetch;
    std::optional<QString> m_identity;
    RememberedIndex m_groupFoundAt;
    // Where the last run's photo stood: its group's place in the list (-1 when
    // not there), the group's id and the photo's place in it.
    qsizetype m_lastGroupAt = -1;
    QString m_lastGroupID;
    qsizetype m_lastPhotoAt = -1;
    bool m_forward = true;
};
