/*
 * The three entry points share three flags. configureOnce and reportLaunchOnce guard the two
 * one-shot closures. The disclosure flag is read through its closure on every call, never cached,
 * so an acceptance recorded in an earlier run counts. shared() wires the closures to the user's
 * settings, the bootstrap and the shared center.
 */
#include "diagnostics/ObservabilityLaunchCoordinator.h"

#include "diagnostics/ObservabilityCenter.h"
#include "diagnostics/RemoteObservabilityBootstrap.h"
#include "platform/SettingsStore.h"

namespace {

QString disclosureKey()
{
    return QStringLiteral("observabilityDisclosureCompleted");
}

} // namespace

ObservabilityLaunchCoordinator::ObservabilityLaunchCoordinator(
    std::function<bool()> isDisclosureCompleted, std::function<void()> markDisclosureCompleted,
    std::function<void()> configureRemoteObservability, std::function<void()> reportAppLaunch)
    : m_isDisclosureCompleted(std::move(isDisclosureCompleted)),
      m_markDisclosureCompleted(std::move(markDisclosureCompleted)),
      m_configureRemoteObservability(std::move(configureRemoteObservability)),
      m_reportAppLaunch(std::move(reportAppLaunch))
{}

ObservabilityLaunchCoordinator &ObservabilityLaunchCoordinator::shared()
{
    // Created on the first call. The closures reach the center and the bootstrap through their
    // shared instances only when they run.
    static ObservabilityLaunchCoordinator coordinator(
        &isDisclosureCompletedInSettings, &markDisclosureCompletedInSettings,
        [] {
            RemoteObservabilityBootstrap::configure(ObservabilityCenter::shared(),
                                                    RemoteObservabilityConfiguration::bundled());
        },
        [] { ObservabilityCenter::shared().track(TessaroAnalyticsEvent::appLaunched()); });
    return coordinator;
}

bool ObservabilityLaunchCoordinator::isDisclosureCompletedInSettings()
{
    // An absent key reads as false, so a fresh install waits for the disclosure.
    return SettingsStore::value(disclosureKey(), false).toBool();
}

void ObservabilityLaunchCoordinator::markDisclosureCompletedInSettings()
{
    SettingsStore::open()->setValue(disclosureKey(), true);
}

void ObservabilityLaunchCoordinator::configureIfDisclosureCompleted()
{
    if (!m_isDisclosureCompleted())
        return;
    configureOnce();
}

void ObservabilityLaunchCoordinator::completeDisclosure()
{
    // The flag is written only when still unset, so a repeated Continue does not rewrite the
    // settings.
    if (!m_isDisclosureCompleted())
        m_markDisclosureCompleted();
    configureOnce();
    // If launching has not finished, the report waits for applicationDidFinishLaunching, which
    // will then find the disclosure completed.
    if (m_didFinishLaunching)
        reportLaunchOnce();
}

void ObservabilityLaunchCoordinator::applicationDidFinishLaunching()
{
    // Set before the disclosure check, so a later completeDisclosure knows launching already
    // finished and reports then.
    m_didFinishLaunching = true;
    if (!m_isDisclosureCompleted())
        return;
    configureOnce();
    reportLaunchOnce();
}

void ObservabilityLaunchCoordinator::configureOnce()
{
    if (m_hasConfiguredRemoteObservability)
        return;
    // Set before the closure runs, so a closure that calls back in returns here at once.
    m_hasConfiguredRemoteObservability = true;
    m_configureRemoteObservability();
}

void ObservabilityLaunchCoordinator::reportLaunchOnce()
{
    if (m_hasReportedAppLaunch)
        return;
    m_hasReportedAppLaunch = true;
    m_reportAppLaunch();
}
