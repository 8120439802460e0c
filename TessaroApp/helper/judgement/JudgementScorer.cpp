/*
 * Scores a photo from its cached record when that parses; otherwise PhotoJudge measures the
 * analysis image again, with measure()'s other arguments left at their defaults.
 */
#include "helper/judgement/JudgementScorer.h"

#include "helper/judgement/PhotoJudge.h"
#include "helper/judgement/QualityScorer.h"

PhotoQuality JudgementScorer::score(const QImage &analysisImage, const QByteArray &features) const
{
    if (const std::optional<PhotoFeatures> record = PhotoFeatures::fromBytes(features))
        return QualityScorer::score(*record);
    return QualityScorer::score(judge->measure(analysisImage));
}
