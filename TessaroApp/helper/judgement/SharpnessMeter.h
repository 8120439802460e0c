#pragma once

struct LuminancePlane;

// Focus and motion blur. The frame is cut into tiles; in each tile with enough
// contrast to judge, the energy of the Laplacian (fine detail) is divided by the
// tile's own contrast, so a darker or flatter exposure of the same detail reads the
// same. The raw measure is the mean of the sharpest tiles only: a portrait with a
// soft background is judged by its subject. Noise reads as detail.
class SharpnessMeter
{
public:
    // The raw measure on the analysis-size luminance, 0 for an empty or flat image.
    static float measure(const LuminancePlane &luma);
    // The raw measure mapped to [0, 1]: about 0.2 for a clearly blurred frame, 0.6
    // and above for a crisp one.
    static double score(float raw);
};
