#pragma once

#include <QColor>
#include <QIcon>

#include <optional>

class QFrame;
class QLabel;

// Pieces the sheets share: the thin rule between their regions and a symbol
// drawn at a fixed size in a fixed frame, optionally in one colour (the accent
// of the current session, the disclosure's tint).
namespace SheetParts {

QFrame *divider();

QLabel *symbol(const QIcon &icon, int size, QSize frame,
               const std::optional<QColor> &tint = std::nullopt);

} // namespace SheetParts
