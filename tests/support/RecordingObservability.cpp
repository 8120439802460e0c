/*
 * Lists the names of the recorded events and of the handled issues, each in the order they were
 * recorded, for tests to compare.
 */
#include "RecordingObservability.h"

QStringList RecordingObservability::eventNames() const
{
    QStringList names;
    for (const TessaroAnalyticsEvent &event : events)
        names.append(event.name());
    return names;
}

QStringList RecordingObservability::issueNames() const
{
    QStringList names;
    for (const TessaroHandledIssue &issue : issues)
        names.append(issue.name());
    return names;
}
