#pragma once

// Which outside service may receive data: crash reports and handled issues, and anonymous
// usage events. Both sharing settings are on unless the user turned them off.
struct ObservabilityConsent
{
    bool crashReportsEnabled = true;
    bool anonymousAnalyticsEnabled = true;

    // Read afresh from the user's settings store: "shareCrashReports" and
    // "shareAnonymousAnalytics", each on while absent.
    static ObservabilityConsent fromSettings();

    bool operator==(const ObservabilityConsent &) const = default;
};
