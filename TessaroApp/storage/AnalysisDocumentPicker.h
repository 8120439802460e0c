#pragma once

#include <QString>

#include <optional>

class QWidget;

// Asks for one photo folder with a modal folder dialog.
namespace AnalysisDocumentPicker {

// The chosen folder's path, or none when the user cancels.
std::optional<QString> pickSourceDirectory(QWidget *parent = nullptr);

} // namespace AnalysisDocumentPicker
