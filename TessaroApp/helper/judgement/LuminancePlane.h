#pragma once

#include <QImage>

#include <cstdint>
#include <vector>

// The image as 32-bit RGB pixels (no copy when it already is), the layout every
// measure reads.
QImage asRgb32(const QImage &image);

// An 8-bit luminance image, the common input of the measures. Built from the
// analysis-size image by area averaging, so every measure sees the same pixels
// whatever size the decoder happened to deliver.
struct LuminancePlane
{
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels; // row by row

    bool isEmpty() const { return width <= 0 || height <= 0; }
    std::uint8_t at(int x, int y) const { return pixels[std::size_t(y) * width + x]; }

    // Rec. 601 luma of the image, shrunk (never enlarged) so that its long edge is
    // at most longEdge.
    static LuminancePlane fromImage(const QImage &image, int longEdge);
    // This plane resampled to exactly width x height by area averaging.
    LuminancePlane resampled(int newWidth, int newHeight) const;
};
