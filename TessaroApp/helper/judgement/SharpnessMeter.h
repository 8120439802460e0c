#pragma once

#include "helper/judgement/PhotoFeatures.h"

#include <QRect>

struct LuminancePlane;

// Focus and motion blur. The frame is cut into tiles; in each tile with enough
// contrast to judge, the energy of the Laplacian (fine detail) is taken less what
// the frame's own noise puts there, and divided by the frame's contrast, so a
// darker or flatter exposure of the same detail reads the same and grain does not
// read as detail. The raw measure is the mean of the sharpest tiles only: a
// portrait with a soft background is judged by its subject.
class SharpnessMeter
{
public:
    // The standard deviation of the frame's noise in levels (0..255): the
    // high-pass residue of its flattest tiles, where the scene contributes least.
    static float noise(const LuminancePlane &luma);
    // The raw measure on the analysis-size luminance with its noise (noise()),
    // 0 for an empty or flat image. With `detail`, also the detail of each cell of
    // the frame's grid (PhotoFeatures::detail).
    using DetailGrid = decltype(PhotoFeatures::detail);
    // With `directions`, also the measure along each Direction alone: the second
    // difference along it in place of the Laplacian, over the same tiles. The
    // directions across each other lie two apart.
    enum Direction
    {
        acrossColumns,
        risingDiagonal,
        acrossRows,
        fallingDiagonal
    };
    using Directions = PhotoFeatures::Directions;
    // With `withNoise`, also the measure with nothing taken out for the noise.
    // With `detailNoise`, what the noise alone puts in each cell of `detail`, on
    // its scale before encoding (PhotoFeatures::detailNoise).
    static float measure(const LuminancePlane &luma, float noise, DetailGrid *detail = nullptr,
                         Directions *directions = nullptr, float *withNoise = nullptr,
                         float *detailNoise = nullptr);
    static float measure(const LuminancePlane &luma) { return measure(luma, noise(luma)); }
    // The detail of one region of the frame as a whole (a face), leaving out the
    // part `excluded` of it: its Laplacian energy less the noise's, over the
    // region's own contrast, on the scale of the raw measure. Every part of the
    // region counts, so that a small feature does not decide it. 0 for a region
    // under 3 x 3 pixels.
    static float regionMeasure(const LuminancePlane &luma, const QRect &region,
                               const QRect &excluded, float noise);
    // The raw measure on the luminance halved on each side: four pixels averaged
    // into one halve the noise's deviation while an edge keeps its step, so heavy
    // grain no longer passes for detail and a blur of a few pixels still shows.
    // With `directions`, also the measure along each direction there.
    static float coarseMeasure(const LuminancePlane &luma, Directions *directions = nullptr);
    // The raw measure mapped to [0, 1]: about 0.2 for a clearly blurred frame, 0.6
    // and above for a crisp one.
    static double score(float raw);
    // A cell's detail (on the raw measure's scale) in a byte, logarithmically, and
    // back: about 2.5 % apart, from 0.001 to 5.
    static quint8 encodeDetail(double detail);
    static double decodeDetail(quint8 code);
};
