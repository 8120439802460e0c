/*
 * Hands open descriptors to worker threads that fsync and close them. add() queues a descriptor
 * and waits while queued plus in-flight files reach m_mostOpen; flushLoop() workers take from the
 * queue; finish() waits for both to be empty and returns the failed keys. One mutex guards all of
 * this state, with m_queued waking workers and m_drained waking add() and finish().
 */
#include "helper/BackgroundFileFlusher.h"

#include "platform/DurableFileWriter.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

BackgroundFileFlusher::BackgroundFileFlusher(std::shared_ptr<FileSystemCalls> calls, int threads,
                                             int mostOpen)
    : m_calls(std::move(calls)), m_threadCount(std::max(1, threads)),
      m_mostOpen(std::max(1, mostOpen))
{}

BackgroundFileFlusher::~BackgroundFileFlusher()
{
    std::deque<Pending> dropped;
    {
        std::lock_guard lock(m_mutex);
        m_closing = true;
        // Files still queued are closed after the join, unflushed and never added to m_failed.
        dropped.swap(m_queue);
    }
    m_queued.notify_all();
    for (std::thread &thread : m_threads)
        thread.join();
    for (const Pending &pending : dropped)
        ::close(pending.fd);
}

void BackgroundFileFlusher::add(int fd, qint64 key)
{
    std::unique_lock lock(m_mutex);
    // Threads start under the lock on the first add(), so only one caller starts them.
    if (m_threads.empty()) {
        for (int t = 0; t < m_threadCount; ++t)
            m_threads.emplace_back([this] { flushLoop(); });
    }
    // Bounded: the descriptors held open stay far below the process's limit.
    m_drained.wait(lock, [&] { return int(m_queue.size()) + m_inFlight < m_mostOpen; });
    m_queue.push_back({fd, key});
    lock.unlock();
    m_queued.notify_one();
}

QSet<qint64> BackgroundFileFlusher::finish()
{
    std::unique_lock lock(m_mutex);
    m_drained.wait(lock, [&] { return m_queue.empty() && m_inFlight == 0; });
    return std::exchange(m_failed, {});
}

void BackgroundFileFlusher::flushLoop()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_queued.wait(lock, [&] { return m_closing || !m_queue.empty(); });
        // Workers return even with entries queued, since the destructor has already taken the
        // queue.
        if (m_closing)
            return;
        const Pending pending = m_queue.front();
        m_queue.pop_front();
        // Counted before unlocking, so finish() cannot see an empty queue and zero in flight while
        // a flush still runs.
        ++m_inFlight;
        lock.unlock();
        int result;
        do {
            result = m_calls->fsync(pending.fd);
        } while (result != 0 && errno == EINTR);
        // Success needs both fsync and close to return 0. If fsync fails, the descriptor is still
        // closed and its key is recorded.
        const bool flushed = result == 0 && ::close(pending.fd) == 0;
        if (result != 0)
            ::close(pending.fd);
        lock.lock();
        if (!flushed)
            m_failed.insert(pending.key);
        --m_inFlight;
        m_drained.notify_all();
    }
}
