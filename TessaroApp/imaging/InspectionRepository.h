#pragma once

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

// Runs a piece of background work somewhere off the main thread.
using InspectionExecutor = std::function<void(std::function<void()>)>;

// The executor of the shared inspection repositories: a small pool of its own,
// so that metadata, histogram and mask reads never hold up the decoding of the
// photos on screen.
InspectionExecutor inspectionPoolExecutor();

// The cache behind the metadata, histogram and exposure-mask repositories.
// Bookkeeping happens on the main thread only; the reader runs through the
// executor. Finished values and (when `remembersFailures`) failed keys share
// one least-recently-used order of at most `maxItems` keys. A key being read
// is in flight only: later callers join that read instead of starting
// another, and a read is never cancelled, so an abandoned one still fills the
// cache. A failed key is answered with nothing, without reading again, until
// it is evicted.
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
    // is gone.
    void request(const Key &key, const QObject *receiver, Done done)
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
        const bool running = core.inFlight.contains(key);
        core.inFlight[key].append(Waiter{QPointer<const QObject>(receiver), std::move(done)});
        if (running)
            return;
        std::weak_ptr<Core> weak = m_core;
        core.executor([weak, key, reader = core.reader] {
            std::optional<Value> result;
            try {
                result = reader(key);
            } catch (...) {
                result.reset();
            }
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [weak, key, result] {
                    if (const std::shared_ptr<Core> alive = weak.lock())
                        alive->finish(key, result);
                },
                Qt::QueuedConnection);
        });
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

    struct Core
    {
        QHash<Key, Value> values;
        QSet<Key> unavailable;
        QList<Key> order;
        QHash<Key, QList<Waiter>> inFlight;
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

        void finish(const Key &key, const std::optional<Value> &result)
        {
            const QList<Waiter> waiters = inFlight.take(key);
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
