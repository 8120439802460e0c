/*
 * Each call asks the consent provider first. It then checks the payload against the schema set for
 * its kind (event schemas for track, issue schemas for capture), logs it, and forwards it to the
 * client if one is installed. refreshConsent reads consent once and pushes each flag to its own
 * client. Payload contents never reach the log, only names or the fixed blocked line.
 */
#include "diagnostics/ObservabilityCenter.h"

#include "diagnostics/ObservabilityPayloadPrivacy.h"

Q_LOGGING_CATEGORY(lcObservability, "org.brinvale.Brinvale.Observability")

namespace {

// Logs the blocked line itself, so a payload outside the schema leaves only that trace.
bool fitsSchema(const ObservabilityPayload &payload,
                const ObservabilityPayloadPrivacy::Schemas &schemas, const char *blockedLine)
{
    // The blocked line goes in as a format argument; the rejected payload's name and values are
    // not written anywhere.
    if (ObservabilityPayloadPrivacy::allows(payload.name, payload.attributes, schemas))
        return true;
    qCCritical(lcObservability, "%s", blockedLine);
    return false;
}

} // namespace

ObservabilityCenter &ObservabilityCenter::shared()
{
    // Function-local static: built on the first call with the default settings-reading provider,
    // and the same object on every later call.
    static ObservabilityCenter center;
    return center;
}

ObservabilityCenter::ObservabilityCenter(ConsentProvider consentProvider)
    : m_consentProvider(std::move(consentProvider))
{}

void ObservabilityCenter::track(const TessaroAnalyticsEvent &event)
{
    // Consent is read before payload() is called, so a disabled event is never built or checked.
    if (!m_consentProvider().anonymousAnalyticsEnabled)
        return;
    const ObservabilityEventPayload payload = event.payload();
    if (!fitsSchema(payload, ObservabilityPayloadPrivacy::eventSchemas(),
                    "Blocked analytics payload outside the privacy schema"))
        return;
    qCInfo(lcObservability, "Anonymous analytics event: %s", qUtf8Printable(payload.name));
    // With no analytics client installed, an accepted event is only logged.
    if (m_analytics)
        m_analytics->send(payload.name, payload.attributes);
}

void ObservabilityCenter::capture(const TessaroHandledIssue &issue)
{
    if (!m_consentProvider().crashReportsEnabled)
        return;
    const ObservabilityIssuePayload payload = issue.payload();
    if (!fitsSchema(payload, ObservabilityPayloadPrivacy::issueSchemas(),
                    "Blocked crash payload outside the privacy schema"))
        return;
    // Handled issues are logged at critical level, by name only, even when no crash reporter is
    // installed.
    qCCritical(lcObservability, "Handled issue: %s", qUtf8Printable(payload.name));
    if (m_crashReporter)
        m_crashReporter->capture(payload.name, payload.attributes);
}

void ObservabilityCenter::setAnalytics(std::shared_ptr<AnonymousAnalyticsSending> analytics)
{
    m_analytics = std::move(analytics);
}

void ObservabilityCenter::setCrashReporter(std::shared_ptr<CrashReporting> crashReporter)
{
    m_crashReporter = std::move(crashReporter);
}

void ObservabilityCenter::refreshConsent()
{
    // Returns before reading consent, so settings are not opened while there is nothing to switch.
    if (!m_analytics && !m_crashReporter)
        return;
    // One read serves both clients, so they switch from the same snapshot of the settings.
    const ObservabilityConsent consent = m_consentProvider();
    if (m_analytics)
        m_analytics->setEnabled(consent.anonymousAnalyticsEnabled);
    if (m_crashReporter)
        m_crashReporter->setEnabled(consent.crashReportsEnabled);
}
