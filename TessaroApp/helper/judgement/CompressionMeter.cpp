#include "helper/judgement/CompressionMeter.h"

#include "helper/judgement/LuminancePlane.h"

#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <numbers>
#include <vector>

namespace {

// The block grid's period in pixels: an 8-pixel block decoded at 1/4 to 8/8 and
// fitted to the analysis size.
constexpr double shortestPeriod = 2.0, longestPeriod = 8.5;

// How strongly `profile` repeats with each of the given frequencies (cycles per
// pixel): the magnitude of its Fourier coefficient there over its sum, 0..1.
// Four frequencies go through the profile together, each with its own phase
// turned by its own step, so that their multiplications overlap.
std::vector<double> periodicities(const std::vector<double> &profile, double total,
                                  const std::vector<double> &frequencies)
{
    constexpr std::size_t lanes = 4;
    std::vector<double> result(frequencies.size(), 0.0);
    if (total <= 0)
        return result;
    for (std::size_t first = 0; first < frequencies.size(); first += lanes) {
        std::array<double, lanes> stepRe{}, stepIm{}, phaseRe{}, phaseIm{}, sumRe{}, sumIm{};
        for (std::size_t lane = 0; lane < lanes; ++lane) {
            const double frequency = frequencies[std::min(first + lane, frequencies.size() - 1)];
            const std::complex<double> step = std::polar(1.0, -2 * std::numbers::pi * frequency);
            stepRe[lane] = step.real();
            stepIm[lane] = step.imag();
            phaseRe[lane] = 1;
        }
        for (double value : profile) {
            for (std::size_t lane = 0; lane < lanes; ++lane) {
                sumRe[lane] += value * phaseRe[lane];
                sumIm[lane] += value * phaseIm[lane];
                const double re = phaseRe[lane] * stepRe[lane] - phaseIm[lane] * stepIm[lane];
                const double im = phaseRe[lane] * stepIm[lane] + phaseIm[lane] * stepRe[lane];
                phaseRe[lane] = re;
                phaseIm[lane] = im;
            }
        }
        for (std::size_t lane = 0; lane < lanes && first + lane < frequencies.size(); ++lane)
            result[first + lane] = std::abs(std::complex(sumRe[lane], sumIm[lane])) / total;
    }
    return result;
}

// The steps between neighbouring pixels of a w x h picture whose row y is at
// rowAt(y), summed: down[x] over the steps x -> x + 1 of the rows 1..h-3, along[y]
// over the steps y -> y + 1 of the columns 1..w-3. How far a boundary's step
// exceeds the steps beside it, summed along the boundary, is then taken from
// these sums (twiceExcess) in one pass over the pixels rather than per pixel.
struct StepSums
{
    std::vector<int> down, along;
};

template <typename RowAt> StepSums stepSums(int w, int h, RowAt rowAt)
{
    StepSums sums{std::vector<int>(std::size_t(w - 1), 0), std::vector<int>(std::size_t(h - 1), 0)};
    for (int y = 0; y + 1 < h; ++y) {
        const std::uint8_t *row = rowAt(y);
        const std::uint8_t *next = rowAt(y + 1);
        if (y >= 1 && y + 2 < h)
            for (int x = 0; x + 1 < w; ++x)
                sums.down[std::size_t(x)] += std::abs(row[x + 1] - row[x]);
        int vertical = 0;
        for (int x = 1; x + 2 < w; ++x)
            vertical += std::abs(next[x] - row[x]);
        sums.along[std::size_t(y)] = vertical;
    }
    return sums;
}

// Twice the excess of the step at `at` over the steps beside it, from stepSums().
long long twiceExcess(const std::vector<int> &steps, int at)
{
    const auto i = std::size_t(at);
    return 2LL * steps[i] - steps[i - 1] - steps[i + 1];
}

} // namespace

float CompressionMeter::blockiness(const LuminancePlane &luma)
{
    if (luma.width < 16 || luma.height < 16)
        return 0;
    // Per column boundary, summed down the frame, how far the step across it
    // exceeds the steps beside it (negative where it is smaller): texture and
    // edges add as much beside a boundary as on it, a block edge only on it. The
    // same per row boundary, summed along it.
    const int w = luma.width, h = luma.height;
    const StepSums steps =
        stepSums(w, h, [&luma](int y) { return &luma.pixels[std::size_t(y) * luma.width]; });
    std::vector<double> columns(std::size_t(w - 1), 0.0);
    std::vector<double> rows(std::size_t(h - 1), 0.0);
    double columnTotal = 0, rowTotal = 0;
    for (int x = 1; x + 2 < w; ++x) {
        columns[std::size_t(x)] = double(twiceExcess(steps.down, x)) / 2.0;
        columnTotal += double(steps.down[std::size_t(x)]);
    }
    for (int y = 1; y + 2 < h; ++y) {
        rows[std::size_t(y)] = double(twiceExcess(steps.along, y)) / 2.0;
        rowTotal += double(steps.along[std::size_t(y)]);
    }
    // Frequencies from the longest period to the shortest, half a bin of the
    // shorter profile apart.
    const double step = 0.5 / double(std::min(columns.size(), rows.size()));
    std::vector<double> frequencies;
    for (double f = 1 / longestPeriod; f <= 1 / shortestPeriod + 1e-9; f += step)
        frequencies.push_back(f);
    const std::vector<double> acrossColumns = periodicities(columns, columnTotal, frequencies);
    const std::vector<double> acrossRows = periodicities(rows, rowTotal, frequencies);
    double strongest = 0;
    for (std::size_t i = 0; i < frequencies.size(); ++i)
        strongest = std::max(strongest, std::sqrt(acrossColumns[i] * acrossRows[i]));
    return float(strongest);
}

CompressionMeter::FullScaleBlocks CompressionMeter::fullScaleBlocks(const QImage &band)
{
    if (band.format() != QImage::Format_Grayscale8 || band.width() < 16 || band.height() < 16)
        return {};
    // Per boundary phase (the column or row a step leads into, modulo 8), the
    // excess of the steps over their neighbours', and all steps together.
    const int w = band.width(), h = band.height();
    const StepSums steps = stepSums(w, h, [&band](int y) { return band.constScanLine(y); });
    std::array<long long, 8> twiceColumns{}, twiceRows{};
    std::array<long long, 8> columnCounts{}, rowCounts{};
    long long columnSteps = 0, rowSteps = 0;
    for (int x = 1; x + 2 < w; ++x) {
        twiceColumns[std::size_t(x + 1) & 7] += twiceExcess(steps.down, x);
        ++columnCounts[std::size_t(x + 1) & 7];
        columnSteps += steps.down[std::size_t(x)];
    }
    for (int y = 1; y + 2 < h; ++y) {
        twiceRows[std::size_t(y + 1) & 7] += twiceExcess(steps.along, y);
        ++rowCounts[std::size_t(y + 1) & 7];
        rowSteps += steps.along[std::size_t(y)];
    }
    // The strongest phase's excess over the mean step per phase, and the same
    // per pixel of that boundary, in levels: each column boundary's sum runs
    // down h - 3 rows, each row boundary's along w - 3 columns.
    struct Strongest
    {
        double share = 0, levels = 0;
    };
    const auto strongest = [](const std::array<long long, 8> &twice,
                              const std::array<long long, 8> &counts, double total, int length) {
        const std::size_t phase =
            std::size_t(std::max_element(twice.begin(), twice.end()) - twice.begin());
        const double excess = std::max(0.0, double(twice[phase]) / 2.0);
        Strongest result;
        if (total > 0)
            result.share = excess / (total / 8);
        if (counts[phase] > 0)
            result.levels = excess / double(counts[phase]) / double(length);
        return result;
    };
    const Strongest columns = strongest(twiceColumns, columnCounts, double(columnSteps), h - 3);
    const Strongest rows = strongest(twiceRows, rowCounts, double(rowSteps), w - 3);
    return {float(std::sqrt(columns.share * rows.share)),
            float(std::sqrt(columns.levels * rows.levels))};
}
