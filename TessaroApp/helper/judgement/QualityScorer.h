#pragma once

#include "analysis/AnalysisModels.h"

struct PhotoFeatures;

// Turns a photo's raw measures into the scores the application shows, each in
// [0, 1]: sharpness (SharpnessMeter), exposure (ExposureMeter) and the overall
// score, sharpness^0.6 x exposure^0.4, halved when a face has its eyes closed. The
// product keeps a frame that fails on one count from winning on the other: a
// blurred but well exposed frame never beats a sharp, well exposed one.
class QualityScorer
{
public:
    static constexpr double closedEyeFactor = 0.5;

    static PhotoQuality score(const PhotoFeatures &features);
};
