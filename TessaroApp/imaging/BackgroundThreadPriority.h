#pragma once

// The decoding and inspection threads run at a lower processor priority than
// the interface: on a busy machine the main thread, which puts the photo a key
// reached on screen within a frame, gets a core before a read that can wait.
// The image of the photo on screen is read at the interface's own priority
// (ImageCache), and the analysis helper runs below all of them.
// Qt's thread priorities are ignored by Linux's normal scheduling, so the
// threads lower their own nice value (a per-thread attribute on Linux).
namespace BackgroundThreadPriority {

// Nice steps below the process: the image cache's decoding threads, which
// also read the screen's own images, stay close; the inspector's reads, which
// only fill the panel beside the photo, wait the longest.
inline constexpr int decodingSteps = 5;
inline constexpr int inspectionSteps = 10;
// The analysis helper, a process of its own that analyses a folder on the same
// cores while the photographer already culls it: all of its threads yield to
// the window's (its photo on screen is read at the window's own priority).
inline constexpr int helperSteps = 10;

// Puts the calling thread `steps` nice values below the main thread (at most
// 19), unless it already runs that low; a thread never raises its own priority,
// which an ordinary user may not. Returns whether it runs that low now.
bool lowerCurrentThread(int steps);

} // namespace BackgroundThreadPriority
