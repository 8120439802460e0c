#include "helper/judgement/ExposureMeter.h"

#include "helper/judgement/LuminancePlane.h"
#include "helper/judgement/PhotoFeatures.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Near white: a surface at the white level that a colour cast or a recompression
// moved down a few levels still lies above this.
constexpr int nearWhiteLevel = 230;

// Penalties per unit beyond what a good frame shows.
constexpr double allowedHighlightClip = 0.005, highlightPenalty = 8.0;
constexpr double allowedShadowClip = 0.02, shadowPenalty = 2.5;
// The middle tone is judged in stops from middle grey, as a camera meters.
constexpr double middleGrey = 0.45, allowedStops = 0.5, penaltyPerStop = 0.35;
constexpr double expectedBright = 0.6, brightPenalty = 1.0;
constexpr double penaltyScale = 1.25;

// An sRGB-encoded value (0..1) as linear light.
double linear(double value)
{
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

int percentile(const std::array<long, 256> &histogram, long total, double share)
{
    const long wanted = std::lround(share * total);
    long seen = 0;
    for (int level = 0; level < 256; ++level) {
        seen += histogram[level];
        if (seen >= wanted && seen > 0)
            return level;
    }
    return 255;
}

} // namespace

void ExposureMeter::measure(const LuminancePlane &luma, PhotoFeatures &features)
{
    std::array<long, 256> histogram{};
    for (std::uint8_t value : luma.pixels)
        ++histogram[value];
    const long total = long(luma.pixels.size());
    if (total == 0) {
        features.highlightClip = features.shadowClip = features.nearWhite = 0;
        features.medianLuma = features.brightLuma = features.darkLuma = 0;
        features.middleTones = {};
        return;
    }
    long white = 0, nearWhite = 0, black = 0;
    for (int level = nearWhiteLevel; level < 256; ++level)
        (level >= whiteLevel ? white : nearWhite) += histogram[level];
    nearWhite += white;
    for (int level = 0; level <= blackLevel; ++level)
        black += histogram[level];
    features.highlightClip = float(double(white) / total);
    features.shadowClip = float(double(black) / total);
    features.nearWhite = float(double(nearWhite) / total);
    features.medianLuma = float(percentile(histogram, total, 0.5) / 255.0);
    features.brightLuma = float(percentile(histogram, total, 0.99) / 255.0);
    features.darkLuma = float(percentile(histogram, total, 0.01) / 255.0);
    for (std::size_t q = 0; q < features.middleTones.size(); ++q)
        features.middleTones[q] = std::uint8_t(percentile(histogram, total, 0.3 + 0.1 * double(q)));
}

void ExposureMeter::measureChannels(const QImage &image, PhotoFeatures &features)
{
    const QImage rgb = asRgb32(image);
    long clipped = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            clipped += std::max({qRed(line[x]), qGreen(line[x]), qBlue(line[x])}) >= whiteLevel;
    }
    const long total = long(rgb.width()) * rgb.height();
    features.channelClip = total > 0 ? float(double(clipped) / total) : 0.0f;
}

double ExposureMeter::stopsFromMiddleGrey(float medianLuma)
{
    return std::log2(linear(std::max(1.0 / 255, double(medianLuma))) / linear(middleGrey));
}

double ExposureMeter::score(const PhotoFeatures &f)
{
    double penalty = highlightPenalty * std::max(0.0, f.highlightClip - allowedHighlightClip);
    penalty += shadowPenalty * std::max(0.0, f.shadowClip - allowedShadowClip);
    const double stops = stopsFromMiddleGrey(f.medianLuma);
    penalty += penaltyPerStop * std::max(0.0, std::abs(stops) - allowedStops);
    penalty += brightPenalty * std::max(0.0, expectedBright - f.brightLuma);
    // Falls towards 0 but never reaches it: a dark or back-lit frame still ranks
    // by its other measures.
    return std::exp(-penaltyScale * penalty);
}
