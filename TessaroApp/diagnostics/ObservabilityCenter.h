#pragma once

#include "common/ObservabilityConsent.h"
#include "diagnostics/ObservabilityReporting.h"

#include <QLoggingCategory>

#include <functional>
#include <memory>

Q_DECLARE_LOGGING_CATEGORY(lcObservability)

// The one funnel of every usage event and handled issue. It drops an event while its sharing
// setting is off (building and logging nothing), checks every other payload against the
// privacy schema, logs the accepted ones by name only, and hands them to the installed client.
// Until a client is installed it only logs. Main thread only.
class ObservabilityCenter final : public ObservabilityReporting
{
public:
    using ConsentProvider = std::function<ObservabilityConsent()>;

    // The process-wide center, created on first use, reading consent from the user's settings.
    static ObservabilityCenter &shared();

    // `consentProvider` is asked afresh on every track, capture and refresh.
    explicit ObservabilityCenter(
        ConsentProvider consentProvider = &ObservabilityConsent::fromSettings);

    void track(const TessaroAnalyticsEvent &event) override;
    void capture(const TessaroHandledIssue &issue) override;

    // Installing a client (or none) leaves it as it is until the next refreshConsent().
    void setAnalytics(std::shared_ptr<AnonymousAnalyticsSending> analytics);
    void setCrashReporter(std::shared_ptr<CrashReporting> crashReporter);

    // Switches each installed client to the consent in force, analytics first. Without clients
    // it does nothing and remembers nothing.
    void refreshConsent();

private:
    ConsentProvider m_consentProvider;
    std::shared_ptr<AnonymousAnalyticsSending> m_analytics;
    std::shared_ptr<CrashReporting> m_crashReporter;
};
