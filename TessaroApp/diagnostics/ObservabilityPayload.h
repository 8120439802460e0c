#pragma once

#include <QMap>
#include <QString>

// What an event or a handled issue becomes before the privacy check: a name and text
// attributes.
struct ObservabilityPayload
{
    QString name;
    QMap<QString, QString> attributes;

    bool operator==(const ObservabilityPayload &) const = default;
};

using ObservabilityEventPayload = ObservabilityPayload;
using ObservabilityIssuePayload = ObservabilityPayload;
