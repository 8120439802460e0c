#pragma once

#include <QImage>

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
// The image exposed `stops` brighter (negative: darker), clipped at white.
QImage exposed(const QImage &image, double stops);
