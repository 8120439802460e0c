#pragma once

#include <QProcessEnvironment>

#include <functional>

// An opt-in way to end a release build with a fatal error shortly after launch, so that the
// crash-report pipeline can be checked end to end. It arms only when
// TESSARO_CONTROLLED_CRASH_AFTER_LAUNCH is exactly "1", the privacy disclosure has been
// accepted and crash-report sharing is on. Main thread only.
namespace ControlledCrashProbe {

// How long after arming the probe fires.
inline constexpr int fireDelayMilliseconds = 3000;
// The fatal error's message.
inline constexpr char fatalMessage[] = "Tessaro controlled release crash probe";

// Runs `work` on the main thread `delayMilliseconds` from now.
using Scheduler = std::function<void(int delayMilliseconds, std::function<void()> work)>;
// Ends the process with `message`.
using FatalStop = std::function<void(const char *message)>;

// Schedules the fatal stop on the main event loop and stops the process with qFatal. Returns
// whether the probe was armed.
bool armIfRequested(const QProcessEnvironment &environment);
bool armIfRequested(const QProcessEnvironment &environment, const Scheduler &schedule,
                    FatalStop fatal);

} // namespace ControlledCrashProbe
