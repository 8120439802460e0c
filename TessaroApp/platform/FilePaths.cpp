#include "platform/FilePaths.h"

#include <QDir>

namespace FilePaths {

QString standardized(const QString &path)
{
    if (path.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(path);
    return QDir::cleanPath(QDir::currentPath() + QLatin1Char('/') + path);
}

QString appending(const QString &directory, const QString &component)
{
    if (directory.endsWith(QLatin1Char('/')))
        return directory + component;
    return directory + QLatin1Char('/') + component;
}

} // namespace FilePaths
