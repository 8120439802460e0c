#pragma once

#include "common/TessaroAppearance.h"

#include <QColor>
#include <QPalette>
#include <QString>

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

// The outline of a check box or radio button: 3:1 or more against the window,
// panel, sheet and field colours of its scheme.
QColor controlOutline(ColorScheme scheme);

// The Fusion palette of a scheme, built from the colours above. Its placeholder
// colour is the secondary text of the application (captions, footnotes, counts):
// 4.5:1 or more against every background of the scheme.
QPalette palette(ColorScheme scheme);

// The style sheet that draws a row of checkable buttons as one segmented control:
// one outline, rounded at the ends, the chosen segment filled with the accent so it
// reads at a glance. Set on the row's widget; the buttons at the ends carry the
// property "segment" with the value "first" or "last". The colours are those of
// `palette` (dark or light by its window colour), so set it again when that changes.
QString segmentedControlStyleSheet(const QPalette &palette);

} // namespace TessaroTheme
