/*
 * Turns a luminance plane into a compact fine-detail record and compares two such records.
 * measure() resamples the plane to a quarter size, divides it by its block contrast, takes the
 * Laplacian at that size and at half of it, and stores each band's RMS deviation and one sign bit
 * per value. valueCounts() and packedBytes() fix the layout that both measure() and decode() rely
 * on, so the two must stay in step. decode() turns the bits back into ±1 vectors, and
 * lostByOther() correlates two decoded records band by band.
 */
#include "helper/judgement/SceneBand.h"

#include "helper/judgement/LuminancePlane.h"
#include "helper/judgement/PhotoFeatures.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

// Side of the pixel blocks whose means give the contrast.
constexpr int contrastBlock = 4;
constexpr double standardErrors = 3.0;
// The next of a sequence of pseudo-random bits (splitmix64).
quint64 coinFlip(quint64 &state)
{
    quint64 z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    // Only the top bit survives, so the result is 0 or 1, while `state` advances on every call.
    return (z ^ (z >> 31)) >> 63;
}

// The Laplacian of a plane of w x h values, inside its one-pixel border.
std::vector<float> laplacianOf(const std::vector<float> &plane, int w, int h)
{
    std::vector<float> band;
    band.reserve(std::size_t(std::max(0, w - 2)) * std::size_t(std::max(0, h - 2)));
    const auto at = [&](int x, int y) {
        return plane[std::size_t(y) * std::size_t(w) + x];
    };
    // Border pixels are skipped, giving (w - 2) × (h - 2) values row by row, the count
    // valueCounts() expects.
    for (int y = 1; y + 1 < h; ++y)
        for (int x = 1; x + 1 < w; ++x)
            band.push_back(4 * at(x, y) - at(x - 1, y) - at(x + 1, y) - at(x, y - 1) -
                           at(x, y + 1));
    return band;
}

} // namespace

std::array<std::size_t, SceneBand::bandCount> SceneBand::valueCounts(int width, int height)
{
    const auto inside = [](int w, int h) {
        // E.g. 128 × 96 gives 126 × 94 = 11844 values, and its half 64 × 48 gives 2852; planes of
        // 2 pixels or fewer on an edge give none.
        return w > 2 && h > 2 ? std::size_t(w - 2) * std::size_t(h - 2) : std::size_t(0);
    };
    return {inside(width, height), inside(width / 2, height / 2)};
}

std::size_t SceneBand::packedBytes(int width, int height)
{
    const auto counts = valueCounts(width, height);
    // E.g. (11844 + 2852 + 7) / 8 = 1837 bytes.
    return (counts[0] + counts[1] + 7) / 8;
}

void SceneBand::measure(const LuminancePlane &luma, PhotoFeatures &features)
{
    // Cleared first, so every early return below leaves the features with no band, which decode()
    // reads as none.
    features.sceneBandWidth = 0;
    features.sceneBandHeight = 0;
    features.sceneBandDeviations = {};
    features.sceneBand.clear();
    // E.g. a 512 × 384 plane gives 128 × 96; a plane under 64 pixels on either edge falls below
    // leastEdge.
    const int w = std::min(longEdge, luma.width / 4), h = std::min(longEdge, luma.height / 4);
    if (w < leastEdge || h < leastEdge)
        return;
    const LuminancePlane small = luma.resampled(w, h);
    // The scene's contrast at the scale of 4 x 4 pixels of this size.
    const int across = w / contrastBlock, down = h / contrastBlock;
    double sum = 0, squares = 0;
    for (int by = 0; by < down; ++by)
        for (int bx = 0; bx < across; ++bx) {
            double mean = 0;
            for (int y = 0; y < contrastBlock; ++y)
                for (int x = 0; x < contrastBlock; ++x)
                    mean += small.at(bx * contrastBlock + x, by * contrastBlock + y);
            mean /= contrastBlock * contrastBlock;
            sum += mean;
            squares += mean * mean;
        }
    const double blocks = double(across * down);
    // Population deviation of the block means; the max absorbs a rounding error that would go
    // slightly negative.
    const double contrast =
        std::sqrt(std::max(0.0, squares / blocks - (sum / blocks) * (sum / blocks)));
    // A frame whose block means are all equal has no contrast to divide by and gets no band.
    if (contrast <= 0)
        return;
    std::vector<float> plane(small.pixels.size());
    for (std::size_t k = 0; k < plane.size(); ++k)
        plane[k] = float(small.pixels[k] / contrast);
    const int halfW = w / 2, halfH = h / 2;
    // 2 × 2 box average; an odd last row or column is dropped, matching valueCounts()' integer
    // halving.
    std::vector<float> half(std::size_t(halfW) * std::size_t(halfH));
    for (int y = 0; y < halfH; ++y)
        for (int x = 0; x < halfW; ++x) {
            const std::size_t at = std::size_t(2 * y) * std::size_t(w) + std::size_t(2 * x);
            half[std::size_t(y) * std::size_t(halfW) + std::size_t(x)] =
                (plane[at] + plane[at + 1] + plane[at + std::size_t(w)] +
                 plane[at + std::size_t(w) + 1]) /
                4;
        }
    const std::array<std::vector<float>, bandCount> bands{laplacianOf(plane, w, h),
                                                          laplacianOf(half, halfW, halfH)};
    std::array<float, bandCount> deviations{};
    for (std::size_t b = 0; b < bandCount; ++b) {
        double energy = 0;
        for (float v : bands[b])
            energy += double(v) * v;
        deviations[b] = float(std::sqrt(energy / double(bands[b].size())));
        // Zero or NaN (an empty band divides 0 by 0) abandons the frame before any field is
        // written.
        if (!(deviations[b] > 0))
            return;
    }
    // Both edges are at most longEdge, so they fit a byte.
    features.sceneBandWidth = quint8(w);
    features.sceneBandHeight = quint8(h);
    features.sceneBandDeviations = deviations;
    // A value of 0 (a flat or evenly graded part, a clipped one) has no sign:
    // it gets a coin's, drawn for this frame alone, so that two frames flat in
    // the same parts do not read as agreeing there.
    quint64 draw = 0;
    static_assert(sizeof(float) * bandCount <= sizeof(draw));
    // The seed is the deviations' bit pattern, so measuring the same frame again draws the same
    // coins.
    std::memcpy(&draw, deviations.data(), sizeof(float) * bandCount);
    std::size_t k = 0;
    // Value k goes to bit k % 8 of byte k / 8, lowest bit first, with the finer band's values
    // before the coarser band's.
    std::vector<quint8> packed(packedBytes(w, h), 0);
    for (std::size_t b = 0; b < bandCount; ++b)
        for (float v : bands[b]) {
            // Positive values set the bit, negative ones leave it clear, and zero takes the coin.
            if (v > 0 || (v == 0 && (coinFlip(draw) & 1)))
                packed[k / 8] |= quint8(1u << (k % 8));
            ++k;
        }
    features.sceneBand = std::move(packed);
}

SceneBand::Bands SceneBand::decode(const PhotoFeatures &features)
{
    Bands result;
    const auto counts = valueCounts(features.sceneBandWidth, features.sceneBandHeight);
    // A missing band, or one whose byte count does not fit its stored size, decodes as none.
    if (counts[0] == 0 ||
        features.sceneBand.size() != packedBytes(features.sceneBandWidth, features.sceneBandHeight))
        return result;
    result.width = features.sceneBandWidth;
    result.height = features.sceneBandHeight;
    result.deviations = features.sceneBandDeviations;
    std::size_t k = 0;
    for (std::size_t b = 0; b < bandCount; ++b) {
        result.signs[b].reserve(counts[b]);
        for (std::size_t i = 0; i < counts[b]; ++i, ++k)
            result.signs[b].push_back((features.sceneBand[k / 8] >> (k % 8)) & 1 ? 1 : -1);
    }
    return result;
}

bool SceneBand::lostByOther(const Bands &sharper, const Bands &other)
{
    // A width of 0 means the frame had no band.
    if (sharper.width == 0 || sharper.width != other.width || sharper.height != other.height)
        return false;
    for (std::size_t b = 0; b < bandCount; ++b) {
        // A band is tested only when the other frame has energy there and the sharper frame has
        // more, so the energy ratio is below 1.
        if (!(other.deviations[b] > 0) || sharper.deviations[b] <= other.deviations[b])
            continue;
        const std::vector<qint8> &x = sharper.signs[b], &y = other.signs[b];
        long agreement = 0;
        for (std::size_t k = 0; k < x.size(); ++k)
            agreement += x[k] * y[k];
        const double correlation =
            std::sin(std::numbers::pi / 2 * double(agreement) / double(x.size()));
        // E.g. with 11844 values the margin is 3 / √11844 ≈ 0.028, so a correlation of 0.707
        // against an energy ratio of 0.6 exceeds it by 0.107 and counts.
        if (correlation - other.deviations[b] / sharper.deviations[b] >
            standardErrors / std::sqrt(double(x.size())))
            return true;
    }
    return false;
}
