#include "imaging/InspectionRepository.h"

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
        // running ones finish first.
        qAddPostRoutine([] {
            inspectionPool()->clear();
            inspectionPool()->waitForDone();
        });
        return created;
    }();
    return pool;
}

} // namespace

InspectionExecutor inspectionPoolExecutor()
{
    QThreadPool *const pool = inspectionPool();
    return [pool](std::function<void()> work) {
        pool->start([work = std::move(work)] {
            CrashSignalHandler::installThreadAlternateStack(); // reads hostile files
            work();
        });
    };
}
