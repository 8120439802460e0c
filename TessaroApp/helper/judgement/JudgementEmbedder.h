#pragma once

#include "helper/PhotoEmbedder.h"

#include <memory>

class PhotoJudge;

// The helper's `embed` stage: the judgement's record of a photo (descriptors and
// raw quality measures), as the bytes the helper caches. Constructing it starts
// loading the face detector, so the load runs beside the scan.
class JudgementEmbedder : public PhotoEmbedder
{
public:
    explicit JudgementEmbedder(std::shared_ptr<const PhotoJudge> judge);

    // The record's format, and whether the eye test could run: a record made
    // without the landmark model is made again once the model is installed.
    QByteArray version() const override;
    QByteArray describe(const QImage &analysisImage, const QImage &fullScaleBand,
                        int saveQuality) const override;

private:
    std::shared_ptr<const PhotoJudge> judge;
};
