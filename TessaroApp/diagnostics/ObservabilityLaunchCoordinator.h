#pragma once

#include <functional>

// Orders the three start-up moments (the application object is created, the user accepts the
// privacy disclosure, launching finishes) so that the outside diagnostics clients are configured
// once and only after acceptance, and "app.launched" is reported once and only after both
// acceptance and the end of launching, whichever comes last. Each flag only ever goes from false
// to true, and is set before its closure runs, so a closure that calls back in cannot run
// twice. Main thread only.
class ObservabilityLaunchCoordinator final
{
public:
    ObservabilityLaunchCoordinator(std::function<bool()> isDisclosureCompleted,
                                   std::function<void()> markDisclosureCompleted,
                                   std::function<void()> configureRemoteObservability,
                                   std::function<void()> reportAppLaunch);

    // The process's coordinator: the disclosure flag lives in the user's settings under
    // "observabilityDisclosureCompleted", the clients go to the shared observability center from
    // the bundled configuration, and the launch is tracked there.
    static ObservabilityLaunchCoordinator &shared();

    // The user's settings: "observabilityDisclosureCompleted", false while absent.
    static bool isDisclosureCompletedInSettings();
    static void markDisclosureCompletedInSettings();

    // When the application object is created: configures the clients if the disclosure was
    // accepted in an earlier run.
    void configureIfDisclosureCompleted();
    // The disclosure's Continue: records the acceptance, configures the clients, and reports the
    // launch if launching has already finished.
    void completeDisclosure();
    // Launching finished: configures and reports, unless the disclosure still waits.
    void applicationDidFinishLaunching();

    bool didFinishLaunching() const { return m_didFinishLaunching; }
    bool hasConfiguredRemoteObservability() const { return m_hasConfiguredRemoteObservability; }
    bool hasReportedAppLaunch() const { return m_hasReportedAppLaunch; }

private:
    void configureOnce();
    void reportLaunchOnce();

    std::function<bool()> m_isDisclosureCompleted;
    std::function<void()> m_markDisclosureCompleted;
    std::function<void()> m_configureRemoteObservability;
    std::function<void()> m_reportAppLaunch;
    bool m_didFinishLaunching = false;
    bool m_hasConfiguredRemoteObservability = false;
    bool m_hasReportedAppLaunch = false;
};
