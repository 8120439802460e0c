#pragma once

#include "helper/PhotoClusterer.h"

// The helper's `cluster` stage: the judgement's grouping (PhotoGrouper) over the
// photos' records, each group's frames compared (BurstComparison) for the one to
// recommend. A photo whose record does not read stays ungrouped.
class JudgementClusterer : public PhotoClusterer
{
public:
    QList<PhotoCluster> cluster(const QList<ClusterPhoto> &photosInCaptureOrder,
                                double maxGapSeconds) const override;
};
