#pragma once

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QThreadPool>

#include <memory>
#include <type_traits>
#include <utility>

namespace BackgroundWork {

// Runs `work` on the global thread pool and hands its result to `done` on `context`'s thread,
// always on a later turn of that thread's event loop than this call; nothing is handed on once
// `context` is gone. The result is moved, never copied, so a large value shared with nothing
// else stays that way.
//
// The continuation is attached before the work starts: attached to a future that had already
// finished, it would run at once, inside this call, before its caller had finished what it was
// doing.
template <typename Work, typename Done> void run(QObject *context, Work work, Done done)
{
    using Result = std::invoke_result_t<Work &>;
    auto promise = std::make_shared<QPromise<Result>>();
    promise->future().then(context, [done = std::move(done)](QFuture<Result> finished) mutable {
        done(finished.takeResult());
    });
    QThreadPool::globalInstance()->start([promise, work = std::move(work)]() mutable {
        promise->start();
        promise->addResult(work());
        promise->finish();
    });
}

} // namespace BackgroundWork
