#include "imaging/InspectionRepository.h"

#include "imaging/BackgroundThreadPriority.h"
#include "imaging/PhotoReadPools.h"
#include "platform/CrashSignalHandler.h"

#include <QThread>
#include <QThreadPool>

namespace {

QThreadPool *inspectionPool()
{
    // Never destroyed: a read still running at exit must not find its pool gone.
    static QThreadPool *const pool = [] {
        auto *created = new QThreadPool;
        created->setMaxThreadCount(2);
        created->setThreadPriority(QThread::LowPriority);
        // Quitting waits for none of its reads: they only read photos.
        PhotoReadPools::leaveBehindAtExit(*created, [created] { created->clear(); });
        return created;
    }();
    return pool;
}

} // namespace

InspectionExecutor newestFirstExecutor(QThreadPool *pool)
{
    // The pool starts the work of the highest priority first: each piece of
    // work ranks above all given before it.
    auto sequence = std::make_shared<std::atomic<int>>(0);
    return [pool, sequence](std::function<void()> work) {
        pool->start(
            [work = std::move(work)] {
                CrashSignalHandler::installThreadAlternateStack(); // reads hostile files
                BackgroundThreadPriority::lowerCurrentThread(
                    BackgroundThreadPriority::inspectionSteps);
                work();
            },
            sequence->fetch_add(1, std::memory_order_relaxed) + 1);
    };
}

InspectionExecutor inspectionPoolExecutor()
{
    static const InspectionExecutor executor = newestFirstExecutor(inspectionPool());
    return executor;
}
