#include "imaging/InspectionRepository.h"

#include "imaging/BackgroundThreadPriority.h"
#include "imaging/ImageDownsampler.h"
#include "platform/CrashSignalHandler.h"

#include <QCoreApplication>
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
        // A read left running past the application object would go on decoding
        // while the process tears down the libraries it uses (image plugins,
        // exiv2) and crash the exit, so reads not yet begun are dropped and the
        // running ones finish first; but a read that cannot finish (a file on
        // a stalled mount) does not hold up quitting.
        qAddPostRoutine([] {
            inspectionPool()->clear();
            inspectionPool()->waitForDone(int(ImageDownsampler::exitDrainLimit.count()));
        });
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
