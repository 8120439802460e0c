#pragma once

#include "common/TessaroAppearance.h"

#include <QColor>
#include <QPalette>

// The application's named colours, all opaque sRGB. Five are fixed; three follow the
// scheme the window is drawn in, so the caller passes the scheme in force.
namespace TessaroTheme {

QColor canvasBackground();
QColor photoMatBackground();
QColor selectionAccent();
QColor pickAccent();
QColor warningAccent();

QColor chromeBackground(ColorScheme scheme);
QColor panelBackground(ColorScheme scheme);
QColor raisedBackground(ColorScheme scheme);

// The Fusion palette of a scheme, built from the colours above.
QPalette palette(ColorScheme scheme);

} // namespace TessaroTheme
