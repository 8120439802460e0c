/*
 * Arms a delayed fatal stop. The first overload hands the Qt event loop and qFatal to the second,
 * which checks the variable, the disclosure and crash-report consent before it schedules anything.
 * Tests can pass their own scheduler and stop to check arming without ending the process.
 */
#include "diagnostics/ControlledCrashProbe.h"

#include "common/ObservabilityConsent.h"
#include "diagnostics/ObservabilityLaunchCoordinator.h"

#include <QCoreApplication>
#include <QTimer>

namespace ControlledCrashProbe {

bool armIfRequested(const QProcessEnvironment &environment)
{
    return armIfRequested(
        environment,
        [](int delayMilliseconds, std::function<void()> work) {
            // With the application object as context, the work runs on the main thread.
            QTimer::singleShot(delayMilliseconds, QCoreApplication::instance(), std::move(work));
        },
        [](const char *message) { qFatal("%s", message); });
}

bool armIfRequested(const QProcessEnvironment &environment, const Scheduler &schedule,
                    FatalStop fatal)
{
    const QString variable = QStringLiteral("TESSARO_CONTROLLED_CRASH_AFTER_LAUNCH");
    // Exactly "1": no trimming, so a stray value never crashes a user's session by accident.
    if (environment.value(variable) != QLatin1String("1"))
        return false;
    // Consent is read once, at arming; turning sharing off during the delay does not disarm the
    // probe.
    if (!ObservabilityLaunchCoordinator::isDisclosureCompletedInSettings() ||
        !ObservabilityConsent::fromSettings().crashReportsEnabled)
        return false;
    schedule(fireDelayMilliseconds, [fatal = std::move(fatal)] { fatal(fatalMessage); });
    return true;
}

} // namespace ControlledCrashProbe
