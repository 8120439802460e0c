#pragma once

#include <QImage>

#include <functional>

// Small generated photographs for the judgement's tests: each seed is another
// scene of shapes, edges and a smooth light falloff, in colour.
QImage generatedScene(int seed, QSize size = {480, 320});
// The part of `image` at `fraction` of its size, offset by (dx, dy) of its size,
// scaled back to the full size: the photographer reframing.
QImage reframed(const QImage &image, double fraction, double dx, double dy);
// A Gaussian focus blur of the given sigma in pixels.
QImage focusBlurred(const QImage &image, double sigma);
// A horizontal motion streak of `length` pixels (odd).
QImage motionBlurred(const QImage &image, int length);
// Each channel of each pixel (0..1) through `map`, clipped to 0..1.
QImage mappedChannels(const QImage &image, const std::function<double(double)> &map);
// The image exposed `stops` brighter (negative: darker), clipped at white.
QImage exposed(const QImage &image, double stops);
// `changed` inside a soft-edged ellipse around (cx, cy) (shares of the size), of
// `radius` (a share of the short side), `image` elsewhere: a subject whose focus
// or motion differs from its background.
QImage inRegion(const QImage &image, const QImage &changed, double cx, double cy, double radius);
// A white balance gone wrong: each channel multiplied by its gain.
QImage withCast(const QImage &image, double red, double green, double blue);
// The image in black and white (its luma in every channel).
QImage greyed(const QImage &image);
// Colour grain: each channel of each pixel (or of each blotch of blotch x blotch
// pixels) moved by its own Gaussian draw of the given deviation, as a sensor's
// chroma noise at a high ISO.
QImage withColourGrain(const QImage &image, double deviation, quint32 seed, int blotch = 1);
// Saved once as a JPEG of the given quality and read back.
QImage recompressed(const QImage &image, int quality);
