#pragma once

#include "diagnostics/RemoteObservabilityConfiguration.h"

#include <functional>
#include <memory>

class AnonymousAnalyticsSending;
class CrashReporting;
class ObservabilityCenter;

// Installs the outside diagnostics clients on the center, once per process: an analytics sender
// when an application id is configured, a crash reporter when an endpoint key is, each switched
// off at creation and then switched by the user's consent. A second configure, with any center
// or configuration, changes nothing. The endpoint key and the application id are handed to the
// clients only, never logged. Main thread only.
class RemoteObservabilityBootstrap final
{
public:
    using AnalyticsFactory =
        std::function<std::shared_ptr<AnonymousAnalyticsSending>(const QString &appID)>;
    using CrashReporterFactory = std::function<std::shared_ptr<CrashReporting>(
        const QString &dsn, const QString &environment)>;

    // Empty factories create no client, so the center keeps only logging.
    explicit RemoteObservabilityBootstrap(AnalyticsFactory makeAnalytics = {},
                                          CrashReporterFactory makeCrashReporter = {});

    // The process-wide bootstrap. It creates no client until the program gives it factories.
    static RemoteObservabilityBootstrap &shared();

    // Replaces the factories; only a configure after this call uses them.
    void setFactories(AnalyticsFactory makeAnalytics, CrashReporterFactory makeCrashReporter);

    // Configures through the process-wide bootstrap.
    static void configure(ObservabilityCenter &center,
                          const RemoteObservabilityConfiguration &configuration);

    void configureOnce(ObservabilityCenter &center,
                       const RemoteObservabilityConfiguration &configuration);

private:
    AnalyticsFactory m_makeAnalytics;
    CrashReporterFactory m_makeCrashReporter;
    bool m_hasConfigured = false;
};
