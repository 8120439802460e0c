#pragma once

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QThreadPool;

// Runs a piece of background work somewhere off the main thread.
using InspectionExecutor = std::function<void(std::function<void()>)>;

// The executor of the shared inspection repositories: a small pool of its own,
// so that metadata, histogram and mask reads never hold up the decoding of the
// photos on screen.
InspectionExecutor inspectionPoolExecutor();

// An executor on `pool` that starts the work given last first: the reads of
// the photo on screen, asked for last, go ahead of any still waiting for
// photos the user has stepped past.
InspectionExecutor newestFirstExecutor(QThreadPool *pool);

// The cache behind the metadata, histogram and exposure-mask repositories.
// Bookkeeping happens on the main thread only; the reader runs through the
// executor. Finished values and (when `remembersFailures`) failed keys share
// one least-recently-used order of at most `maxItems` keys. A key being read
// is in flight only: later callers join that read instead of starting
// another. A read that every caller has withdrawn is dropped unless it has
// begun; one that has begun is never cancelled and still fills the cache. A
// failed key is answered with nothing, without reading again, until it is
// evicted.
template <typename Key, typename Value> class InspectionRepository
{
public:
    using Reader = std::function<std::optional<Value>(const Key &)>;
    using Done = std::function<void(const std::optional<Value> &)>;

    InspectionRepository(qsizetype maxItems, bool remembersFailures, Reader reader,
                         InspectionExecutor executor)
        : m_core(std::make_shared<Core>())
    {
        m_core->maxItems = maxItems;
        m_core->remembersFailures = remembersFailures;
        m_core->reader = std::move(reader);
        m_core->executor = std::move(executor);
    }

    // Calls `done` on the main thread with the value for `key`: at once for a
    // cached key, else when the read ends. Nothing is called once `receiver`
    // is gone. `reader`, when given, reads the key instead of the repository's
    // own reader if this call starts the read (a caller already holding what
    // the read needs); a caller joining a read under way waits for that read.
    void request(const Key &key, const QObject *receiver, Done done, Reader reader = {})
    {
        Core &core = *m_core;
        if (const auto found = core.values.constFind(key); found != core.values.cend()) {
            const Value value = *found;
            core.touch(key);
            done(value);
            return;
        }
        if (core.unavailable.contains(key)) {
            core.touch(key);
            done(std::nullopt);
            return;
        }
        std::shared_ptr<Read> &read = core.inFlight[key];
        const bool running = bool(read);
        if (!running)
            read = std::make_shared<Read>();
        read->waiters.append(Waiter{QPointer<const QObject>(receiver), std::move(done)});
        if (running)
            return;
        std::weak_ptr<Core> weak = m_core;
        core.executor([weak, key, read, reader = reader ? std::move(reader) : core.reader] {
            int queued = Read::queued;
            if (!read->state.compare_exchange_strong(queued, Read::begun))
                return; // withdrawn before it began
            std::optional<Value> result;
            try {
                result = reader(key);
            } catch (...) {
                result.reset();
            }
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [weak, key, read, result] {
                    if (const std::shared_ptr<Core> alive = weak.lock())
                        alive->finish(key, read, result);
                },
                Qt::QueuedConnection);
        });
    }

    // Takes back what `receiver` asked for `key` (and what callers since gone
    // asked): its `done` is not called. A read that nobody waits for any
    // longer is dropped if it has not begun; one that has begun ends and
    // fills the cache for whoever comes back to the key.
    void withdraw(const Key &key, const QObject *receiver)
    {
        Core &core = *m_core;
        const auto found = core.inFlight.find(key);
        if (found == core.inFlight.end())
            return;
        Read &read = **found;
        read.waiters.removeIf([receiver](const Waiter &waiter) {
            return !waiter.receiver || waiter.receiver == receiver;
        });
        int queued = Read::queued;
        if (read.waiters.isEmpty() && read.state.compare_exchange_strong(queued, Read::dropped))
            core.inFlight.erase(found);
    }

    bool isCached(const Key &key) const
    {
        return m_core->values.contains(key) || m_core->unavailable.contains(key);
    }
    bool isInFlight(const Key &key) const { return m_core->inFlight.contains(key); }
    // Least recently used first.
    QList<Key> order() const { return m_core->order; }

private:
    struct Waiter
    {
        QPointer<const QObject> receiver;
        Done done;
    };

    // One read of a key, from its queueing to its result.
    struct Read
    {
        enum State
        {
            queued,
            begun,
            dropped
        };
        QList<Waiter> waiters;          // main thread only
        std::atomic<int> state{queued}; // claimed by the reading thread or by a withdrawal
    };

    struct Core
    {
        QHash<Key, Value> values;
        QSet<Key> unavailable;
        QList<Key> order;
        QHash<Key, std::shared_ptr<Read>> inFlight;
        qsizetype maxItems = 0;
        bool remembersFailures = true;
        Reader reader;
        InspectionExecutor executor;

        void touch(const Key &key)
        {
            order.removeAll(key);
            order.append(key);
        }

        void trimIfNeeded()
        {
            while (order.size() > maxItems) {
                const Key oldest = order.takeFirst();
                values.remove(oldest);
                unavailable.remove(oldest);
            }
        }

        void finish(const Key &key, const std::shared_ptr<Read> &read,
                    const std::optional<Value> &result)
        {
            const auto current = inFlight.constFind(key);
            if (current != inFlight.cend() && *current == read)
                inFlight.erase(current);
            const QList<Waiter> waiters = read->waiters;
            if (result) {
                values.insert(key, *result);
                touch(key);
            } else if (remembersFailures) {
                unavailable.insert(key);
                touch(key);
            }
            trimIfNeeded();
            for (const Waiter &waiter : waiters) {
                if (waiter.receiver)
                    waiter.done(result);
            }
        }
    };

    std::shared_ptr<Core> m_core;
};
