/*
 * Picks the folder a destination dialog opens in from an optional start path: no folder, the
 * folder itself, or the path's parent.
 */
#include "export/PhotoExportDestinationChoosing.h"

#include <QDir>
#include <QFileInfo>

std::optional<QString>
PhotoExportDestinationChoosing::initialDirectory(const std::optional<QString> &initialURL)
{
    if (!initialURL || initialURL->isEmpty())
        return std::nullopt;
    const QString path = QDir::cleanPath(*initialURL);
    if (QFileInfo(path).isDir())
        return path;
    return QFileInfo(path).path();
}
