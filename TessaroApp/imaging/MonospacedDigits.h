#pragma once

#include <QFontMetricsF>
#include <QPointF>
#include <QString>

class QPainter;

// Text whose digits all take the advance of the font's widest digit, so that a
// number changing under the eye (a position while stepping, a metric between
// photos) keeps its width and its neighbours stay still, whatever the font's
// own digits do. Other characters keep their own advances.
namespace MonospacedDigits {

qreal digitAdvance(const QFontMetricsF &metrics);
qreal width(const QFontMetricsF &metrics, const QString &text);
// Draws `text` in the painter's font from `baselineStart` (its left end on the baseline).
void draw(QPainter &painter, QPointF baselineStart, const QString &text);

} // namespace MonospacedDigits
