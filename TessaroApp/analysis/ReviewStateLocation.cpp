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

// Whether the way from `folder` down to the folder the file would be written
// into holds no symbolic link: the folder itself and every existing folder
// below it are looked at as they are, never resolved. A link there could lead
// the write anywhere, also when it points back inside (its target may change).
bool noLinkOnTheWay(const QString &candidate, const QString &folder)
{
    QString step = folder;
    const QStringList parts = QStringView(candidate)
                                  .sliced(folder.size())
                                  .toString()
                                  .split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (qsizetype i = -1; i + 1 < parts.size(); ++i) {
        if (i >= 0)
            step += QLatin1Char('/') + parts[i];
        const QFileInfo info(step);
        if (info.isSymLink())
            return false;
        if (!info.exists())
            return true; // nothing further on disk that a link could redirect
    }
    return true;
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
    if (liesInside(candidate, folder) && noLinkOnTheWay(candidate, folder))
        return candidate;
    return besideDocument(analysisDocumentPath);
}

} // namespace ReviewStateLocation
