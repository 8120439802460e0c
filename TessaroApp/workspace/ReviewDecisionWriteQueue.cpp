#include "workspace/ReviewDecisionWriteQueue.h"

#include <QMetaObject>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

// What the queue and its thread share; the thread holds it too, so that it can
// outlive a queue that left a read behind.
struct ReviewDecisionWriteQueue::Shared
{
    struct Task
    {
        Job job;
        bool save = true;
    };

    std::mutex mutex;
    std::condition_variable wake;     // a job was posted, or the queue is going
    std::condition_variable progress; // a job finished
    std::deque<Task> jobs;
    std::deque<std::function<void()>> results;
    int savesOutstanding = 0; // posted and not yet run
    bool stopping = false;
    ReviewDecisionWriteQueue *owner = nullptr; // none once the queue is gone
    std::unique_ptr<ReviewStateWriter> writer;
    std::function<void()> beforeEachJob;
    Thread thread = Thread::own;

    void run()
    {
        for (;;) {
            Task task;
            // A copy: the owner may replace the hook while it runs.
            std::function<void()> before;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return stopping || !jobs.empty(); });
                // Only reads are left when the queue goes: the saves were waited for.
                if (stopping)
                    return;
                task = std::move(jobs.front());
                jobs.pop_front();
                before = beforeEachJob;
            }
            if (before)
                before();
            std::function<void()> result = task.job(*writer);
            const std::lock_guard lock(mutex);
            if (result)
                results.push_back(std::move(result));
            if (task.save)
                --savesOutstanding;
            progress.notify_all();
            if (owner)
                QMetaObject::invokeMethod(owner, &ReviewDecisionWriteQueue::handBack,
                                          Qt::QueuedConnection);
        }
    }
};

ReviewDecisionWriteQueue::ReviewDecisionWriteQueue(std::unique_ptr<ReviewStateWriter> writer,
                                                   Thread thread, QObject *parent)
    : QObject(parent), m_shared(std::make_shared<Shared>())
{
    m_shared->writer = std::move(writer);
    m_shared->owner = this;
    m_shared->thread = thread;
    if (thread == Thread::own)
        std::thread([shared = m_shared] { shared->run(); }).detach();
}

ReviewDecisionWriteQueue::~ReviewDecisionWriteQueue()
{
    finish();
    const std::lock_guard lock(m_shared->mutex);
    m_shared->owner = nullptr;
    m_shared->stopping = true;
    m_shared->jobs.clear();
    m_shared->wake.notify_all();
}

void ReviewDecisionWriteQueue::setBeforeEachJob(std::function<void()> hook)
{
    const std::lock_guard lock(m_shared->mutex);
    m_shared->beforeEachJob = std::move(hook);
}

void ReviewDecisionWriteQueue::post(Job job, bool save)
{
    if (m_shared->thread == Thread::calling) {
        if (m_shared->beforeEachJob)
            m_shared->beforeEachJob();
        if (const std::function<void()> result = job(*m_shared->writer))
            result();
        return;
    }
    const std::lock_guard lock(m_shared->mutex);
    m_shared->jobs.push_back(Shared::Task{std::move(job), save});
    if (save)
        ++m_shared->savesOutstanding;
    m_shared->wake.notify_all();
}

void ReviewDecisionWriteQueue::finish()
{
    {
        std::unique_lock lock(m_shared->mutex);
        m_shared->progress.wait(lock, [this] { return m_shared->savesOutstanding == 0; });
    }
    handBack();
}

void ReviewDecisionWriteQueue::handBack()
{
    // One at a time: a result may post a job, or finish() again.
    for (;;) {
        std::function<void()> result;
        {
            const std::lock_guard lock(m_shared->mutex);
            if (m_shared->results.empty())
                return;
            result = std::move(m_shared->results.front());
            m_shared->results.pop_front();
        }
        result();
    }
}
