/*
 * Shows a modal, folder-only file dialog over the parent window and returns the folder the user
 * accepts, with its path cleaned, or no folder on cancel. The parent is held in a QPointer, so a
 * window deleted after setParent leaves the dialog with no parent instead of a dangling one.
 */
#include "export/PhotoExportDestinationPicker.h"

#include "common/TessaroLocalization.h"

#include <QDir>
#include <QFileDialog>

PhotoExportDestinationPicker::PhotoExportDestinationPicker(QWidget *parent) : m_parent(parent) {}

void PhotoExportDestinationPicker::setParent(QWidget *parent)
{
    m_parent = parent;
}

std::optional<QString>
PhotoExportDestinationPicker::chooseDestination(const std::optional<QString> &initialURL)
{
    using TessaroLocalization::string;
    QFileDialog dialog(m_parent);
    // The folder dialog has no message line of its own: the message takes the
    // place of the folder field's label.
    dialog.setWindowTitle(string(QStringLiteral("Choose Folder for Copied Photos")));
    dialog.setLabelText(QFileDialog::FileName,
                        string(QStringLiteral("Choose the exact folder where Brinvale should copy "
                                              "photos matching the current export rule.")));
    dialog.setLabelText(QFileDialog::Accept, string(QStringLiteral("Use This Folder")));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (const std::optional<QString> start = initialDirectory(initialURL))
        dialog.setDirectory(*start);
    // An accepted dialog with nothing selected counts as a cancel.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return QDir::cleanPath(dialog.selectedFiles().constFirst());
}
