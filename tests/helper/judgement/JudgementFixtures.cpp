/*
 * Makes the pictures the judgement tests compare: generatedScene draws a reproducible scene from a
 * seed, and the other functions each return a changed copy of a picture, as a camera or an edit
 * might change it. Both blurs share one separable convolution, exposed goes through the per-level
 * table of mappedChannels, and every result is RGB32 so the helpers chain, for example
 * recompressed(exposed(reframed(scene, 0.9, 0, 0), -1), 60).
 */
#include "JudgementFixtures.h"

#include <QBuffer>
#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

QImage generatedScene(int seed, QSize size)
{
    // The same seed always gives the same colours and shapes, so a test can draw a scene again.
    QRandomGenerator random(quint32(seed) * 7919u + 17u);
    QImage image(size, QImage::Format_RGB32);
    const QColor base =
        QColor::fromHsv(random.bounded(360), 80 + random.bounded(120), 150 + random.bounded(60));
    // A smooth falloff of the light across the frame.
    for (int y = 0; y < size.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            // Light runs from 0.75 at the top-left corner to almost 1.0 at the bottom-right.
            const double light = 0.75 + 0.25 * double(x + y) / (size.width() + size.height());
            line[x] =
                qRgb(int(base.red() * light), int(base.green() * light), int(base.blue() * light));
        }
    }
    // Shapes with hard edges and a fine texture inside, like objects in a scene.
    for (int shape = 0; shape < 28; ++shape) {
        const QColor colour = QColor::fromHsv(random.bounded(360), 60 + random.bounded(190),
                                              70 + random.bounded(180));
        // A side is a sixteenth of the frame plus up to a quarter more; left and top are drawn so
        // the shape lies whole inside the frame.
        const int w = size.width() / 16 + random.bounded(size.width() / 4);
        const int h = size.height() / 16 + random.bounded(size.height() / 4);
        const int left = random.bounded(size.width() - w);
        const int top = random.bounded(size.height() - h);
        const bool ellipse = random.bounded(2);
        const int stripe = 2 + random.bounded(5);
        for (int y = top; y < top + h; ++y) {
            QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = left; x < left + w; ++x) {
                const double u = (x - left) / double(w) - 0.5, v = (y - top) / double(h) - 0.5;
                // u and v run from -0.5 to 0.5 across the box, so this skips the corners outside
                // the ellipse it inscribes.
                if (ellipse && u * u + v * v > 0.25)
                    continue;
                // A checkerboard of stripe by stripe squares, every other square at 85% of the
                // colour.
                const double texture = ((x / stripe + y / stripe) % 2) ? 1.0 : 0.85;
                line[x] = qRgb(int(colour.red() * texture), int(colour.green() * texture),
                               int(colour.blue() * texture));
            }
        }
    }
    return image;
}

QImage reframed(const QImage &image, double fraction, double dx, double dy)
{
    // A centred window of fraction of each side, moved by dx and dy fractions of the whole frame,
    // then stretched back: 400 by 300 with fraction 0.8 and dx 0.05 crops 320 by 240 at x = 40 +
    // 20 = 60, y = 30.
    const int w = int(image.width() * fraction), h = int(image.height() * fraction);
    const int x = int((image.width() - w) / 2 + dx * image.width());
    const int y = int((image.height() - h) / 2 + dy * image.height());
    return image.copy(x, y, w, h)
        .scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

namespace {

QImage convolved(const QImage &image, const std::vector<double> &kernel, bool vertical)
{
    // The kernel has an odd length with its centre at radius: 11 taps give radius 5.
    const int radius = int(kernel.size() / 2);
    const auto pass = [&](const QImage &in, bool alongY) {
        QImage out(in.size(), QImage::Format_RGB32);
        for (int y = 0; y < in.height(); ++y) {
            QRgb *target = reinterpret_cast<QRgb *>(out.scanLine(y));
            for (int x = 0; x < in.width(); ++x) {
                double r = 0, g = 0, b = 0;
                for (int k = -radius; k <= radius; ++k) {
                    // Samples past an edge repeat the edge pixel, so the border does not darken.
                    const int sx = alongY ? x : std::clamp(x + k, 0, in.width() - 1);
                    const int sy = alongY ? std::clamp(y + k, 0, in.height() - 1) : y;
                    const QRgb p = in.pixel(sx, sy);
                    r += kernel[k + radius] * qRed(p);
                    g += kernel[k + radius] * qGreen(p);
                    b += kernel[k + radius] * qBlue(p);
                }
                // Weights summing to one keep each channel within 0 to 255; adding 0.5 before
                // truncating rounds to nearest.
                target[x] = qRgb(int(r + 0.5), int(g + 0.5), int(b + 0.5));
            }
        }
        return out;
    };
    const QImage horizontal = pass(image.convertToFormat(QImage::Format_RGB32), false);
    // The horizontal pass always runs; the vertical one only for a two-dimensional blur.
    return vertical ? pass(horizontal, true) : horizontal;
}

} // namespace

QImage focusBlurred(const QImage &image, double sigma)
{
    // Three deviations each side hold almost all of the Gaussian: sigma 1.5 gives radius 5 and 11
    // weights, divided by their total so brightness is kept.
    const int radius = int(std::ceil(3 * sigma));
    std::vector<double> kernel(2 * radius + 1);
    double total = 0;
    for (int k = -radius; k <= radius; ++k)
        total += kernel[k + radius] = std::exp(-k * k / (2 * sigma * sigma));
    for (double &w : kernel)
        w /= total;
    return convolved(image, kernel, true);
}

QImage motionBlurred(const QImage &image, int length)
{
    // length | 1 makes the tap count odd so the blur stays centred: 8 becomes 9 weights of 1/9,
    // while 7 stays 7. Only rows are blurred, a horizontal streak.
    return convolved(image, std::vector<double>(length | 1, 1.0 / (length | 1)), false);
}

QImage mappedChannels(const QImage &image, const std::function<double(double)> &map)
{
    // map takes and returns a level from 0 to 1; it runs once per level and each pixel looks its
    // result up.
    std::array<int, 256> table;
    for (int v = 0; v < 256; ++v)
        table[std::size_t(v)] = std::clamp(int(std::lround(255 * map(v / 255.0))), 0, 255);
    QImage out = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < out.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            line[x] = qRgb(table[std::size_t(qRed(line[x]))], table[std::size_t(qGreen(line[x]))],
                           table[std::size_t(qBlue(line[x]))]);
    }
    return out;
}

QImage exposed(const QImage &image, double stops)
{
    return mappedChannels(image, [stops](double s) {
        // Decodes sRGB to linear light, scales by 2^stops clipping at full white, and encodes
        // again: with stops = 1, level 0.5 becomes 0.214 linear, then 0.428, then 0.686, about 175
        // of 255.
        double linear = s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        linear = std::min(1.0, linear * std::pow(2.0, stops));
        return linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
    });
}

QImage inRegion(const QImage &image, const QImage &changed, double cx, double cy, double radius)
{
    QImage out = image.convertToFormat(QImage::Format_RGB32);
    const QImage other = changed.convertToFormat(QImage::Format_RGB32);
    // The radius is a fraction of the shorter side, and horizontal distance is divided by 1.3, so
    // the region is an ellipse 1.3 times as wide as it is high.
    const double r = radius * std::min(out.width(), out.height());
    const double x0 = cx * out.width(), y0 = cy * out.height();
    for (int y = 0; y < out.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        // changed must be at least as large as image, as its rows are read at the same
        // coordinates.
        const QRgb *source = reinterpret_cast<const QRgb *>(other.constScanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const double d = std::hypot((x - x0) / 1.3, y - y0) / r;
            // Fully changed within 0.85 of the radius, fading linearly to the original at 1.15: at
            // d = 1 each channel is half of each.
            const double a = std::clamp((1.15 - d) / 0.3, 0.0, 1.0);
            if (a <= 0)
                continue;
            const auto mix = [&](int (*part)(QRgb)) {
                return int(std::lround(part(source[x]) * a + part(line[x]) * (1 - a)));
            };
            line[x] = qRgb(mix(qRed), mix(qGreen), mix(qBlue));
        }
    }
    return out;
}

QImage withCast(const QImage &image, double red, double green, double blue)
{
    QImage out = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < out.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            line[x] = qRgb(std::min(255, int(std::lround(qRed(line[x]) * red))),
                           std::min(255, int(std::lround(qGreen(line[x]) * green))),
                           std::min(255, int(std::lround(qBlue(line[x]) * blue))));
    }
    return out;
}

QImage greyed(const QImage &image)
{
    QImage out = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < out.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            // qGray weights red, green and blue 11, 16 and 5 out of 32.
            const int grey = qGray(line[x]);
            line[x] = qRgb(grey, grey, grey);
        }
    }
    return out;
}

QImage withColourGrain(const QImage &image, double deviation, quint32 seed, int blotch)
{
    QRandomGenerator random(seed);
    const auto gaussian = [&] {
        const double u = std::max(1e-12, random.generateDouble()), v = random.generateDouble();
        // Box-Muller gives a standard normal value; u is kept above zero so the logarithm stays
        // finite.
        return std::sqrt(-2 * std::log(u)) * std::cos(2 * M_PI * v);
    };
    QImage out = image.convertToFormat(QImage::Format_RGB32);
    // One draw per channel for each blotch of blotch x blotch pixels.
    const int wide = (out.width() + blotch - 1) / blotch;
    std::vector<std::array<double, 3>> draws(std::size_t(wide) *
                                             std::size_t((out.height() + blotch - 1) / blotch));
    for (auto &draw : draws)
        draw = {gaussian(), gaussian(), gaussian()};
    for (int y = 0; y < out.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const std::array<double, 3> &draw =
                draws[std::size_t(y / blotch) * std::size_t(wide) + std::size_t(x / blotch)];
            const auto grain = [&](int value, int c) {
                // deviation is in levels of 0 to 255; every pixel of a blotch moves by the same
                // amount per channel, clamped to the range.
                return std::clamp(int(std::lround(value + deviation * draw[std::size_t(c)])), 0,
                                  255);
            };
            line[x] =
                qRgb(grain(qRed(line[x]), 0), grain(qGreen(line[x]), 1), grain(qBlue(line[x]), 2));
        }
    }
    return out;
}

QImage recompressed(const QImage &image, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Encoding through Qt's JPEG writer and decoding again adds the compression artefacts of that
    // quality.
    image.save(&buffer, "JPEG", quality);
    return QImage::fromData(bytes, "JPEG").convertToFormat(QImage::Format_RGB32);
}
