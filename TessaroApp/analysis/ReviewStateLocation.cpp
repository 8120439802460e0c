#include "analysis/ReviewStateLocation.h"

#include <QDir>
#include <QFileInfo>

namespace ReviewStateLocation {

namespace {

QString documentFolder(const QString &analysisDocumentPath)
{
    return QDir::cleanPath(QFileInfo(analysisDocumentPath).absolutePath());
}

bool liesInside(const QString &path, const QString &folder)
{
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    return path.size() > prefix.size() && path.startsWith(prefix);
}

// The folder the file would be written into, as the disk resolves it: the
// nearest existing folder above the file, with its symbolic links followed.
// A link inside the session folder could otherwise lead the write anywhere.
bool resolvesInside(const QString &candidate, const QString &folder)
{
    const QString resolvedFolder = QFileInfo(folder).canonicalFilePath();
    if (resolvedFolder.isEmpty())
        return true; // nothing on disk yet that a link could redirect
    QString ancestor = QFileInfo(candidate).path();
    while (!QFileInfo::exists(ancestor) && ancestor != folder)
        ancestor = QFileInfo(ancestor).path();
    const QString resolvedAncestor = QFileInfo(ancestor).canonicalFilePath();
    return resolvedAncestor == resolvedFolder || liesInside(resolvedAncestor, resolvedFolder);
}

} // namespace

QString besideDocument(const QString &analysisDocumentPath)
{
    return documentFolder(analysisDocumentPath) + QStringLiteral("/review-state.json");
}

QString confined(const QString &declaredPath, const QString &analysisDocumentPath)
{
    const QString folder = documentFolder(analysisDocumentPath);
    if (declaredPath.isEmpty())
        return besideDocument(analysisDocumentPath);
    const QString candidate = QDir::cleanPath(QDir::isAbsolutePath(declaredPath)
                                                  ? declaredPath
                                                  : folder + QLatin1Char('/') + declaredPath);
    if (liesInside(candidate, folder) && resolvesInside(candidate, folder))
        return candidate;
    return besideDocument(analysisDocumentPath);
}

} // namespace ReviewStateLocation
