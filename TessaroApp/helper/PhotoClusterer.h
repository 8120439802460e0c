#pragma once

#include "analysis/AnalysisModels.h"

#include <QByteArray>
#include <QList>

// One photo as the `cluster` stage sees it.
struct ClusterPhoto
{
    double captureSeconds = 0; // capture time, else the file's modification time
    QByteArray features;       // the embedder's record
    PhotoQuality quality;
};

// One group: indices into the clusterer's input, in capture order.
struct PhotoCluster
{
    QList<qsizetype> members;
    double confidence = 0; // in [0, 1]
    // The member to recommend when the clusterer judged the frames against each
    // other; -1: the member with the best score.
    qsizetype representative = -1;
    // The score to publish for each member (in the order of members) in place
    // of its own, where the clusterer ranked the frames against each other: the
    // representative is then the member these rank first. Empty: their own.
    QList<double> scores;
};

// The `cluster` stage: which photos are shots of one moment. It receives the
// photos in capture order and returns the groups in capture order; a photo in
// no returned group, or alone in one, is ungrouped.
class PhotoClusterer
{
public:
    virtual ~PhotoClusterer() = default;
    virtual QList<PhotoCluster> cluster(const QList<ClusterPhoto> &photosInCaptureOrder,
                                        double maxGapSeconds) const = 0;
};
