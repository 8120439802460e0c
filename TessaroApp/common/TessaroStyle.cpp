/*
 * Draws check boxes and radio buttons itself, replaces the bar of a horizontal progress bar with
 * an unknown amount by a sliding stretch, and widens push buttons, passing every other element to
 * the Fusion base style. The colour scheme is read from the palette's window lightness, and that
 * scheme picks the outline colour. A disabled control draws each of its colours at 45% of their
 * alpha.
 */
#include "common/TessaroStyle.h"

#include "common/TessaroTheme.h"

#include <QDateTime>
#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>

#include <algorithm>

namespace {

ColorScheme schemeOf(const QPalette &palette)
{
    // Lightness runs from 0 to 255, so any window darker than the midpoint counts as dark; the
    // same threshold is used in TessaroTheme::segmentedControlStyleSheet.
    return palette.color(QPalette::Window).lightness() < 128 ? ColorScheme::dark
                                                             : ColorScheme::light;
}

QColor faded(QColor colour, bool enabled)
{
    // An opaque colour ends at alpha 0.45; the fill, outline, mark and focus ring all pass through
    // here, so a disabled control fades as a whole.
    if (!enabled)
        colour.setAlphaF(colour.alphaF() * 0.45f);
    return colour;
}

} // namespace

TessaroStyle::TessaroStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void TessaroStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option,
                                 QPainter *painter, const QWidget *widget) const
{
    const bool radio = element == PE_IndicatorRadioButton;
    if (!radio && element != PE_IndicatorCheckBox) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    const QPalette &palette = option->palette;
    const bool enabled = option->state.testFlag(State_Enabled);
    const bool on = option->state.testFlag(State_On);
    const bool partly = option->state.testFlag(State_NoChange);
    // The focus ring appears only when focus arrived by keyboard, not after a click.
    const bool focused =
        option->state.testFlag(State_HasFocus) && option->state.testFlag(State_KeyboardFocusChange);
    const QColor accent = palette.color(QPalette::Highlight);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the antialiased rounded edge inside option->rect.
    const QRectF box = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
    // Half the width as the radius turns a square radio rect into a circle; check boxes get
    // 3-pixel corners.
    const qreal radius = radio ? box.width() / 2 : 3;
    // A chosen or partly chosen box is a solid accent shape with no outline; an unchosen one has
    // the field colour and a 1.5-pixel outline, which turns to the accent under keyboard focus.
    if (on || partly) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(faded(accent, enabled));
    } else {
        painter->setPen(
            QPen(faded(focused ? accent : TessaroTheme::controlOutline(schemeOf(palette)), enabled),
                 1.5));
        painter->setBrush(palette.color(QPalette::Base));
    }
    painter->drawRoundedRect(box, radius, radius);

    const QColor mark = faded(palette.color(QPalette::HighlightedText), enabled);
    const QPointF centre = box.center();
    // The marks scale with the indicator: on a 14-pixel box unit is 1, so the radio dot has radius
    // 2.6 and the tick a 1.9-pixel pen; on a 28-pixel box every size doubles.
    const qreal unit = box.width() / 14.0;
    if (radio && on) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(mark);
        painter->drawEllipse(centre, 2.6 * unit, 2.6 * unit);
    } else if (!radio && (on || partly)) {
        QPainterPath path;
        // A partly chosen box shows a horizontal dash 7 units long instead of the tick.
        if (partly) {
            path.moveTo(centre + QPointF(-3.5 * unit, 0));
            path.lineTo(centre + QPointF(3.5 * unit, 0));
        } else {
            path.moveTo(centre + QPointF(-3.6 * unit, 0.2 * unit));
            path.lineTo(centre + QPointF(-1.1 * unit, 2.7 * unit));
            path.lineTo(centre + QPointF(3.7 * unit, -2.6 * unit));
        }
        painter->setPen(QPen(mark, 1.9 * unit, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(path);
    }
    // Only a filled box needs this ring, 1.5 pixels outside the box, because an unfilled one
    // already shows focus through its accent outline.
    if (focused && (on || partly)) {
        painter->setPen(QPen(faded(accent, enabled), 1));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(box.adjusted(-1.5, -1.5, 1.5, 1.5), radius + 1.5, radius + 1.5);
    }
    painter->restore();
}

void TessaroStyle::drawControl(ControlElement element, const QStyleOption *option,
                               QPainter *painter, const QWidget *widget) const
{
    const auto *bar = qstyleoption_cast<const QStyleOptionProgressBar *>(option);
    // A range of 0 to 0 is Qt's busy-indicator convention; vertical bars keep Fusion's drawing.
    const bool unknownAmount = element == CE_ProgressBarContents && bar && bar->minimum == 0 &&
                               bar->maximum == 0 && (bar->state & State_Horizontal);
    if (!unknownAmount) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    // Fusion's own drawing, clipped away, keeps its timer that repaints the bar
    // while the amount stays unknown.
    painter->save();
    // A zero-size clip lets Fusion run its drawing, and so keep its repaint timer, without
    // anything reaching the screen.
    painter->setClipRect(QRect(option->rect.topLeft(), QSize(0, 0)));
    QProxyStyle::drawControl(element, option, painter, widget);
    painter->restore();

    // A third of the groove, sliding from beyond its left end to beyond its right
    // end once every 1.4 seconds.
    const QRectF groove = QRectF(option->rect).adjusted(1, 1, -1, -1);
    if (groove.width() <= 0 || groove.height() <= 0)
        return;
    constexpr qint64 period = 1400;
    // Example: with a 300-pixel groove, at 700 ms into the period the phase is 0.5, length 100,
    // and left lies 100 pixels into the groove, so the stretch sits in the middle; at phase 0 it
    // lies wholly left of the groove.
    const double phase = double(QDateTime::currentMSecsSinceEpoch() % period) / period;
    const double length = groove.width() / 3;
    const double left = groove.left() - length + phase * (groove.width() + length);
    // Intersecting with the groove shortens the stretch as it enters and leaves; when it lies
    // wholly outside, nothing is drawn.
    const QRectF stretch = QRectF(left, groove.top(), length, groove.height()) & groove;
    if (stretch.isEmpty())
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(option->palette.color(QPalette::Highlight));
    // Corners are at most 2 pixels, and at most half the height on a thin bar.
    const double radius = std::min(2.0, stretch.height() / 2);
    painter->drawRoundedRect(stretch, radius, radius);
    painter->restore();
}

QSize TessaroStyle::sizeFromContents(ContentsType type, const QStyleOption *option,
                                     const QSize &contents, const QWidget *widget) const
{
    QSize size = QProxyStyle::sizeFromContents(type, option, contents, widget);
    // Six more pixels on each side: a text drawn with a fallback font (Chinese,
    // with its wide ellipsis) is otherwise cut at the button's edges.
    if (type == CT_PushButton)
        size.rwidth() += 12;
    return size;
}
