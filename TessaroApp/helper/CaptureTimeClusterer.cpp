/*
 * Splits photos in capture order into runs whose neighbour gaps are at most maxGapSeconds, keeping
 * only runs of two or more as index lists.
 */
#include "helper/CaptureTimeClusterer.h"

#include <algorithm>

QList<PhotoCluster> CaptureTimeClusterer::cluster(const QList<ClusterPhoto> &photos,
                                                  double maxGapSeconds) const
{
    QList<PhotoCluster> clusters;
    qsizetype start = 0;
    const auto close = [&](qsizetype end) {
        if (end - start < 2)
            return;
        PhotoCluster cluster;
        double gaps = 0;
        for (qsizetype i = start; i < end; ++i) {
            cluster.members.append(i);
            if (i > start)
                gaps += photos[i].captureSeconds - photos[i - 1].captureSeconds;
        }
        // end - start is at least 2 here, so the division is safe. For example, times 0, 2, 6 with
        // a limit of 10 give a mean gap of 3 and confidence 0.7.
        const double meanGap = gaps / double(end - start - 1);
        cluster.confidence =
            maxGapSeconds > 0 ? std::clamp(1.0 - meanGap / maxGapSeconds, 0.0, 1.0) : 1.0;
        clusters.append(cluster);
    };
    for (qsizetype i = 1; i <= photos.size(); ++i) {
        // i == size closes the last run.
        if (i == photos.size() ||
            photos[i].captureSeconds - photos[i - 1].captureSeconds > maxGapSeconds) {
            close(i);
            start = i;
        }
    }
    return clusters;
}
