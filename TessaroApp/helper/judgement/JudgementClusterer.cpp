/*
 * Turns the helper's photos, given in capture order, into clusters. Each photo's cached record is
 * parsed and handed with its capture time to PhotoGrouper. Each resulting group of two or more
 * photos then gets BurstComparison's published shares as its scores, the highest-ranked member as
 * its representative, and the group's confidence.
 */
#include "helper/judgement/JudgementClusterer.h"

#include "helper/judgement/BurstComparison.h"
#include "helper/judgement/PhotoFeatures.h"
#include "helper/judgement/PhotoGrouper.h"

#include <cmath>

QList<PhotoCluster> JudgementClusterer::cluster(const QList<ClusterPhoto> &photos,
                                                double maxGapSeconds) const
{
    std::vector<std::optional<PhotoFeatures>> records;
    records.reserve(photos.size());
    std::vector<GroupingPhoto> grouping;
    grouping.reserve(photos.size());
    for (qsizetype i = 0; i < photos.size(); ++i) {
        records.push_back(PhotoFeatures::fromBytes(photos[i].features));
        // The input is in capture order already; the zero-padded index keeps
        // that order among photos taken in the same millisecond.
        grouping.push_back({qint64(std::llround(photos[i].captureSeconds * 1000)),
                            QStringLiteral("%1").arg(i, 12, 10, QLatin1Char('0')),
                            records.back() ? &*records.back() : nullptr});
    }
    PhotoGroupingOptions options;
    // Seconds become whole milliseconds, a negative gap counting as zero: 2.5 gives 2500 ms, and
    // -1 gives 0.
    options.maxTimeGap =
        std::chrono::milliseconds(std::llround(std::max(0.0, maxGapSeconds) * 1000));
    QList<PhotoCluster> clusters;
    for (const PhotoGroup &group : PhotoGrouper(options).group(grouping)) {
        // A lone photo is no burst: only groups of two or more become clusters.
        if (group.photos.size() < 2)
            continue;
        PhotoCluster cluster;
        std::vector<const PhotoFeatures *> frames;
        for (int photo : group.photos) {
            cluster.members.append(photo);
            // The group's indices point into the input list, and each is dereferenced here, so
            // this relies on every grouped photo having a parsed record.
            frames.push_back(&*records[photo]);
        }
        // The scores published are the ranking the recommendation follows.
        const std::vector<double> published = BurstComparison::publishedShares(frames);
        cluster.scores = QList<double>(published.begin(), published.end());
        // best() indexes the shares, which follow the order of frames and so of members.
        cluster.representative = cluster.members[BurstComparison::best(published)];
        // Kept to three decimals: 0.87654 becomes 0.877.
        cluster.confidence = std::round(group.confidence * 1000) / 1000;
        clusters.append(cluster);
    }
    return clusters;
}
