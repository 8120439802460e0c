#pragma once

#include <QMap>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <optional>

// What of a crash event's tags and contexts may leave the computer.
namespace CrashReportPrivacy {

using Contexts = QMap<QString, QVariantMap>;

// "exit_code", "failure_kind", "last_stage" and "source".
const QSet<QString> &allowedTagKeys();

// The tags whose keys are allowed; none at all when nothing is left.
std::optional<QMap<QString, QString>>
sanitizedTags(const std::optional<QMap<QString, QString>> &tags);

// No contexts stay none. Otherwise: "app" with only its identifier, name, version and build
// (dropped when none of them is there), "os" as this system's name and major version, "device"
// as its family plus the incoming architecture when that is text. Nothing else.
std::optional<Contexts> sanitizedContexts(const std::optional<Contexts> &contexts);

// The distribution's major version ("12" on Debian 12), as the "os" context sends it.
QString systemMajorVersion();

} // namespace CrashReportPrivacy
