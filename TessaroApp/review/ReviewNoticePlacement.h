#pragma once

#include <QRect>
#include <QSize>

// Where a notice card floats over a view: in the middle of it, unless that
// would cover a message the view shows there (a photo that cannot be drawn
// says why in the middle of its frame). The card then stands just below the
// message, or just above it where only that side has room, so both read.
namespace ReviewNoticePlacement {

// Room kept free between the card and the message.
inline constexpr int clearance = 16;

// The card's rectangle within `area`; `message` (in the same coordinates)
// is left clear when it is not empty and the area has room for it. Without
// room on either side the card stays in the area, on the side with more.
QRect placed(const QRect &area, const QSize &card, const QRect &message);

} // namespace ReviewNoticePlacement
