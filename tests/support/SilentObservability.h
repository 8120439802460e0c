#pragma once

#include "diagnostics/ObservabilityReporting.h"

// Drops every event and handled issue: for tests that do not look at them.
class SilentObservability final : public ObservabilityReporting
{
public:
    void track(const TessaroAnalyticsEvent &) override {}
    void capture(const TessaroHandledIssue &) override {}
};
