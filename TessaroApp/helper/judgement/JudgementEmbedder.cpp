/*
 * Puts PhotoJudge behind the embed stage: the constructor starts its models loading, version()
 * names the record format, and describe() serialises the judge's measures.
 */
#include "helper/judgement/JudgementEmbedder.h"

#include "helper/judgement/PhotoJudge.h"

JudgementEmbedder::JudgementEmbedder(std::shared_ptr<const PhotoJudge> judge)
    : judge(std::move(judge))
{
    this->judge->startLoading();
}

QByteArray JudgementEmbedder::version() const
{
    // A formatVersion of N gives "judgement-N-eyes" or "judgement-N-no-eyes".
    return "judgement-" + QByteArray::number(PhotoFeatures::formatVersion) +
           (judge->eyeTestInstalled() ? "-eyes" : "-no-eyes");
}

QByteArray JudgementEmbedder::describe(const QImage &analysisImage, const QImage &fullScaleBand,
                                       int saveQuality) const
{
    return judge->measure(analysisImage, fullScaleBand, saveQuality).toBytes();
}
