/*
 * Combines the sharpness and exposure scores into one PhotoQuality, rounding its three values to
 * three decimals.
 */
#include "helper/judgement/QualityScorer.h"

#include "helper/judgement/ExposureMeter.h"
#include "helper/judgement/PhotoFeatures.h"
#include "helper/judgement/SharpnessMeter.h"

#include <cmath>

PhotoQuality QualityScorer::score(const PhotoFeatures &features)
{
    const double sharpness = SharpnessMeter::score(features.sharpness);
    const double exposure = ExposureMeter::score(features);
    // E.g. sharpness 0.5 and exposure 1 give 0.5^0.6 ≈ 0.660, and 0.330 once a face has closed
    // eyes.
    double score = std::pow(sharpness, 0.6) * std::pow(exposure, 0.4);
    if (features.closedEyeFaces > 0)
        score *= closedEyeFactor;
    // Three decimals are all a reader can use, and keep the written file stable.
    const auto rounded = [](double value) {
        return std::round(value * 1000) / 1000;
    };
    return PhotoQuality{rounded(score), rounded(sharpness), rounded(exposure)};
}
