/*
 * configure goes through the shared instance, so the first call in the process installs clients
 * and later calls do nothing. A client is made only when both its configuration value and its
 * factory exist. Otherwise null is installed in its place, replacing any earlier client.
 */
#include "diagnostics/RemoteObservabilityBootstrap.h"

#include "diagnostics/ObservabilityCenter.h"

RemoteObservabilityBootstrap::RemoteObservabilityBootstrap(AnalyticsFactory makeAnalytics,
                                                           CrashReporterFactory makeCrashReporter)
    : m_makeAnalytics(std::move(makeAnalytics)), m_makeCrashReporter(std::move(makeCrashReporter))
{}

RemoteObservabilityBootstrap &RemoteObservabilityBootstrap::shared()
{
    static RemoteObservabilityBootstrap bootstrap;
    return bootstrap;
}

// Factories take effect only before the first configure; after it, configureOnce returns early.
void RemoteObservabilityBootstrap::setFactories(AnalyticsFactory makeAnalytics,
                                                CrashReporterFactory makeCrashReporter)
{
    m_makeAnalytics = std::move(makeAnalytics);
    m_makeCrashReporter = std::move(makeCrashReporter);
}

void RemoteObservabilityBootstrap::configure(ObservabilityCenter &center,
                                             const RemoteObservabilityConfiguration &configuration)
{
    shared().configureOnce(center, configuration);
}

void RemoteObservabilityBootstrap::configureOnce(
    ObservabilityCenter &center, const RemoteObservabilityConfiguration &configuration)
{
    if (m_hasConfigured)
        return;
    // Set before any client exists, so a client that calls back in cannot install twice.
    m_hasConfigured = true;

    std::shared_ptr<AnonymousAnalyticsSending> analytics;
    if (configuration.analyticsAppID && m_makeAnalytics)
        analytics = m_makeAnalytics(*configuration.analyticsAppID);
    std::shared_ptr<CrashReporting> crashReporter;
    if (configuration.crashReportDSN && m_makeCrashReporter)
        crashReporter =
            m_makeCrashReporter(*configuration.crashReportDSN, configuration.environment);

    // Both slots are set even when empty. The refresh then switches each new client to the consent
    // in force; the Remote senders start switched off and would stay off without it.
    center.setAnalytics(std::move(analytics));
    center.setCrashReporter(std::move(crashReporter));
    center.refreshConsent();
}
