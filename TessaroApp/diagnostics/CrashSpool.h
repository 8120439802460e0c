#pragma once

#include "diagnostics/CrashEvent.h"

#include <QByteArray>

#include <optional>

// Turns what the fatal-signal handler wrote into a crash event: the signal becomes the
// exception, each raw address a frame named by its module and the offset into it, and each
// module of the map a debug image. Pure, so a damaged spool only ever gives fewer frames.
namespace CrashSpool {

// None when the spool records no crash (the process ended normally) or is not a spool at all.
std::optional<CrashEvent> crashEvent(const QByteArray &spool);

} // namespace CrashSpool
