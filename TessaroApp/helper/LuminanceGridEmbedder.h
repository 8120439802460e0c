#pragma once

#include "helper/PhotoEmbedder.h"

// A first, cheap description of a photo: the mean luminance of an 8 by 8 grid
// over the image, one byte per cell. Kept with each photo so that a finer
// grouping can compare photos without decoding them again.
class LuminanceGridEmbedder final : public PhotoEmbedder
{
public:
    QByteArray version() const override;
    QByteArray describe(const QImage &analysisImage) const override;
};
