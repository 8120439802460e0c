#pragma once

#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>

// The fixed privacy schema every payload must fit before it is logged or sent: a known name,
// exactly the allowed attribute keys, and short safe values drawn from closed sets (the
// helper's exit code, a 32-bit integer, is the one open value).
namespace ObservabilityPayloadPrivacy {

struct Schema
{
    QSet<QString> required;
    QSet<QString> optional;
};

using Schemas = QHash<QString, Schema>;

const Schemas &eventSchemas();
const Schemas &issueSchemas();
// Allowed values by attribute key; "exit_code" has no entry and is checked by parsing.
const QHash<QString, QSet<QString>> &allowedValues();

bool allows(const QString &name, const QMap<QString, QString> &values, const Schemas &schemas);
bool isAllowedValue(const QString &value, const QString &key);
// Not empty, at most 64 bytes, only ASCII letters, digits, "_", "." and "-".
bool isSafeValue(const QString &value);

} // namespace ObservabilityPayloadPrivacy
