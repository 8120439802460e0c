#pragma once

#include "analysis/ReviewStateWriter.h"

#include <QObject>

#include <functional>
#include <memory>

// Runs the review-state work of one window in order on a thread of its own, so
// that reading a session's file of a hundred megabytes, or replacing it with
// its fsync, never holds the window's thread. What a job hands back runs on the
// thread that owns the queue, in the order the jobs ran.
//
// Saves are waited for: finish() and the destructor return only once every save
// posted is on disk (or has failed). A read may be left behind by the
// destructor: nothing is lost by not finishing it, and a quit does not wait for
// a large file to be parsed for nothing.
class ReviewDecisionWriteQueue final : public QObject
{
    Q_OBJECT

public:
    // Where the jobs run: a thread of the queue's own, or at once inside post()
    // on the caller's thread (for callers that need each result before going on).
    enum class Thread
    {
        own,
        calling
    };
    // Runs with the queue's writer; gives back what runs on the owner's thread afterwards.
    using Job = std::function<std::function<void()>(ReviewStateWriter &writer)>;

    explicit ReviewDecisionWriteQueue(std::unique_ptr<ReviewStateWriter> writer,
                                      Thread thread = Thread::own, QObject *parent = nullptr);
    ~ReviewDecisionWriteQueue() override;

    // `save` false: a job that may be left behind (see above).
    void post(Job job, bool save = true);
    // Blocks until every save posted has run, then hands back every result that is in.
    void finish();
    // Runs on the jobs' thread before every job; for tests that hold a job back.
    void setBeforeEachJob(std::function<void()> hook);

private:
    struct Shared;
    void handBack();

    std::shared_ptr<Shared> m_shared;
};
