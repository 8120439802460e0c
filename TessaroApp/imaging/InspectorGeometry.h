#pragma once

#include "imaging/PhotoInspectionModels.h"

#include <QPainterPath>
#include <QSizeF>

// The maths of the inspector's drawing and dragging, apart from its widgets.
namespace InspectorGeometry {

// The filled outline of one histogram channel in a canvas of `size` (y grows
// downward): from the bottom-left corner through one point per bin to the
// bottom-right corner. Heights follow the square root of count / maximum, so a
// bin with a quarter of the maximum reaches half the height. Empty when the
// maximum is 0.
QPainterPath histogramChannelPath(const PhotoHistogram::Channel &bins, quint32 maximum,
                                  QSizeF size);

// The narrowest and widest the inspector is drawn.
inline constexpr double minimumInspectorWidth = 260;
inline constexpr double maximumInspectorWidth = 380;

// The inspector's width while its left-edge handle is dragged `translation`
// points from where the drag began: left (negative) widens it.
double draggedInspectorWidth(double startingWidth, double translation);

} // namespace InspectorGeometry
