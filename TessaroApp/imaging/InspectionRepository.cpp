#include "imaging/InspectionRepository.h"

#include <QThread>
#include <QThreadPool>

InspectionExecutor inspectionPoolExecutor()
{
    // Never destroyed: a read still running at exit must not find its pool gone.
    static QThreadPool *const pool = [] {
        auto *created = new QThreadPool;
        created->setMaxThreadCount(2);
        created->setThreadPriority(QThread::LowPriority);
        return created;
    }();
    return [](std::function<void()> work) {
        pool->start(std::move(work));
    };
}
