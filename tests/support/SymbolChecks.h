#pragma once

#include "common/TessaroAppearance.h"

#include <QColor>
#include <QIcon>
#include <QPalette>
#include <QPixmap>
#include <QString>
#include <QStringList>

class QWidget;

// Checks that what a view shows is one of the application's own symbols, drawn
// in the expected colour, rather than an icon of the desktop theme or the style.
namespace SymbolChecks {

// True when `pixmap` is the symbol `name` drawn at the pixmap's own pixel size in
// the hue of `colour`, at whatever opacity the view chose (the most opaque pixel
// tells it). With a valid `inner` the symbol is drawn as a palette: its mark in
// `inner`, its base in `colour`.
bool isSymbol(const QPixmap &pixmap, const QString &name, const QColor &colour,
              const QColor &inner = QColor());

// The names of every label under `root` that shows a picture and every button
// that carries an icon ("QLabel without a name" for one that has none).
QStringList widgetsWithPictures(const QWidget *root);

// Dark for light, light for dark.
ColorScheme other(ColorScheme scheme);

// Gives the application, and every open window, the palette of `scheme` while it lives.
class ScopedAppearance
{
public:
    explicit ScopedAppearance(ColorScheme scheme);
    ~ScopedAppearance();
    ScopedAppearance(const ScopedAppearance &) = delete;
    ScopedAppearance &operator=(const ScopedAppearance &) = delete;

private:
    QPalette m_previous;
};

} // namespace SymbolChecks
