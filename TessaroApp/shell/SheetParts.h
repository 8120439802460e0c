#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

#include <optional>

class QFrame;
class QLabel;

// Pieces the sheets share: the thin rule between their regions and a symbol
// drawn at a fixed size in a fixed frame, optionally in one colour (the accent
// of the current session, the disclosure's tint).
namespace SheetParts {

QFrame *divider();

// A symbol of the application's own set ("folder", "trash"), drawn at `size` in `colour`
// at the screen's pixel ratio, in a frame of a fixed size.
QLabel *symbol(const QString &name, int size, QSize frame, const QColor &colour);

// A symbol of the application's own set for a button, in `colour`.
QIcon icon(const QString &name, const QColor &colour, int size = 16);

} // namespace SheetParts
