/*
 * Computes the filmstrip row's scroll width and the clamped offset that puts a slot at the centre.
 */
#include "review/FilmstripLayout.h"

#include <algorithm>

namespace FilmstripLayout {

int contentWidth(int count)
{
    return std::max(0, count) * slotWidth;
}

int centredOffset(int row, int count, int viewportWidth)
{
    const int maximum = std::max(0, contentWidth(count) - viewportWidth);
    const int centre = row * slotWidth + slotWidth / 2;
    // Slots are 100 wide, so with 10 slots in a 400-wide viewport, row 5 has centre 550 and offset
    // 350, while row 9 gives 750, clamped to 600.
    return std::clamp(centre - viewportWidth / 2, 0, maximum);
}

} // namespace FilmstripLayout
