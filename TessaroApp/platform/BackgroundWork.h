#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QThread>
#include <QThreadPool>

#include <memory>
#include <type_traits>
#include <utility>

namespace BackgroundWork {

// Runs `work` on the global thread pool and hands its result to `done` on `context`'s thread,
// always on a later turn of that thread's event loop than this call; nothing is handed on once
// `context` is gone. The result is moved, never copied, so a large value shared with nothing
// else stays that way. `context` must be alive when this is called; the call may come from any
// thread.
//
// The result comes back through a watcher that lives on `context`'s thread: the future posts
// its progress to the watcher as events, under the future's own lock, so a watcher deleted
// meanwhile simply gets nothing. A continuation attached with QFuture::then(context, ...) is not
// used: on Qt 6.4 a promise finished on another thread after such a continuation was attached
// crashes now and then.
template <typename Work, typename Done> void run(QObject *context, Work work, Done done)
{
    using Result = std::invoke_result_t<Work &>;
    static_assert(!std::is_void_v<Result>, "the work hands back a value");

    // The pool takes a copyable task; the promise and the work travel together in one block.
    struct Job
    {
        explicit Job(Work &&work) : work(std::move(work)) {}
        Work work;
        QPromise<Result> promise;
    };
    const auto job = std::make_shared<Job>(std::move(work));
    job->promise.start();

    auto *watcher = new QFutureWatcher<Result>;
    watcher->moveToThread(context->thread());
    const QPointer<QObject> alive(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher,
                     [watcher, alive, done = std::move(done)]() mutable {
                         watcher->deleteLater();
                         QFuture<Result> future = watcher->future();
                         // A promise dropped unfinished (the pool ended first) has no result.
                         if (!alive || !future.isResultReadyAt(0))
                             return;
                         // Moved out first: handing on may delete what holds this connection.
                         auto handOn = std::move(done);
                         handOn(future.takeResult());
                     });
    watcher->setFuture(job->promise.future());

    QThreadPool::globalInstance()->start([job] {
        job->promise.addResult(job->work());
        job->promise.finish();
    });
}

} // namespace BackgroundWork
