#pragma once

#include "helper/PhotoScorer.h"

// A first, simple judgement of a photo from its analysis-size luminance:
// - sharpness: the mean absolute difference between horizontal and vertical
//   neighbours, taken over the quarter of 32 by 32 pixel tiles with the most
//   detail (so a sharp subject before a soft background still counts as
//   sharp), mapped so that a mean step of 24 levels or more gives 1;
// - exposure: 1 less twice the share of pixels clipped to black (below 6) or
//   white (above 249), less half the distance of the mean from mid-grey
//   (118) as a fraction of mid-grey, kept within [0, 1];
// - score: 0.6 sharpness + 0.4 exposure.
class GradientExposureScorer final : public PhotoScorer
{
public:
    QByteArray version() const override;
    PhotoQuality score(const QImage &analysisImage, const QByteArray &features) const override;
};
