#pragma once

#include "helper/PhotoScorer.h"

#include <memory>

class PhotoJudge;

// The helper's `score` stage: the photo's scores from the raw measures in its
// record (QualityScorer); a record that does not read is measured again from the
// image.
class JudgementScorer : public PhotoScorer
{
public:
    explicit JudgementScorer(std::shared_ptr<const PhotoJudge> judge) : judge(std::move(judge)) {}

    // Raised whenever a score's mapping or weights change.
    QByteArray version() const override { return "judgement-scores-1"; }
    PhotoQuality score(const QImage &analysisImage, const QByteArray &features) const override;

private:
    std::shared_ptr<const PhotoJudge> judge;
};
