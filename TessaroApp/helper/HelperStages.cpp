#include "helper/HelperStages.h"

#include "helper/CaptureTimeClusterer.h"
#include "helper/GradientExposureScorer.h"
#include "helper/LuminanceGridEmbedder.h"

QByteArray HelperStages::version() const
{
    return embedder->version() + '|' + scorer->version();
}

HelperStages HelperStages::standard()
{
    return {std::make_shared<LuminanceGridEmbedder>(), std::make_shared<CaptureTimeClusterer>(),
            std::make_shared<GradientExposureScorer>()};
}
