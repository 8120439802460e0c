#pragma once

#include <QString>

namespace FilePaths {

// The path a file URL made from `path` has once standardized: relative paths
// are taken against the current folder, "." and ".." steps and repeated or
// trailing slashes are removed; symbolic links are left as they are.
QString standardized(const QString &path);

// `directory` followed by one more component, without doubling a slash.
QString appending(const QString &directory, const QString &component);

// How a folder is shown to the user: below the home folder as "~" and the rest
// of the path ("~" alone for the home folder itself), elsewhere the whole path.
QString displayPath(const QString &path, const QString &home);

} // namespace FilePaths
