#pragma once

#include <functional>

class QThreadPool;

// The thread pools that only read photos into memory: the image cache's decodes and the
// inspector's reads. Nothing they do can leave a file half written, so quitting waits for none
// of them. When the application object goes, the work they have not begun is dropped; a read
// still running then (a large RAW file, a photo on a stalled network mount, a machine busy
// with an analysis) is left to end with the process, which the application's last step ends
// at once rather than unload, in its static destructors, the image libraries that read is
// still using (ApplicationQuit::endProcess).
namespace PhotoReadPools {

// Adds `pool`, which must never be destroyed, to those quitting leaves behind; `dropQueued`
// drops what it has not begun, on the main thread as the application object goes.
void leaveBehindAtExit(QThreadPool &pool, std::function<void()> dropQueued);

// Whether any of those pools still runs a read.
bool anyRunning();

} // namespace PhotoReadPools
