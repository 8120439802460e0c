#include "review/ReviewNoticePlacement.h"

#include <algorithm>

namespace ReviewNoticePlacement {

QRect placed(const QRect &area, const QSize &card, const QRect &message)
{
    const QRect centred(area.center() - QPoint(card.width() / 2, card.height() / 2), card);
    const QRect kept = message.adjusted(-clearance, -clearance, clearance, clearance);
    if (message.isEmpty() || !centred.intersects(kept))
        return centred;
    // The free bands above and below the message, edges exclusive.
    const int areaBottom = area.y() + area.height();
    const int aboveTop = area.y();
    const int aboveBottom = std::max(aboveTop, kept.y());
    const int belowTop = std::min(areaBottom, kept.y() + kept.height());
    const int above = aboveBottom - aboveTop;
    const int below = areaBottom - belowTop;
    // Below when it fits there, so the card follows what it speaks of; else
    // on the side with more room.
    const bool useBelow = below >= card.height() || below >= above;
    // Right beside the message, away from what lies along the area's edges.
    int y = useBelow ? belowTop : aboveBottom - card.height();
    y = std::clamp(y, area.y(), std::max(area.y(), areaBottom - card.height()));
    return {QPoint(centred.x(), y), card};
}

} // namespace ReviewNoticePlacement
