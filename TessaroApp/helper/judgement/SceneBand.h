#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include <QtGlobal>

struct LuminancePlane;
struct PhotoFeatures;

// The scene's fine detail at a quarter of the analysis size and at an eighth,
// small enough to cache with every photo (about 1.6 KB: the sign of each value
// and each band's deviation), so that a burst can tell a frame whose detail
// another frame holds scaled up (a blur, a shake or a missed focus took it) from
// one that is only cleaner (BurstComparison).
//
// Noise falls on a frame independently of its scene; a blur scales the scene's
// own detail down. So where two frames line up, the detail of the one holding
// more follows the other's: their bands correlate beyond what the other's band
// with independent noise added would give (the square root of their energies'
// ratio). A blur that took nearly all of the finer band still leaves the
// coarser one scaled down. Frames that do not line up (reframed, moved)
// correlate less and say nothing.
class SceneBand
{
public:
    // The Laplacian of the luminance at a quarter of the analysis size and of
    // that halved, over the deviation of the quarter size's 4 x 4 pixel means
    // (an exposure step, and heavy noise through the tone curve, scale the
    // scene's contrast at every scale alike, where a blur of a few pixels leaves
    // that scale as it was), into the features' band; none for a frame too small
    // to tell anything there.
    static void measure(const LuminancePlane &luma, PhotoFeatures &features);

    static constexpr std::size_t bandCount = 2;
    // The values of a plane of width x height pixels' bands, finer first.
    static std::array<std::size_t, bandCount> valueCounts(int width, int height);
    // The bytes those values' signs take, one bit each, eight to a byte.
    static std::size_t packedBytes(int width, int height);
    // The bands of one frame: each one's deviation and the sign (1 or -1) of
    // each of its values, row by row; none when it has no bands.
    struct Bands
    {
        int width = 0, height = 0; // of the plane they were read on
        std::array<float, bandCount> deviations{};
        std::array<std::vector<qint8>, bandCount> signs;
    };
    static Bands decode(const PhotoFeatures &features);
    // Whether frame `sharper`'s detail holds frame `other`'s scaled up in either
    // band, beyond three standard errors of a correlation over its values: the
    // other frame lost that detail. The correlation is read from the signs (of
    // two jointly normal values, the signs correlate as 2 / pi times the
    // arcsine of the values' own correlation), the energies from the
    // deviations. Frames of different sizes say nothing.
    static bool lostByOther(const Bands &sharper, const Bands &other);

    // The quarter size's long edge at most, and its short edge at least.
    static constexpr int longEdge = 128, leastEdge = 16;
};
