#include "helper/HelperStages.h"

#include "helper/HelperProcessGuard.h"
#include "helper/judgement/JudgementClusterer.h"
#include "helper/judgement/JudgementEmbedder.h"
#include "helper/judgement/JudgementScorer.h"
#include "helper/judgement/PhotoJudge.h"

QByteArray HelperStages::version() const
{
    return embedder->version() + '|' + scorer->version();
}

HelperStages HelperStages::standard()
{
    // The judgement: groups by look within the time gap, scores sharpness,
    // exposure and closed eyes.
    // A photo waiting for the face models gives up when the run is stopped.
    FaceEyeOptions faces;
    faces.stopRequested = &HelperProcessGuard::stopRequested;
    const auto judge = std::make_shared<const PhotoJudge>(faces);
    return {std::make_shared<JudgementEmbedder>(judge), std::make_shared<JudgementClusterer>(),
            std::make_shared<JudgementScorer>(judge)};
}
