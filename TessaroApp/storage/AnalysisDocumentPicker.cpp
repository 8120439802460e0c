/*
 * Shows one modal folder dialog, titled with its prompt and with an Analyze accept button, and
 * turns its answer into a path or none.
 */
#include "storage/AnalysisDocumentPicker.h"

#include "common/TessaroLocalization.h"

#include <QFileDialog>

std::optional<QString> AnalysisDocumentPicker::pickSourceDirectory(QWidget *parent)
{
    QFileDialog dialog(parent);
    // The dialog has no separate message line: the message is its title.
    dialog.setWindowTitle(TessaroLocalization::string(QStringLiteral("Analyze Photo Folder")) +
                          QStringLiteral(" — ") +
                          TessaroLocalization::string(QStringLiteral(
                              "Choose a local folder of photos to analyze with Brinvale.")));
    dialog.setLabelText(QFileDialog::Accept,
                        TessaroLocalization::string(QStringLiteral("Analyze")));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    // Cancelling or closing the dialog gives none.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    // An accepted dialog with no selection, or with an empty first path, also gives none, so
    // callers never receive an empty path.
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return std::nullopt;
    return chosen.first();
}
