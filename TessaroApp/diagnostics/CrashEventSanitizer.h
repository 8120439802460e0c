#pragma once

#include "diagnostics/CrashEvent.h"

// Rewrites every crash event before it is sent: no user but a zero address, no request,
// breadcrumbs, extra data, server name or transaction, only allowed tags and contexts, file
// paths cut to their last component, exception values and mechanism details removed. It never
// drops an event. Touches nothing but its argument, so any thread may call it.
namespace CrashEventSanitizer {

CrashEvent sanitize(CrashEvent event);

// Each frame's file name, module and package cut by the path rule; no frames stay none.
void sanitize(CrashFrames &frames);

// A value holding "/" becomes the last component of the path it names ("/a/b/" gives "b", "/"
// stays "/"); a value without "/" is kept.
QString lastPathComponent(const QString &value);

} // namespace CrashEventSanitizer
