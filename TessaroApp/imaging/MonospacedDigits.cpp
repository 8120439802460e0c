/*
 * Measures and draws text in which each ASCII digit takes the advance of the font's widest digit
 * from 0 to 9, while every other character keeps its own advance. Both `width` and `draw` split
 * the text into alternating runs of digits and non-digits through `forEachRun`, and each works out
 * the digit cell once per call from the same metrics, so a width measured with the painter's font
 * matches how far `draw` moves.
 */
#include "imaging/MonospacedDigits.h"

#include <QPainter>

#include <algorithm>

namespace MonospacedDigits {

namespace {

bool isDigit(QChar character)
{
    // Only ASCII 0 to 9 count; digits of other scripts fall into the non-digit runs and keep their
    // own advances.
    return character >= u'0' && character <= u'9';
}

// Calls `run` for each stretch of digits or of other characters, in order.
template <typename Run> void forEachRun(const QString &text, Run run)
{
    qsizetype start = 0;
    while (start < text.size()) {
        const bool digits = isDigit(text.at(start));
        qsizetype end = start + 1;
        // "f/2.8" gives the runs "f/", "2", "." and "8"; an empty text calls `run` never.
        while (end < text.size() && isDigit(text.at(end)) == digits)
            ++end;
        run(QStringView(text).mid(start, end - start), digits);
        start = end;
    }
}

} // namespace

qreal digitAdvance(const QFontMetricsF &metrics)
{
    qreal widest = 0;
    for (char16_t digit = u'0'; digit <= u'9'; ++digit)
        widest = std::max(widest, metrics.horizontalAdvance(QChar(digit)));
    return widest;
}

qreal width(const QFontMetricsF &metrics, const QString &text)
{
    const qreal digit = digitAdvance(metrics);
    qreal total = 0;
    forEachRun(text, [&](QStringView run, bool digits) {
        // A digit run costs its length times the cell: with a widest digit of 7.2, "128" is 21.6
        // wide whatever the font's own digits measure.
        total += digits ? digit * qreal(run.size()) : metrics.horizontalAdvance(run.toString());
    });
    return total;
}

void draw(QPainter &painter, QPointF baselineStart, const QString &text)
{
    const QFontMetricsF metrics(painter.font());
    const qreal digit = digitAdvance(metrics);
    qreal x = baselineStart.x();
    forEachRun(text, [&](QStringView run, bool digits) {
        if (!digits) {
            const QString part = run.toString();
            painter.drawText(QPointF(x, baselineStart.y()), part);
            x += metrics.horizontalAdvance(part);
            return;
        }
        // Each digit centred in a cell of the widest digit's advance.
        for (const QChar character : run) {
            // A "1" with an advance of 4 in a 7-wide cell is drawn 1.5 to the right of the cell's
            // start, and the pen then moves by the full cell.
            const qreal own = metrics.horizontalAdvance(character);
            painter.drawText(QPointF(x + (digit - own) / 2, baselineStart.y()), QString(character));
            x += digit;
        }
    });
}

} // namespace MonospacedDigits
