#pragma once

#include "helper/judgement/PhotoFeatures.h"

class QImage;
struct LuminancePlane;

// Computes the descriptors of PhotoFeatures from the analysis-size image: the
// luminance hash, the colour layout and the gradient-orientation layout. Each is
// built on a coarse grid stretched over the whole frame, so a reframing of a few
// per cent moves it by a fraction of a cell, and each is normalised so that an
// exposure step changes it little.
class PhotoDescriptorExtractor
{
public:
    // image: the colour image; luma: its luminance (LuminancePlane::fromImage).
    static void extract(const QImage &image, const LuminancePlane &luma, PhotoFeatures &features);

    static quint64 luminanceHash(const LuminancePlane &luma);
    static void colourLayout(const QImage &image, PhotoFeatures &features);
    static void structure(const LuminancePlane &luma, PhotoFeatures &features);
};
