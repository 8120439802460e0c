/*
 * Keeps a process-wide list of thread pools with their callbacks, guarded by one mutex. The first
 * registration installs a Qt post routine that runs every callback as the application object goes;
 * anyRunning asks each listed pool for active threads.
 */
#include "imaging/PhotoReadPools.h"

#include <QCoreApplication>
#include <QMutex>
#include <QThreadPool>

#include <algorithm>
#include <vector>

namespace {

struct LeftBehind
{
    QThreadPool *pool;
    std::function<void()> dropQueued;
};

struct Registry
{
    QMutex mutex;
    std::vector<LeftBehind> pools;
};

// Never destroyed: it is asked about after the static objects of other files may be gone.
Registry &registry()
{
    static Registry *const pools = new Registry;
    return *pools;
}

void dropAllQueued()
{
    // Copied so the lock is released before callbacks run; a callback that registers or queries
    // would otherwise block on this same mutex.
    std::vector<LeftBehind> pools;
    {
        const QMutexLocker lock(&registry().mutex);
        pools = registry().pools;
    }
    for (const LeftBehind &each : pools)
        each.dropQueued();
}

} // namespace

void PhotoReadPools::leaveBehindAtExit(QThreadPool &pool, std::function<void()> dropQueued)
{
    const QMutexLocker lock(&registry().mutex);
    // The post routine is installed only once, with the first pool.
    if (registry().pools.empty())
        qAddPostRoutine(&dropAllQueued);
    registry().pools.push_back({&pool, std::move(dropQueued)});
}

bool PhotoReadPools::anyRunning()
{
    const QMutexLocker lock(&registry().mutex);
    return std::any_of(registry().pools.cbegin(), registry().pools.cend(),
                       [](const LeftBehind &each) { return each.pool->activeThreadCount() > 0; });
}
