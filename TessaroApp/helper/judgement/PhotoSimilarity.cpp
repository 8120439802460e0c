#include "helper/judgement/PhotoSimilarity.h"

#include "helper/judgement/PhotoFeatures.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>

namespace {

// A chromaticity difference of this size (a clearly different colour cast) counts
// as fully different.
constexpr double colourScale = 24.0;
// Two frames one of which holds less than this share of the other's colour (a
// black-and-white photo beside a colour burst, a sepia print beside the scene)
// are not one moment, however alike their layout. Frames nearly without colour
// on both sides are compared by their layout alone. The colourfulness has each
// frame's own balance divided out, so that a tint over a grey scene does not
// pass for a colour photo beside the scene.
constexpr double colourfulnessShare = 0.3, colourlessBelow = 0.02;

// The colour layout with the frame's grey-world balance divided out: a cast over
// the whole frame (white balance gone wrong, a filter) leaves the scene's own
// colours, and so one moment, in place. Each cell's chromaticity is turned back
// into its share of red, green and blue, the red and blue shares divided by the
// frame's balance, and the chromaticity taken again.
std::array<double, PhotoFeatures::colourGrid * PhotoFeatures::colourGrid * 2>
balancedLayout(const PhotoFeatures &f)
{
    std::array<double, PhotoFeatures::colourGrid * PhotoFeatures::colourGrid * 2> layout{};
    const double redGain = std::exp(-double(f.redBalance));
    const double blueGain = std::exp(-double(f.blueBalance));
    for (std::size_t cell = 0; cell < layout.size() / 2; ++cell) {
        const double redGreen = f.colourLayout[2 * cell] / 127.0;
        const double yellowBlue = f.colourLayout[2 * cell + 1] / 127.0;
        const double blue = std::max(0.0, (1 - 2 * yellowBlue) / 3) * blueGain;
        const double redAndGreen = 1 - (1 - 2 * yellowBlue) / 3;
        const double red = std::max(0.0, (redAndGreen + redGreen) / 2) * redGain;
        const double green = std::max(0.0, (redAndGreen - redGreen) / 2);
        const double total = red + green + blue + 1e-6;
        layout[2 * cell] = 127 * (red - green) / total;
        layout[2 * cell + 1] = 127 * (red + green - 2 * blue) / (2 * total);
    }
    return layout;
}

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
    const auto balancedA = balancedLayout(a), balancedB = balancedLayout(b);
    double colour = 0;
    for (std::size_t i = 0; i < balancedA.size(); ++i)
        colour += std::abs(balancedA[i] - balancedB[i]);
    d.colour = std::min(1.0, colour / balancedA.size() / colourScale);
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
