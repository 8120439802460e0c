/*
 * Scores a photo in one pass over a grayscale copy. Every pixel adds to the total brightness and
 * the clipped count. Each pixel with a right and a lower neighbour adds its two absolute steps to
 * its 32-pixel tile. The busiest quarter of tile means becomes detail, and sharpness, exposure and
 * their weighted score follow from detail, clipping and the mean.
 */
#include "helper/GradientExposureScorer.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

QByteArray GradientExposureScorer::version() const
{
    return QByteArrayLiteral("gradient-exposure/1");
}

PhotoQuality GradientExposureScorer::score(const QImage &source, const QByteArray &) const
{
    PhotoQuality quality;
    // Below 2 pixels on a side there are no neighbour pairs, so sharpness and exposure are 0 and
    // score keeps its default.
    if (source.isNull() || source.width() < 2 || source.height() < 2) {
        quality.sharpness = 0.0;
        quality.exposure = 0.0;
        return quality;
    }
    const QImage image = source.convertToFormat(QImage::Format_Grayscale8);
    const int width = image.width();
    const int height = image.height();
    constexpr int tile = 32;
    const int tilesX = (width + tile - 1) / tile;
    const int tilesY = (height + tile - 1) / tile;
    std::vector<double> tileSum(size_t(tilesX * tilesY), 0.0);
    std::vector<int> tileCount(size_t(tilesX * tilesY), 0);
    quint64 clipped = 0;
    quint64 total = 0;
    for (int y = 0; y < height; ++y) {
        const uchar *row = image.constScanLine(y);
        const uchar *below = image.constScanLine(std::min(y + 1, height - 1));
        for (int x = 0; x < width; ++x) {
            const int v = row[x];
            total += quint64(v);
            if (v < 6 || v > 249)
                ++clipped;
            // The last row and column add no steps, so a tile holding only such pixels has count 0
            // and is left out below.
            if (x + 1 < width && y + 1 < height) {
                const size_t t = size_t((y / tile) * tilesX + x / tile);
                tileSum[t] += std::abs(v - int(row[x + 1])) + std::abs(v - int(below[x]));
                tileCount[t] += 2;
            }
        }
    }
    std::vector<double> tileMeans;
    for (size_t t = 0; t < tileSum.size(); ++t) {
        if (tileCount[t] > 0)
            tileMeans.push_back(tileSum[t] / tileCount[t]);
    }
    std::sort(tileMeans.begin(), tileMeans.end(), std::greater<>());
    // Example: 40 tiles give the mean of the busiest 10; with fewer than 4 tiles the single
    // busiest is used.
    const size_t busiest = std::max<size_t>(1, tileMeans.size() / 4);
    double detail = 0;
    for (size_t i = 0; i < busiest && i < tileMeans.size(); ++i)
        detail += tileMeans[i];
    detail /= double(busiest);

    const double pixels = double(width) * height;
    const double mean = double(total) / pixels;
    const double sharpness = std::clamp(detail / 24.0, 0.0, 1.0);
    // Example: 1% clipped and a mean of 59 give 1 - 0.02 - 0.5 * 59 / 118 = 0.73.
    const double exposure = std::clamp(
        1.0 - 2.0 * double(clipped) / pixels - 0.5 * std::abs(mean - 118.0) / 118.0, 0.0, 1.0);
    quality.sharpness = sharpness;
    quality.exposure = exposure;
    quality.score = 0.6 * sharpness + 0.4 * exposure;
    return quality;
}
