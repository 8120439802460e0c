#pragma once

#include "diagnostics/ObservabilityReporting.h"

#include <QList>
#include <QStringList>

// Keeps every event and handled issue it is given, in order, for tests to inspect.
class RecordingObservability final : public ObservabilityReporting
{
public:
    void track(const TessaroAnalyticsEvent &event) override { events.append(event); }
    void capture(const TessaroHandledIssue &issue) override { issues.append(issue); }

    // The names of the recorded events, in order.
    QStringList eventNames() const;
    QStringList issueNames() const;

    QList<TessaroAnalyticsEvent> events;
    QList<TessaroHandledIssue> issues;
};
