#pragma once

struct PhotoFeatures;

// How far apart two photos look, from their descriptors: 0 for the same frame,
// towards 1 for unrelated scenes. Each part is in [0, 1].
struct PhotoDistance
{
    double luminance = 0; // share of differing bits of the luminance hash
    // Mean chromaticity difference of the colour layouts, each with its frame's
    // grey-world balance divided out, scaled.
    double colour = 0;
    double structure = 0; // gradient-layout difference at the best small shift
    // The weighted mix that the grouping compares; 1 when one frame is far more
    // colourful than the other (black-and-white beside colour).
    double combined = 0;

    static PhotoDistance between(const PhotoFeatures &a, const PhotoFeatures &b);
};
