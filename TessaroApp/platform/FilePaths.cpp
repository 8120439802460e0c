/*
 * Pure string work on paths; the only outside state read is the process's current folder.
 */
#include "platform/FilePaths.h"

#include <QDir>

namespace FilePaths {

QString standardized(const QString &path)
{
    if (path.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(path);
    // For example, "a/../b/" with current folder /home/u gives /home/u/b.
    return QDir::cleanPath(QDir::currentPath() + QLatin1Char('/') + path);
}

QString appending(const QString &directory, const QString &component)
{
    if (directory.endsWith(QLatin1Char('/')))
        return directory + component;
    return directory + QLatin1Char('/') + component;
}

QString displayPath(const QString &path, const QString &home)
{
    const QString standardPath = standardized(path);
    const QString standardHome = standardized(home);
    if (standardPath == standardHome)
        return QStringLiteral("~");
    // The prefix includes the slash, so with home /home/u, /home/u/docs becomes ~/docs but
    // /home/user2 stays as it is.
    if (standardHome != QLatin1String("/") &&
        standardPath.startsWith(standardHome + QLatin1Char('/')))
        return QLatin1Char('~') + standardPath.mid(standardHome.size());
    return standardPath;
}

} // namespace FilePaths
