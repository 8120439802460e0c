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

} // namespace

float CompressionMeter::blockiness(const LuminancePlane &luma)
{
    if (luma.width < 16 || luma.height < 16)
        return 0;
    // Per column boundary, summed down the frame, how far the step across it
    // exceeds the steps beside it (negative where it is smaller): texture and
    // edges add as much beside a boundary as on it, a block edge only on it. The
    // same per row boundary, summed along it. The steps are summed first (per
    // column down the rows, per row along the columns) and the excess taken from
    // the sums, which is the same and costs one pass over the pixels.
    const int w = luma.width, h = luma.height;
    std::vector<int> down(std::size_t(w - 1), 0);  // steps x -> x + 1, rows 1..h-3
    std::vector<int> along(std::size_t(h - 1), 0); // steps y -> y + 1, columns 1..w-3
    for (int y = 0; y + 1 < h; ++y) {
        const std::uint8_t *row = &luma.pixels[std::size_t(y) * w];
        const std::uint8_t *next = row + w;
        if (y >= 1 && y + 2 < h)
            for (int x = 0; x + 1 < w; ++x)
                down[std::size_t(x)] += std::abs(row[x + 1] - row[x]);
        int vertical = 0;
        for (int x = 1; x + 2 < w; ++x)
            vertical += std::abs(next[x] - row[x]);
        along[std::size_t(y)] = vertical;
    }
    std::vector<double> columns(std::size_t(w - 1), 0.0);
    std::vector<double> rows(std::size_t(h - 1), 0.0);
    double columnTotal = 0, rowTotal = 0;
    for (int x = 1; x + 2 < w; ++x) {
        columns[std::size_t(x)] = double(2LL * down[std::size_t(x)] - down[std::size_t(x - 1)] -
                                         down[std::size_t(x + 1)]) /
                                  2.0;
        columnTotal += double(down[std::size_t(x)]);
    }
    for (int y = 1; y + 2 < h; ++y) {
        rows[std::size_t(y)] = double(2LL * along[std::size_t(y)] - along[std::size_t(y - 1)] -
                                      along[std::size_t(y + 1)]) /
                               2.0;
        rowTotal += double(along[std::size_t(y)]);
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

float CompressionMeter::fullScaleBlockiness(const QImage &band)
{
    if (band.format() != QImage::Format_Grayscale8 || band.width() < 16 || band.height() < 16)
        return 0;
    // Per boundary phase (the column or row a step leads into, modulo 8), the
    // excess of the steps over their neighbours', and all steps together. As on
    // the analysis image, the steps are summed first and the excess taken from
    // the sums.
    const int w = band.width(), h = band.height();
    std::vector<int> down(std::size_t(w - 1), 0);  // steps x -> x + 1, rows 1..h-3
    std::vector<int> along(std::size_t(h - 1), 0); // steps y -> y + 1, columns 1..w-3
    for (int y = 0; y + 1 < h; ++y) {
        const std::uint8_t *row = band.constScanLine(y);
        const std::uint8_t *next = band.constScanLine(y + 1);
        if (y >= 1 && y + 2 < h)
            for (int x = 0; x + 1 < w; ++x)
                down[std::size_t(x)] += std::abs(row[x + 1] - row[x]);
        int vertical = 0;
        for (int x = 1; x + 2 < w; ++x)
            vertical += std::abs(next[x] - row[x]);
        along[std::size_t(y)] = vertical;
    }
    std::array<long long, 8> twiceColumns{}, twiceRows{};
    long long columnSteps = 0, rowSteps = 0;
    for (int x = 1; x + 2 < w; ++x) {
        twiceColumns[std::size_t(x + 1) & 7] +=
            2LL * down[std::size_t(x)] - down[std::size_t(x - 1)] - down[std::size_t(x + 1)];
        columnSteps += down[std::size_t(x)];
    }
    for (int y = 1; y + 2 < h; ++y) {
        twiceRows[std::size_t(y + 1) & 7] +=
            2LL * along[std::size_t(y)] - along[std::size_t(y - 1)] - along[std::size_t(y + 1)];
        rowSteps += along[std::size_t(y)];
    }
    std::array<double, 8> columns{}, rows{};
    for (std::size_t phase = 0; phase < 8; ++phase) {
        columns[phase] = double(twiceColumns[phase]) / 2.0;
        rows[phase] = double(twiceRows[phase]) / 2.0;
    }
    const double columnTotal = double(columnSteps), rowTotal = double(rowSteps);
    const auto strongest = [](const std::array<double, 8> &phases, double total) {
        return total > 0
                   ? std::max(0.0, *std::max_element(phases.begin(), phases.end())) / (total / 8)
                   : 0.0;
    };
    return float(std::sqrt(strongest(columns, columnTotal) * strongest(rows, rowTotal)));
}
