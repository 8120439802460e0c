#include "helper/judgement/SharpnessMeter.h"

#include "helper/judgement/LuminancePlane.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <vector>

namespace {

constexpr int tilePixels = 32;
// A tile is judged when its luminance varies this much (standard deviation,
// 0..255) beyond the frame's noise: darker scenes keep their few tiles of detail.
constexpr double minimumContrast = 2.0, contrastPerNoise = 2.5;
// The 4-neighbour Laplacian of independent noise of deviation s has energy 20 s^2.
constexpr double laplacianNoiseGain = 20.0, correlatedNoiseBound = 4.0;
// Share of the flattest tiles whose residue is the noise.
constexpr double noiseTileShare = 0.1;
// Levels read as clipped to black or white, and the share of a tile's pixels so
// clipped beyond which its residue no longer shows the noise.
constexpr int clippedBlack = 5, clippedWhite = 250;
constexpr double clippedTileShare = 0.1;
// Share of the judged tiles that make the measure (at least two).
constexpr double sharpestShare = 0.08;
// White noise of deviation s gives a second difference along one direction
// the energy 6 s^2.
constexpr double directedNoiseGain = 6.0;
// Raw value that scores 1 - 1/e.
constexpr double scoreScale = 0.4;

// The first column of each of `runs` runs that cut the inner columns [1, width - 1)
// (column x in run min(runs - 1, x * runs / width)), then width - 1: run r is
// [starts[r], starts[r + 1]). Summing a run at once, rather than looking up each
// pixel's tile, lets the inner loops run without a division per pixel.
std::vector<int> runStarts(int width, int runs)
{
    std::vector<int> starts(std::size_t(runs) + 1, width - 1);
    starts[0] = 1;
    int run = 0;
    for (int x = 1; x < width - 1; ++x) {
        const int at = std::min(runs - 1, x * runs / width);
        while (run < at)
            starts[std::size_t(++run)] = x;
    }
    return starts;
}

// Calls `visit(y, ty, above, row, below)` for every row with a row above and
// below, `ty` being the row of tilesY tiles it lies in.
template <typename Visit>
void forEachInnerRow(const LuminancePlane &luma, int tilesY, Visit &&visit)
{
    for (int y = 1; y < luma.height - 1; ++y) {
        const int ty = std::min(tilesY - 1, y * tilesY / luma.height);
        const std::uint8_t *row = &luma.pixels[std::size_t(y) * luma.width];
        visit(y, ty, row - luma.width, row, row + luma.width);
    }
}

} // namespace

float SharpnessMeter::noise(const LuminancePlane &luma)
{
    if (luma.width < 3 || luma.height < 3)
        return 0;
    const int tilesX = std::max(1, luma.width / tilePixels);
    const int tilesY = std::max(1, luma.height / tilePixels);
    std::vector<double> residue(std::size_t(tilesX) * tilesY, 0.0);
    std::vector<int> count(residue.size(), 0), clipped(residue.size(), 0);
    // Immerkaer's operator: the difference of two Laplacians, blind to ramps and
    // nearly so to smooth shading, answers to noise almost alone in flat tiles.
    const std::vector<int> columns = runStarts(luma.width, tilesX);
    forEachInnerRow(luma, tilesY,
                    [&](int, int ty, const std::uint8_t *above, const std::uint8_t *row,
                        const std::uint8_t *below) {
                        for (int tx = 0; tx < tilesX; ++tx) {
                            const int begin = columns[std::size_t(tx)];
                            const int end = columns[std::size_t(tx) + 1];
                            int sum = 0, clip = 0;
                            for (int x = begin; x < end; ++x) {
                                const int value =
                                    4 * row[x] -
                                    2 * (row[x - 1] + row[x + 1] + above[x] + below[x]) +
                                    above[x - 1] + above[x + 1] + below[x - 1] + below[x + 1];
                                sum += std::abs(value);
                                clip += row[x] <= clippedBlack || row[x] >= clippedWhite;
                            }
                            const std::size_t tile = std::size_t(ty) * tilesX + tx;
                            residue[tile] += sum;
                            clipped[tile] += clip;
                            count[tile] += end - begin;
                        }
                    });
    // Tiles partly crushed to black or burnt to white are flat because the noise
    // was clipped away with the signal: they would read a grainy frame with deep
    // shadows as clean. They count only when there is nothing else.
    std::vector<double> sigmas, clippedSigmas;
    for (std::size_t t = 0; t < residue.size(); ++t) {
        if (count[t] == 0)
            continue;
        (clipped[t] > clippedTileShare * count[t] ? clippedSigmas : sigmas)
            .push_back(std::sqrt(std::numbers::pi / 2) / 6 * residue[t] / count[t]);
    }
    if (sigmas.empty())
        sigmas.swap(clippedSigmas);
    if (sigmas.empty())
        return 0;
    const std::size_t at = std::size_t(double(sigmas.size() - 1) * noiseTileShare);
    std::nth_element(sigmas.begin(), sigmas.begin() + at, sigmas.end());
    return float(sigmas[at]);
}

float SharpnessMeter::measure(const LuminancePlane &luma, float noise, DetailGrid *detail,
                              Directions *directions, float *withNoise, float *detailNoise)
{
    if (detailNoise)
        *detailNoise = 0;
    if (detail)
        detail->fill(0);
    if (directions)
        directions->fill(0);
    if (luma.width < 3 || luma.height < 3)
        return 0;
    const int tilesX = std::max(1, luma.width / tilePixels);
    const int tilesY = std::max(1, luma.height / tilePixels);
    std::vector<double> laplacian(std::size_t(tilesX) * tilesY, 0.0);
    std::vector<double> sum(laplacian.size(), 0.0), sumSquares(laplacian.size(), 0.0);
    std::vector<int> count(laplacian.size(), 0);
    std::vector<std::array<double, 4>> directed(directions ? laplacian.size() : 0);
    // The detail grid's cells are finer than the tiles, so that a small subject
    // fills some of them: each pixel's energy goes to its cell directly.
    constexpr int grid = PhotoFeatures::detailGrid;
    std::array<double, grid * grid> cellEnergy{};
    std::array<long, grid * grid> cellPixels{};
    const std::vector<int> columns = runStarts(luma.width, tilesX);
    const std::vector<int> cellColumns = runStarts(luma.width, grid);
    std::vector<int> energy(std::size_t(luma.width), 0);
    forEachInnerRow(luma, tilesY,
                    [&](int y, int ty, const std::uint8_t *above, const std::uint8_t *row,
                        const std::uint8_t *below) {
                        for (int tx = 0; tx < tilesX; ++tx) {
                            const int begin = columns[std::size_t(tx)];
                            const int end = columns[std::size_t(tx) + 1];
                            int energySum = 0, valueSum = 0, squareSum = 0;
                            for (int x = begin; x < end; ++x) {
                                const int l =
                                    4 * row[x] - row[x - 1] - row[x + 1] - above[x] - below[x];
                                energy[std::size_t(x)] = l * l;
                                energySum += l * l;
                                valueSum += row[x];
                                squareSum += row[x] * row[x];
                            }
                            const std::size_t tile = std::size_t(ty) * tilesX + tx;
                            laplacian[tile] += energySum;
                            sum[tile] += valueSum;
                            sumSquares[tile] += squareSum;
                            count[tile] += end - begin;
                            if (directions) {
                                int across = 0, rising = 0, down = 0, falling = 0;
                                for (int x = begin; x < end; ++x) {
                                    const int twice = 2 * row[x];
                                    const int a = twice - row[x - 1] - row[x + 1];
                                    const int r = twice - below[x - 1] - above[x + 1];
                                    const int d = twice - above[x] - below[x];
                                    const int f = twice - above[x - 1] - below[x + 1];
                                    across += a * a;
                                    rising += r * r;
                                    down += d * d;
                                    falling += f * f;
                                }
                                std::array<double, 4> &sums = directed[tile];
                                sums[acrossColumns] += across;
                                sums[risingDiagonal] += rising;
                                sums[acrossRows] += down;
                                sums[fallingDiagonal] += falling;
                            }
                        }
                        if (!detail)
                            return;
                        const int cellRow = y * grid / luma.height * grid;
                        for (int cx = 0; cx < grid; ++cx) {
                            const int begin = cellColumns[std::size_t(cx)];
                            const int end = cellColumns[std::size_t(cx) + 1];
                            long long cellSum = 0;
                            for (int x = begin; x < end; ++x)
                                cellSum += energy[std::size_t(x)];
                            cellEnergy[std::size_t(cellRow + cx)] += double(cellSum);
                            cellPixels[std::size_t(cellRow + cx)] += end - begin;
                        }
                    });
    // The frame's contrast as a whole: dividing by it keeps an exposure step (a
    // gain on every pixel) from changing the measure, and unlike each tile's own
    // contrast it does not grow with blur where a tile holds one soft edge.
    double frameSum = 0, frameSquares = 0;
    long frameCount = 0;
    for (std::size_t t = 0; t < laplacian.size(); ++t) {
        frameSum += sum[t];
        frameSquares += sumSquares[t];
        frameCount += count[t];
    }
    if (frameCount == 0)
        return 0;
    const double frameMean = frameSum / frameCount;
    const double frameDeviation = std::sqrt(
        std::max(0.0, frameSquares / frameCount - frameMean * frameMean - double(noise) * noise));
    // Noise that the decoder's scaling and the compression smoothed is no longer
    // independent from pixel to pixel, and its Laplacian energy is less or more
    // than that of white noise: the energy of the flattest tiles, where little
    // but noise is, bounds it from below.
    std::vector<double> energies;
    for (std::size_t t = 0; t < laplacian.size(); ++t)
        if (count[t] > 0)
            energies.push_back(laplacian[t] / count[t]);
    double floorEnergy = 0;
    if (!energies.empty()) {
        const std::size_t at = std::size_t(double(energies.size() - 1) * noiseTileShare);
        std::nth_element(energies.begin(), energies.begin() + at, energies.end());
        floorEnergy = energies[at];
    }
    // The bound is kept within what noise of twice the estimated deviation could
    // give, so the flat tiles of a clean frame, which hold faint detail, take
    // little away.
    const double whiteNoiseEnergy = laplacianNoiseGain * double(noise) * noise;
    const double noiseEnergy =
        std::max(whiteNoiseEnergy, std::min(floorEnergy, correlatedNoiseBound * whiteNoiseEnergy));
    if (detail) {
        // The cells of a grid stretched over the frame, so that the frames of a
        // burst, each reframed a little, compare cell by cell. A cell keeps its
        // energy with the noise in it: the noise taken out would be each frame's
        // own estimate, which a sharp subject's fine texture lifts, and taken
        // from every cell it moves the flat cells of one frame far from the same
        // cells of its siblings. Grain over the whole frame makes every cell
        // differ, where the burst compares the frames as a whole instead.
        for (int cell = 0; cell < grid * grid; ++cell)
            if (cellPixels[cell] > 0)
                (*detail)[cell] = encodeDetail(std::sqrt(cellEnergy[cell] / cellPixels[cell]) /
                                               (frameDeviation + 1));
        if (detailNoise)
            *detailNoise = float(std::sqrt(noiseEnergy) / (frameDeviation + 1));
    }
    const double threshold = minimumContrast + contrastPerNoise * noise;
    // A frame without a tile of clear contrast (a night scene, fog) is judged on
    // all its tiles rather than read as empty.
    std::vector<bool> judged(laplacian.size(), false);
    bool anyJudged = false;
    for (std::size_t t = 0; t < laplacian.size(); ++t) {
        if (count[t] == 0)
            continue;
        const double mean = sum[t] / count[t];
        const double deviation = std::sqrt(std::max(0.0, sumSquares[t] / count[t] - mean * mean));
        judged[t] = deviation >= threshold;
        anyJudged = anyJudged || judged[t];
    }
    // The mean of the sharpest tiles' detail, from each tile's energy per pixel
    // less the noise's.
    const auto sharpest = [&](const auto &energyOf, double noiseShare) {
        std::vector<double> ratios;
        for (std::size_t t = 0; t < laplacian.size(); ++t)
            if (count[t] > 0 && (judged[t] || !anyJudged))
                ratios.push_back(std::sqrt(std::max(0.0, energyOf(t) / count[t] - noiseShare)) /
                                 (frameDeviation + 1));
        if (ratios.empty())
            return 0.0;
        const std::size_t taken = std::min(
            ratios.size(), std::max<std::size_t>(2, std::lround(ratios.size() * sharpestShare)));
        std::partial_sort(ratios.begin(), ratios.begin() + taken, ratios.end(), std::greater<>());
        double total = 0;
        for (std::size_t i = 0; i < taken; ++i)
            total += ratios[i];
        return total / taken;
    };
    if (directions)
        for (std::size_t d = 0; d < directions->size(); ++d)
            (*directions)[d] = float(sharpest([&](std::size_t t) { return directed[t][d]; },
                                              directedNoiseGain * double(noise) * noise));
    if (withNoise)
        *withNoise = float(sharpest([&](std::size_t t) { return laplacian[t]; }, 0.0));
    return float(sharpest([&](std::size_t t) { return laplacian[t]; }, noiseEnergy));
}

float SharpnessMeter::regionMeasure(const LuminancePlane &luma, const QRect &region,
                                    const QRect &excluded, float noise)
{
    const QRect inner = region.intersected(QRect(1, 1, luma.width - 2, luma.height - 2));
    if (inner.width() < 3 || inner.height() < 3)
        return 0;
    double energy = 0, sum = 0, squares = 0;
    long count = 0;
    for (int y = inner.top(); y <= inner.bottom(); ++y) {
        const std::uint8_t *row = &luma.pixels[std::size_t(y) * luma.width];
        const std::uint8_t *above = row - luma.width;
        const std::uint8_t *below = row + luma.width;
        const bool inBand = y >= excluded.top() && y <= excluded.bottom();
        for (int x = inner.left(); x <= inner.right(); ++x) {
            if (inBand && x >= excluded.left() && x <= excluded.right())
                continue;
            const int l = 4 * row[x] - row[x - 1] - row[x + 1] - above[x] - below[x];
            energy += double(l) * l;
            sum += row[x];
            squares += double(row[x]) * row[x];
            ++count;
        }
    }
    if (count == 0)
        return 0;
    const double mean = sum / count;
    const double deviation =
        std::sqrt(std::max(0.0, squares / count - mean * mean - double(noise) * noise));
    const double detail = energy / count - laplacianNoiseGain * double(noise) * noise;
    return float(std::sqrt(std::max(0.0, detail)) / (deviation + 1));
}

float SharpnessMeter::coarseMeasure(const LuminancePlane &luma, Directions *directions)
{
    const LuminancePlane half =
        luma.resampled(std::max(1, luma.width / 2), std::max(1, luma.height / 2));
    return measure(half, noise(half), nullptr, directions);
}

quint8 SharpnessMeter::encodeDetail(double detail)
{
    return quint8(std::clamp(std::lround(std::log(1 + 1000 * detail) * 30), 0L, 255L));
}

double SharpnessMeter::decodeDetail(quint8 code)
{
    return (std::exp(code / 30.0) - 1) / 1000;
}

double SharpnessMeter::score(float raw)
{
    return std::clamp(1.0 - std::exp(-double(raw) / scoreScale), 0.0, 1.0);
}
