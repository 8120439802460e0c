/*
 * Builds 8-bit greyscale planes from images and resizes them by area averaging. fromImage reads
 * each pixel as 32-bit RGB, computes its luma with integer weights, and resamples only when the
 * size must change; resampled sends an existing plane down the same path. axisWeights works out,
 * for one axis, which source samples each output sample covers and how much of each. resample
 * applies the horizontal weights and then the vertical ones through a float buffer, rounding and
 * clamping only once, at the end.
 */
#include "helper/judgement/LuminancePlane.h"

#include <algorithm>
#include <cmath>

namespace {

// One axis of an area-averaging resample: for each output sample, the source
// samples it covers and their weights.
struct AxisWeights
{
    // Index of the first source sample each output sample covers; count[i] samples follow it.
    std::vector<int> first;
    std::vector<int> count;
    std::vector<float> weights; // count[i] weights per output sample, at offset[i]
    std::vector<int> offset;
};

// From 5 samples to 2 (scale 2.5): output 0 covers samples 0 to 2 with raw weights 1, 1 and 0.5,
// normalised to 0.4, 0.4 and 0.2; output 1 covers samples 2 to 4 with 0.2, 0.4 and 0.4. When
// enlarging, each output covers part of one sample, whose weight becomes 1.
AxisWeights axisWeights(int from, int to)
{
    AxisWeights axis;
    const double scale = double(from) / to;
    for (int i = 0; i < to; ++i) {
        const double begin = i * scale;
        const double end = std::min<double>(from, (i + 1) * scale);
        int first = int(std::floor(begin));
        int last = std::min(from - 1, int(std::ceil(end)) - 1);
        // Keeps at least one source sample behind every output sample.
        last = std::max(last, first);
        axis.first.push_back(first);
        axis.count.push_back(last - first + 1);
        axis.offset.push_back(int(axis.weights.size()));
        double total = 0;
        for (int s = first; s <= last; ++s) {
            const double w =
                std::max(0.0, std::min<double>(s + 1, end) - std::max<double>(s, begin));
            axis.weights.push_back(float(w));
            total += w;
        }
        for (int k = 0; k <= last - first; ++k)
            axis.weights[axis.offset.back() + k] /= float(total > 0 ? total : 1);
    }
    return axis;
}

// Sample reads source pixel (x, y) as a float, so the one routine serves both raw luma bytes and
// an existing plane.
template <typename Sample>
LuminancePlane resample(int width, int height, int newWidth, int newHeight, Sample sample)
{
    LuminancePlane out;
    out.width = newWidth;
    out.height = newHeight;
    out.pixels.resize(std::size_t(newWidth) * newHeight);
    const AxisWeights xs = axisWeights(width, newWidth);
    const AxisWeights ys = axisWeights(height, newHeight);
    // Columns first into a float buffer of newWidth x height, then rows.
    std::vector<float> columns(std::size_t(newWidth) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < newWidth; ++x) {
            float sum = 0;
            const float *w = &xs.weights[xs.offset[x]];
            for (int k = 0; k < xs.count[x]; ++k)
                sum += w[k] * sample(xs.first[x] + k, y);
            columns[std::size_t(y) * newWidth + x] = sum;
        }
    }
    // Each output row adds its source rows in turn across the whole row, which
    // adds each sample's terms in the same order as one at a time would.
    std::vector<float> sums(static_cast<std::size_t>(newWidth));
    for (int y = 0; y < newHeight; ++y) {
        const float *w = &ys.weights[ys.offset[y]];
        std::fill(sums.begin(), sums.end(), 0.0f);
        for (int k = 0; k < ys.count[y]; ++k) {
            const float *source = &columns[std::size_t(ys.first[y] + k) * newWidth];
            for (int x = 0; x < newWidth; ++x)
                sums[std::size_t(x)] += w[k] * source[x];
        }
        for (int x = 0; x < newWidth; ++x)
            out.pixels[std::size_t(y) * newWidth + x] =
                std::uint8_t(std::clamp(int(sums[std::size_t(x)] + 0.5f), 0, 255));
    }
    return out;
}

} // namespace

QImage asRgb32(const QImage &image)
{
    // ARGB32 shares RGB32's pixel layout and is read as-is, its alpha unused by the luma below.
    return image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
               ? image
               : image.convertToFormat(QImage::Format_RGB32);
}

LuminancePlane LuminancePlane::fromImage(const QImage &image, int longEdge)
{
    // A null image or a non-positive long edge gives an empty plane.
    if (image.isNull() || longEdge <= 0)
        return {};
    const QImage rgb = asRgb32(image);
    const int width = rgb.width();
    const int height = rgb.height();
    // The scale never exceeds 1, so images are only shrunk: 4000x3000 with a long edge of 384
    // gives scale 0.096 and a 384x288 plane.
    const double scale = std::min(1.0, double(longEdge) / std::max(width, height));
    // Each side is at least one pixel, even for a very thin image.
    const int newWidth = std::max(1, int(std::lround(width * scale)));
    const int newHeight = std::max(1, int(std::lround(height * scale)));
    // Luma of the source once, then the resample reads it.
    std::vector<std::uint8_t> luma(std::size_t(width) * height);
    for (int y = 0; y < height; ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            const QRgb p = line[x];
            luma[std::size_t(y) * width + x] =
                std::uint8_t((77 * qRed(p) + 150 * qGreen(p) + 29 * qBlue(p) + 128) >> 8);
        }
    }
    // Already small enough: the luma is returned without a resampling pass.
    if (newWidth == width && newHeight == height)
        return LuminancePlane{width, height, std::move(luma)};
    return resample(width, height, newWidth, newHeight,
                    [&](int x, int y) { return float(luma[std::size_t(y) * width + x]); });
}

LuminancePlane LuminancePlane::resampled(int newWidth, int newHeight) const
{
    // Unlike fromImage, this may enlarge; an empty plane or a non-positive size gives an empty
    // plane.
    if (isEmpty() || newWidth <= 0 || newHeight <= 0)
        return {};
    return resample(width, height, newWidth, newHeight,
                    [this](int x, int y) { return float(at(x, y)); });
}
