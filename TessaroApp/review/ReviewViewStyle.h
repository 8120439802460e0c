#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>

class QPainter;
class QPainterPath;
class QPalette;
class QWidget;

// The text styles and painted translucent fills shared by the review views.
namespace ReviewViewStyle {

// Sizes relative to the body text, so the views follow the desktop's font size.
enum class TextStyle
{
    title3,
    headline,
    body,
    callout,
    subheadline,
    caption,
    caption2
};
QFont font(const QFont &base, TextStyle style, int weight = -1);
// A symbol drawn beside text of `pointSize` (in the body size's points) takes this many pixels.
double symbolSize(const QFont &base, double pointSize);

// Translucent fills standing in for the platform's blurred materials.
enum class Material
{
    ultraThin,
    regular
};
// Fills the rounded rectangle and strokes it 1 wide in white at `borderOpacity`.
void paintMaterial(QPainter &painter, const QRectF &rect, double radius, Material material,
                   bool dark, double borderOpacity);
// Whether the widget is drawn in the dark appearance.
bool isDark(const QPalette &palette);
QColor secondaryText(const QPalette &palette);
QColor withOpacity(QColor colour, double opacity);

// Drop shadow of `colour` (alpha as given), blur radius and offset, as the
// platform draws it under a floating card.
void addShadow(QWidget *widget, double opacity, double radius, double dy);
// The shape filled with `fill` over the shadow addShadow() gives it, drawn once
// into an image for a surface whose content changes often: an effect renders
// and blurs its widget again on every frame. `origin` receives where the image's
// top-left corner lies in the shape's coordinates.
QImage shadowedShape(const QPainterPath &shape, const QColor &fill, double opacity, double radius,
                     double dy, qreal devicePixelRatio, QPointF *origin);

} // namespace ReviewViewStyle
