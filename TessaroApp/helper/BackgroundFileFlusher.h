#pragma once

#include <QSet>
#include <QtGlobal>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class FileSystemCalls;

// Flushes written files to the device on threads of its own, so that whoever
// wrote them goes on at once instead of waiting on the disk for each file.
// Several flushes wait at a time, so the file system commits them together.
// A file is handed over open (its write-back best begun already); it is
// flushed and closed here, and only finish() says that it reached the device.
class BackgroundFileFlusher
{
public:
    // `calls` does the flushes (a test sees them there); at most `mostOpen`
    // handed-over files wait at once, beyond which add() waits.
    explicit BackgroundFileFlusher(std::shared_ptr<FileSystemCalls> calls, int threads = 4,
                                   int mostOpen = 256);
    // Closes what is still waiting without flushing it: a run that ends
    // before finish() names none of these files anywhere.
    ~BackgroundFileFlusher();
    BackgroundFileFlusher(const BackgroundFileFlusher &) = delete;
    BackgroundFileFlusher &operator=(const BackgroundFileFlusher &) = delete;

    // Takes `fd` over; `key` is given back by finish() when its flush fails.
    // Thread-safe.
    void add(int fd, qint64 key);

    // Waits until every file handed over so far is flushed and closed; the
    // keys of those whose flush failed (since the last call).
    QSet<qint64> finish();

private:
    struct Pending
    {
        int fd;
        qint64 key;
    };

    void flushLoop();

    std::shared_ptr<FileSystemCalls> m_calls;
    const int m_threadCount;
    const int m_mostOpen;
    std::mutex m_mutex;
    std::condition_variable m_queued;  // the flushing threads wait on it
    std::condition_variable m_drained; // add() and finish() wait on it
    std::deque<Pending> m_queue;
    int m_inFlight = 0;
    bool m_closing = false;
    QSet<qint64> m_failed;
    std::vector<std::thread> m_threads; // started with the first file
};
