#include "helper/judgement/PhotoDescriptorExtractor.h"

#include "helper/judgement/LuminancePlane.h"

#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

namespace {

constexpr int hashSide = 32;       // the luminance is hashed at 32 x 32
constexpr int hashFrequencies = 8; // of which the 8 x 8 lowest frequencies are kept
constexpr int cellPixels = 6;      // pixels per side of a structure cell
// A patch with a channel this bright is clipped, its colour not the scene's.
constexpr double clippedLevel = 250;

} // namespace

void PhotoDescriptorExtractor::extract(const QImage &image, const LuminancePlane &luma,
                                       PhotoFeatures &features)
{
    features.luminanceHash = luminanceHash(luma);
    colourLayout(image, features);
    structure(luma, features);
}

quint64 PhotoDescriptorExtractor::luminanceHash(const LuminancePlane &luma)
{
    if (luma.isEmpty())
        return 0;
    const LuminancePlane small = luma.resampled(hashSide, hashSide);
    // Separable DCT-II, only the lowest frequencies.
    double basis[hashFrequencies][hashSide];
    for (int u = 0; u < hashFrequencies; ++u)
        for (int x = 0; x < hashSide; ++x)
            basis[u][x] = std::cos((2 * x + 1) * u * std::numbers::pi / (2 * hashSide));
    double rows[hashSide][hashFrequencies];
    for (int y = 0; y < hashSide; ++y)
        for (int u = 0; u < hashFrequencies; ++u) {
            double sum = 0;
            for (int x = 0; x < hashSide; ++x)
                sum += basis[u][x] * small.at(x, y);
            rows[y][u] = sum;
        }
    double coefficients[hashFrequencies * hashFrequencies];
    for (int v = 0; v < hashFrequencies; ++v)
        for (int u = 0; u < hashFrequencies; ++u) {
            double sum = 0;
            for (int y = 0; y < hashSide; ++y)
                sum += basis[v][y] * rows[y][u];
            coefficients[v * hashFrequencies + u] = sum;
        }
    // Each bit: is this frequency above the median of all but the mean (which an
    // exposure step moves)?
    double sorted[hashFrequencies * hashFrequencies - 1];
    std::copy(coefficients + 1, coefficients + hashFrequencies * hashFrequencies, sorted);
    std::nth_element(sorted, sorted + 31, sorted + 63);
    const double median = sorted[31];
    quint64 hash = 0;
    for (int i = 1; i < hashFrequencies * hashFrequencies; ++i)
        if (coefficients[i] > median)
            hash |= quint64(1) << i;
    return hash;
}

void PhotoDescriptorExtractor::colourLayout(const QImage &image, PhotoFeatures &features)
{
    features.colourLayout.fill(0);
    if (image.isNull())
        return;
    const QImage rgb = asRgb32(image);
    constexpr int grid = PhotoFeatures::colourGrid;
    // The frame in patches of about step x step pixels (about 128 on the long
    // edge), each the mean of its pixels: the colour layout and the balance add
    // them up, the colourfulness reads each one.
    const int step = std::max(1, std::max(rgb.width(), rgb.height()) / 128);
    const int patchesWide = std::max(1, rgb.width() / step);
    const int patchesHigh = std::max(1, rgb.height() / step);
    const QImage patchImage =
        rgb.scaled(patchesWide, patchesHigh, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    std::vector<std::array<double, 3>> patches;
    patches.reserve(std::size_t(patchesWide) * patchesHigh);
    for (int y = 0; y < patchImage.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(patchImage.constScanLine(y));
        for (int x = 0; x < patchImage.width(); ++x)
            patches.push_back(
                {double(qRed(line[x])), double(qGreen(line[x])), double(qBlue(line[x]))});
    }
    double sums[grid * grid][3] = {};
    double red = 1, green = 1, blue = 1;
    for (int py = 0; py < patchesHigh; ++py) {
        const int cy = std::min(grid - 1, py * grid / patchesHigh);
        for (int px = 0; px < patchesWide; ++px) {
            const std::array<double, 3> &patch = patches[std::size_t(py) * patchesWide + px];
            const int cell = cy * grid + std::min(grid - 1, px * grid / patchesWide);
            for (int c = 0; c < 3; ++c)
                sums[cell][c] += patch[c];
        }
    }
    for (const auto &cell : sums) {
        red += cell[0];
        green += cell[1];
        blue += cell[2];
    }
    features.redBalance = float(std::log(red / green));
    features.blueBalance = float(std::log(blue / green));
    // Each patch's channels scaled to the mean grey of the patches it reads, so
    // that a grey scene under a tint comes out grey. A patch whose mean reaches
    // the top of the range in a channel is left aside, from the mean too: the
    // tint could not raise that channel there, so the scaling would paint it, and
    // a pale scene's white would hold back the balance of all the rest.
    const auto unclipped = [](const std::array<double, 3> &patch) {
        return std::max({patch[0], patch[1], patch[2]}) < clippedLevel;
    };
    double kept[3] = {1, 1, 1};
    for (const std::array<double, 3> &patch : patches)
        if (unclipped(patch))
            for (int c = 0; c < 3; ++c)
                kept[c] += patch[c];
    const double grey = (kept[0] + kept[1] + kept[2]) / 3;
    const double gains[3] = {grey / kept[0], grey / kept[1], grey / kept[2]};
    // The colourfulness on patches of 2 x 2 of those: colour grain (blotches of a
    // few pixels, independent from one to the next) averages down with the
    // patch's size, a scene's colour does not. One holding a clipped patch is
    // left aside, as that patch is.
    std::vector<std::array<double, 3>> coarse;
    const int coarseWide = std::max(1, patchesWide / 2), coarseHigh = std::max(1, patchesHigh / 2);
    coarse.reserve(std::size_t(coarseWide) * coarseHigh);
    for (int cy = 0; cy < coarseHigh; ++cy)
        for (int cx = 0; cx < coarseWide; ++cx) {
            std::array<double, 3> mean{};
            int count = 0;
            bool clipped = false;
            for (int py = 2 * cy; py < std::min(patchesHigh, 2 * cy + 2); ++py)
                for (int px = 2 * cx; px < std::min(patchesWide, 2 * cx + 2); ++px) {
                    const std::array<double, 3> &patch =
                        patches[std::size_t(py) * patchesWide + px];
                    for (int c = 0; c < 3; ++c)
                        mean[c] += patch[c];
                    ++count;
                    clipped = clipped || !unclipped(patch);
                }
            if (clipped)
                continue;
            for (double &v : mean)
                v /= count;
            coarse.push_back(mean);
        }
    double chroma = 0;
    for (const std::array<double, 3> &patch : coarse) {
        const double r = gains[0] * patch[0], g = gains[1] * patch[1], b = gains[2] * patch[2];
        chroma += (std::abs(r - g) + std::abs(r + g - 2 * b) / 2.0) / (r + g + b + 30.0);
    }
    features.colourfulness = coarse.empty() ? 0.0f : float(chroma / double(coarse.size()));
    // Chromaticity (colour with the brightness divided out): red against green, and
    // yellow against blue.
    for (int cell = 0; cell < grid * grid; ++cell) {
        const double r = sums[cell][0], g = sums[cell][1], b = sums[cell][2];
        const double total = r + g + b + 1e-6;
        const double redGreen = (r - g) / total;
        const double yellowBlue = (r + g - 2 * b) / (2 * total);
        features.colourLayout[2 * cell] =
            qint8(std::clamp(std::lround(redGreen * 127), -127L, 127L));
        features.colourLayout[2 * cell + 1] =
            qint8(std::clamp(std::lround(yellowBlue * 127), -127L, 127L));
    }
}

void PhotoDescriptorExtractor::structure(const LuminancePlane &luma, PhotoFeatures &features)
{
    constexpr int grid = PhotoFeatures::structureGrid;
    constexpr int bins = PhotoFeatures::structureBins;
    features.structure.fill(0);
    if (luma.isEmpty())
        return;
    constexpr int side = grid * cellPixels;
    const LuminancePlane small = luma.resampled(side, side);
    float histogram[grid * grid][bins] = {};
    // Each gradient votes for its two nearest orientations and its four nearest
    // cells, so a shift of a fraction of a cell changes the votes smoothly.
    for (int y = 1; y < side - 1; ++y) {
        for (int x = 1; x < side - 1; ++x) {
            const float gx = float(small.at(x + 1, y)) - small.at(x - 1, y);
            const float gy = float(small.at(x, y + 1)) - small.at(x, y - 1);
            const float magnitude = std::sqrt(gx * gx + gy * gy);
            if (magnitude < 1)
                continue;
            float angle = std::atan2(gy, gx);
            if (angle < 0)
                angle += float(std::numbers::pi);
            const float binPosition = angle / float(std::numbers::pi) * bins - 0.5f;
            const int bin0 = int(std::floor(binPosition));
            const float binWeight = binPosition - bin0;
            const float cx = (x + 0.5f) / cellPixels - 0.5f;
            const float cy = (y + 0.5f) / cellPixels - 0.5f;
            const int x0 = int(std::floor(cx));
            const int y0 = int(std::floor(cy));
            const float wx = cx - x0, wy = cy - y0;
            for (int dy = 0; dy < 2; ++dy) {
                const int cellY = y0 + dy;
                if (cellY < 0 || cellY >= grid)
                    continue;
                for (int dx = 0; dx < 2; ++dx) {
                    const int cellX = x0 + dx;
                    if (cellX < 0 || cellX >= grid)
                        continue;
                    const float w = magnitude * (dx ? wx : 1 - wx) * (dy ? wy : 1 - wy);
                    float *h = histogram[cellY * grid + cellX];
                    h[(bin0 + bins) % bins] += w * (1 - binWeight);
                    h[(bin0 + 1 + bins) % bins] += w * binWeight;
                }
            }
        }
    }
    // Normalise each cell by its own strength, with a floor from the whole frame
    // so that a nearly flat cell (sky, a wall) stays near zero instead of
    // amplifying noise.
    double total = 0;
    float norms[grid * grid];
    for (int cell = 0; cell < grid * grid; ++cell) {
        double sum = 0;
        for (int b = 0; b < bins; ++b)
            sum += double(histogram[cell][b]) * histogram[cell][b];
        norms[cell] = float(std::sqrt(sum));
        total += norms[cell];
    }
    const float floor = float(0.35 * total / (grid * grid)) + 1e-3f;
    for (int cell = 0; cell < grid * grid; ++cell) {
        const float norm = std::sqrt(norms[cell] * norms[cell] + floor * floor);
        for (int b = 0; b < bins; ++b)
            features.structure[cell * bins + b] =
                quint8(std::clamp(std::lround(255 * histogram[cell][b] / norm), 0L, 255L));
    }
}
