#pragma once

#include "helper/PhotoClusterer.h"

// Groups photos by capture time alone: each photo taken within the gap of the
// one before it joins that photo's group. The confidence is 1 less the mean
// gap between neighbours as a fraction of the allowed gap, so a burst shot in
// one second is near 1 and a group strung out to the limit is near 0.
class CaptureTimeClusterer final : public PhotoClusterer
{
public:
    QList<PhotoCluster> cluster(const QList<ClusterPhoto> &photosInCaptureOrder,
                                double maxGapSeconds) const override;
};
