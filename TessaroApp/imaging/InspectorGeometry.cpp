/*
 * Builds the filled outline of one histogram channel and clamps the inspector's width while its
 * edge is dragged.
 */
#include "imaging/InspectorGeometry.h"

#include <algorithm>
#include <cmath>

namespace InspectorGeometry {

QPainterPath histogramChannelPath(const PhotoHistogram::Channel &bins, quint32 maximum, QSizeF size)
{
    QPainterPath path;
    if (maximum == 0)
        return path;
    const double w = size.width();
    const double h = size.height();
    // Spreads the bins evenly from x = 0 to x = w; with 256 bins, bin 255 lands at x = w, and a
    // single bin divides by 1 and sits at x = 0.
    const double last = bins.size() > 1 ? double(bins.size() - 1) : 1.0;
    path.moveTo(0, h);
    for (size_t i = 0; i < bins.size(); ++i)
        path.lineTo(w * double(i) / last, h * (1.0 - std::sqrt(double(bins[i]) / double(maximum))));
    path.lineTo(w, h);
    path.closeSubpath();
    return path;
}

double draggedInspectorWidth(double startingWidth, double translation)
{
    // Clamps to the fixed range: starting at 300 and dragged −100 gives 400, which is held at 380.
    return std::min(std::max(startingWidth - translation, minimumInspectorWidth),
                    maximumInspectorWidth);
}

} // namespace InspectorGeometry
