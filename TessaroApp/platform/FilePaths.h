#pragma once

#include <QString>

namespace FilePaths {

// The path a file URL made from `path` has once standardized: relative paths
// are taken against the current folder, "." and ".." steps and repeated or
// trailing slashes are removed; symbolic links are left as they are.
QString standardized(const QString &path);

// `directory` followed by one more component, without doubling a slash.
QString appending(const QString &directory, const QString &component);

} // namespace FilePaths
