#pragma once

#include "analysis/AnalysisModels.h"

#include <QByteArray>
#include <QImage>

// The `score` stage: how good one photo is, each value in [0, 1]. Like the
// embedder it sees the analysis-size image once (and the embedder's record);
// the result is cached with the photo, and the best score of a group makes
// that group's recommended photo.
class PhotoScorer
{
public:
    virtual ~PhotoScorer() = default;
    virtual QByteArray version() const = 0;
    // Thread-safe: called on every worker thread at once.
    virtual PhotoQuality score(const QImage &analysisImage, const QByteArray &features) const = 0;
};
