/*
 * Scales a base font into the review views' text styles and paints translucent rounded fills in
 * place of blurred materials. It also builds drop shadows, either as a live widget effect or baked
 * once into an image through a throwaway scene. One effect builder serves both shadow paths, so
 * baked and live cards match.
 */
#include "review/ReviewViewStyle.h"

#include <QGraphicsDropShadowEffect>
#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QWidget>

namespace ReviewViewStyle {

namespace {
// The platform's text sizes against its 13-point body text.
double relativeSize(TextStyle style)
{
    switch (style) {
    case TextStyle::title3:
        return 15.0 / 13;
    case TextStyle::headline:
    case TextStyle::body:
        return 1.0;
    case TextStyle::callout:
        return 12.0 / 13;
    case TextStyle::subheadline:
        return 11.0 / 13;
    case TextStyle::caption:
    case TextStyle::caption2:
        return 10.0 / 13;
    }
    return 1.0;
}
} // namespace

QFont font(const QFont &base, TextStyle style, int weight)
{
    QFont result = base;
    // A font set in pixels reports a point size of -1, so 10 points is assumed then; e.g. title3
    // of a 10-point base is 10 × 15/13 ≈ 11.5 points.
    const double size = base.pointSizeF() > 0 ? base.pointSizeF() : 10;
    result.setPointSizeF(size * relativeSize(style));
    // A negative weight means none was asked for; only headline then gets a weight of its own.
    if (weight >= 0)
        result.setWeight(QFont::Weight(weight));
    else if (style == TextStyle::headline)
        result.setWeight(QFont::DemiBold);
    return result;
}

double symbolSize(const QFont &base, double pointSize)
{
    // With a 10-point base, 13 points gives 13 × 10/13 × 96/72 × 1.05 = 14 pixels.
    const double body = base.pointSizeF() > 0 ? base.pointSizeF() : 10;
    // Points of the platform's 13-point body map onto the desktop's body size in pixels.
    return pointSize * (body / 13.0) * 96.0 / 72.0 * 1.05;
}

void paintMaterial(QPainter &painter, const QRectF &rect, double radius, Material material,
                   bool dark, double borderOpacity)
{
    QColor fill;
    if (material == Material::ultraThin)
        fill = dark ? QColor(38, 39, 43, 150) : QColor(58, 60, 66, 150);
    else
        fill = dark ? QColor(44, 45, 50, 236) : QColor(246, 246, 248, 240);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // Inset by half a pixel so the 1-wide stroke lies on whole pixels rather than blurring across
    // two.
    shape.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.fillPath(shape, fill);
    painter.setPen(QPen(withOpacity(Qt::white, borderOpacity), 1));
    painter.drawPath(shape);
    painter.restore();
}

bool isDark(const QPalette &palette)
{
    return palette.color(QPalette::Window).lightness() < 128;
}

QColor secondaryText(const QPalette &palette)
{
    return withOpacity(palette.color(QPalette::WindowText), 0.62);
}

QColor withOpacity(QColor colour, double opacity)
{
    colour.setAlphaF(colour.alphaF() * opacity);
    return colour;
}

namespace {

QGraphicsDropShadowEffect *dropShadow(double opacity, double radius, double dy)
{
    auto *shadow = new QGraphicsDropShadowEffect;
    shadow->setColor(withOpacity(Qt::black, opacity));
    shadow->setBlurRadius(radius * 2);
    shadow->setOffset(0, dy);
    return shadow;
}

} // namespace

void addShadow(QWidget *widget, double opacity, double radius, double dy)
{
    QGraphicsDropShadowEffect *shadow = dropShadow(opacity, radius, dy);
    shadow->setParent(widget);
    widget->setGraphicsEffect(shadow);
}

QImage shadowedShape(const QPainterPath &shape, const QColor &fill, double opacity, double radius,
                     double dy, qreal devicePixelRatio, QPointF *origin)
{
    // The same effect as on a widget, drawn once through a scene.
    QGraphicsScene scene;
    // The scene owns the item once added, and the item owns its effect, so both go when the scene
    // leaves scope.
    auto *item = new QGraphicsPathItem(shape);
    item->setPen(Qt::NoPen);
    item->setBrush(fill);
    QGraphicsDropShadowEffect *shadow = dropShadow(opacity, radius, dy);
    item->setGraphicsEffect(shadow);
    scene.addItem(item);
    // The shadow reaches beyond the shape by its blur and offset; aligning to whole pixels keeps
    // the image size integral.
    const QRectF bounds = QRectF(shadow->boundingRectFor(item->boundingRect()).toAlignedRect());
    QImage image((bounds.size() * devicePixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Maps the bounds' top-left onto the image's origin, which is why that point goes out through
    // `origin` for the caller to offset by.
    scene.render(&painter, QRectF(QPointF(), bounds.size()), bounds);
    if (origin)
        *origin = bounds.topLeft();
    return image;
}

} // namespace ReviewViewStyle
