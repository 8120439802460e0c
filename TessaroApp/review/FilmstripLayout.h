#pragma once

#include <QSize>

// The filmstrip's geometry in device-independent pixels: a row of equal cells
// 92 wide with 8 between them and 12 before the first and after the last,
// under a strip 126 high. Every cell is drawn inside a slot one cell plus one
// gap wide, so the slots of the row follow each other without a gap.
namespace FilmstripLayout {

inline constexpr int stripHeight = 126;
inline constexpr QSize thumbnailSize{92, 66};
inline constexpr int spacing = 8;
inline constexpr int horizontalPadding = 12;
inline constexpr int verticalPadding = 10;
// Between the thumbnail and the file name under it.
inline constexpr int captionSpacing = 6;
inline constexpr int cornerRadius = 6;
inline constexpr int markerPadding = 5;

inline constexpr int slotWidth = thumbnailSize.width() + spacing;
// The part of the edge padding that the first and last slots do not hold.
inline constexpr int edgeMargin = horizontalPadding - spacing / 2;

// Width of the scrolled row of `count` slots.
int contentWidth(int count);
// The scroll offset that puts the centre of slot `row` at the centre of a
// viewport `viewportWidth` wide, kept within the row's scroll range.
int centredOffset(int row, int count, int viewportWidth);

} // namespace FilmstripLayout
