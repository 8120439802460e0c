#pragma once

#include "helper/PhotoClusterer.h"
#include "helper/PhotoEmbedder.h"
#include "helper/PhotoScorer.h"

#include <memory>

// The three replaceable judgements of a run. The pipeline owns the reading,
// decoding, caching and writing around them; a better grouping or scoring is
// plugged in here and nowhere else.
struct HelperStages
{
    std::shared_ptr<const PhotoEmbedder> embedder;
    std::shared_ptr<const PhotoClusterer> clusterer;
    std::shared_ptr<const PhotoScorer> scorer;

    // What cached records depend on: a change of the embedder or the scorer
    // makes every photo be looked at again.
    QByteArray version() const;

    static HelperStages standard();
};
