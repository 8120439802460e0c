#pragma once

#include "diagnostics/TessaroAnalyticsEvent.h"
#include "diagnostics/TessaroHandledIssue.h"

// Where the stores send their anonymous usage events and handled issues. Called on the main
// thread; neither call fails, blocks or returns anything the caller could rely on.
class ObservabilityReporting
{
public:
    virtual ~ObservabilityReporting() = default;
    virtual void track(const TessaroAnalyticsEvent &event) = 0;
    virtual void capture(const TessaroHandledIssue &issue) = 0;
};

// The usage-analytics client, once one is installed. It starts or stops its service only when
// setEnabled changes its flag, and sends only while the flag is set.
class AnonymousAnalyticsSending
{
public:
    virtual ~AnonymousAnalyticsSending() = default;
    virtual void setEnabled(bool enabled) = 0;
    virtual void send(const QString &event, const QMap<QString, QString> &parameters) = 0;
};

// The crash-report client, once one is installed; same rules as the analytics client.
class CrashReporting
{
public:
    virtual ~CrashReporting() = default;
    virtual void setEnabled(bool enabled) = 0;
    virtual void capture(const QString &message, const QMap<QString, QString> &tags) = 0;
};
