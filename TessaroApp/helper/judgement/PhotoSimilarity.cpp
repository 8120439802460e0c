#include "helper/judgement/PhotoSimilarity.h"

#include "helper/judgement/PhotoFeatures.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

namespace {

// A chromaticity difference of this size (a clearly different colour cast) counts
// as fully different.
constexpr double colourScale = 24.0;
// Two frames one of which holds less than this share of the other's colour (a
// black-and-white photo beside a colour burst, a sepia print beside the scene)
// are not one moment, however alike their layout. Frames nearly without colour
// on both sides are compared by their layout alone.
constexpr double colourfulnessShare = 0.3, colourlessBelow = 0.02;

double structureDistance(const PhotoFeatures &a, const PhotoFeatures &b, int shiftX, int shiftY)
{
    constexpr int grid = PhotoFeatures::structureGrid;
    constexpr int bins = PhotoFeatures::structureBins;
    long difference = 0;
    long mass = 0;
    for (int y = 0; y < grid; ++y) {
        const int by = y + shiftY;
        if (by < 0 || by >= grid)
            continue;
        for (int x = 0; x < grid; ++x) {
            const int bx = x + shiftX;
            if (bx < 0 || bx >= grid)
                continue;
            const quint8 *ha = &a.structure[(y * grid + x) * bins];
            const quint8 *hb = &b.structure[(by * grid + bx) * bins];
            for (int k = 0; k < bins; ++k) {
                difference += std::abs(int(ha[k]) - int(hb[k]));
                mass += int(ha[k]) + int(hb[k]);
            }
        }
    }
    return mass > 0 ? double(difference) / mass : 0.0;
}

} // namespace

PhotoDistance PhotoDistance::between(const PhotoFeatures &a, const PhotoFeatures &b)
{
    PhotoDistance d;
    d.luminance = std::popcount(a.luminanceHash ^ b.luminanceHash) / 64.0;
    double colour = 0;
    for (std::size_t i = 0; i < a.colourLayout.size(); ++i)
        colour += std::abs(int(a.colourLayout[i]) - int(b.colourLayout[i]));
    d.colour = std::min(1.0, colour / a.colourLayout.size() / colourScale);
    // A reframing moves the content by up to about one cell: take the best of the
    // shifts by at most one cell.
    d.structure = 1.0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            d.structure = std::min(d.structure, structureDistance(a, b, dx, dy));
    d.combined = 0.25 * d.luminance + 0.25 * d.colour + 0.5 * d.structure;
    const double richer = std::max(a.colourfulness, b.colourfulness);
    const double poorer = std::min(a.colourfulness, b.colourfulness);
    if (richer >= colourlessBelow && poorer < colourfulnessShare * richer)
        d.combined = 1.0;
    return d;
}
