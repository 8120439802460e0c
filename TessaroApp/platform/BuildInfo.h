#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// What the build itself says about the program: the typed keys that CMake writes from its
// cache variables into the resource ":/build-info.json" (the outside-service configuration
// among them). A key whose variable was left empty is absent.
namespace BuildInfo {

// The dictionary built into this program, or none when the resource is missing or is not a
// JSON object.
std::optional<QJsonObject> infoDictionary();

// The dictionary in the file at `path` (a resource path or a file name), or none when the file
// cannot be read or does not hold a JSON object.
std::optional<QJsonObject> readInfoDictionary(const QString &path);

} // namespace BuildInfo
