#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;

// The bundled symbol set that stands in for the system's symbol font: every
// icon the views draw comes from here, by the symbol's name ("star.fill",
// "checkmark.circle"), never from drawing code of a view. Each symbol is an
// SVG under resources/symbols/ named after it and listed once in the table of
// SystemSymbols.cpp.
//
// Symbols are drawn in black on a 24 x 24 view box. A symbol of two layers
// (a disc with a mark on it) draws its inner mark in white over the black
// base: drawn in one colour the mark is cut out of the base, drawn as a
// palette the two take their own colours.
namespace SystemSymbols {

// Every symbol of the table, in table order.
const QStringList &names();
bool contains(const QString &name);
// ":/symbols/<name>.svg"; empty for a name the table does not hold.
QString resourcePath(const QString &name);

// The symbol fitted into `pixelSize` (aspect kept, centred) in `colour`;
// transparent elsewhere. A null image for an unknown name.
QImage image(const QString &name, QSize pixelSize, const QColor &colour);
// Base layer in `base`, inner mark in `inner`.
QImage paletteImage(const QString &name, QSize pixelSize, const QColor &inner, const QColor &base);

// The size of the symbol an alert shows beside its message, in points.
inline constexpr int alertSymbolSize = 40;

// The symbol `logicalSize` points square in `colour`, drawn for a screen of
// `devicePixelRatio` (a label's picture).
QPixmap pixmap(const QString &name, int logicalSize, const QColor &colour, qreal devicePixelRatio);

// Draws into `bounds` at the painter device's pixel ratio.
void paint(QPainter &painter, const QString &name, const QRectF &bounds, const QColor &colour);
void paintPalette(QPainter &painter, const QString &name, const QRectF &bounds, const QColor &inner,
                  const QColor &base);

// An icon of the symbol in one colour; its disabled mode fades the colour to
// `disabledOpacity` (1 where the whole control fades instead).
QIcon icon(const QString &name, const QColor &colour, int logicalSize = 24,
           qreal devicePixelRatio = 1, double disabledOpacity = 0.46);

} // namespace SystemSymbols
