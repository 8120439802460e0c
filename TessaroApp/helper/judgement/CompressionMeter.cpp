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

// How strongly `profile` repeats with the given frequency (cycles per pixel): the
// magnitude of its Fourier coefficient there over its sum, 0..1.
double periodicity(const std::vector<double> &profile, double total, double frequency)
{
    const std::complex<double> step = std::polar(1.0, -2 * std::numbers::pi * frequency);
    std::complex<double> phase = 1, sum = 0;
    for (double value : profile) {
        sum += value * phase;
        phase *= step;
    }
    return total > 0 ? std::abs(sum) / total : 0;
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
    std::vector<double> columns(std::size_t(luma.width - 1), 0.0);
    std::vector<double> rows(std::size_t(luma.height - 1), 0.0);
    double columnTotal = 0, rowTotal = 0;
    const auto excess = [](int before, int at, int after) {
        return std::abs(at) - (std::abs(before) + std::abs(after)) / 2.0;
    };
    for (int y = 1; y + 2 < luma.height; ++y) {
        const std::uint8_t *row = &luma.pixels[std::size_t(y) * luma.width];
        const int w = luma.width;
        double across = 0;
        for (int x = 1; x + 2 < w; ++x) {
            columns[x] += excess(row[x] - row[x - 1], row[x + 1] - row[x], row[x + 2] - row[x + 1]);
            columnTotal += std::abs(row[x + 1] - row[x]);
            across += excess(row[x] - row[x - w], row[x + w] - row[x], row[x + 2 * w] - row[x + w]);
            rowTotal += std::abs(row[x + w] - row[x]);
        }
        rows[y] = across;
    }
    // Frequencies from the longest period to the shortest, half a bin of the
    // shorter profile apart.
    const double step = 0.5 / double(std::min(columns.size(), rows.size()));
    double strongest = 0;
    for (double f = 1 / longestPeriod; f <= 1 / shortestPeriod + 1e-9; f += step)
        strongest = std::max(strongest, std::sqrt(periodicity(columns, columnTotal, f) *
                                                  periodicity(rows, rowTotal, f)));
    return float(strongest);
}

float CompressionMeter::fullScaleBlockiness(const QImage &band)
{
    if (band.format() != QImage::Format_Grayscale8 || band.width() < 16 || band.height() < 16)
        return 0;
    // Per boundary phase (the column or row a step leads into, modulo 8), the
    // excess of the steps over their neighbours', and all steps together.
    std::array<double, 8> columns{}, rows{};
    double columnTotal = 0, rowTotal = 0;
    const auto excess = [](int before, int at, int after) {
        return std::abs(at) - (std::abs(before) + std::abs(after)) / 2.0;
    };
    const int w = band.width();
    const qsizetype stride = band.bytesPerLine();
    for (int y = 1; y + 2 < band.height(); ++y) {
        const std::uint8_t *row = band.constScanLine(y);
        for (int x = 1; x + 2 < w; ++x) {
            columns[std::size_t(x + 1) & 7] +=
                excess(row[x] - row[x - 1], row[x + 1] - row[x], row[x + 2] - row[x + 1]);
            columnTotal += std::abs(row[x + 1] - row[x]);
            rows[std::size_t(y + 1) & 7] +=
                excess(row[x] - row[x - stride], row[x + stride] - row[x],
                       row[x + 2 * stride] - row[x + stride]);
            rowTotal += std::abs(row[x + stride] - row[x]);
        }
    }
    const auto strongest = [](const std::array<double, 8> &phases, double total) {
        return total > 0
                   ? std::max(0.0, *std::max_element(phases.begin(), phases.end())) / (total / 8)
                   : 0.0;
    };
    return float(std::sqrt(strongest(columns, columnTotal) * strongest(rows, rowTotal)));
}
