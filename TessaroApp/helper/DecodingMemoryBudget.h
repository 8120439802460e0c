#pragma once

#include <QtGlobal>

#include <condition_variable>
#include <mutex>
#include <optional>

// The memory that the photo readings in flight share, so that a run stays
// within one budget however many cores decode at once: the limits of one
// photo alone would let every worker hold its largest picture together.
// A reading holds its file's bytes and what its decoder keeps; it reserves
// them here before allocating, and waits while the others hold too much.
// Requests that wait are served in the order they came, so a large photo is
// not passed over for ever by small ones. Thread-safe.
class DecodingMemoryBudget
{
public:
    explicit DecodingMemoryBudget(qint64 capacity);
    DecodingMemoryBudget(const DecodingMemoryBudget &) = delete;
    DecodingMemoryBudget &operator=(const DecodingMemoryBudget &) = delete;

    // A run's budget: with the helper's own needs, under 1 GiB.
    static constexpr qint64 runCapacity = qint64(768) << 20;

    // Bytes held by one reading, given back when it ends.
    class Reservation
    {
    public:
        Reservation() = default;
        Reservation(Reservation &&other) noexcept;
        Reservation &operator=(Reservation &&other) noexcept;
        Reservation(const Reservation &) = delete;
        Reservation &operator=(const Reservation &) = delete;
        ~Reservation();

        qint64 bytes() const { return m_bytes; }
        // Holds `bytes` in all when the budget has them now (true when it
        // already holds as much); never waits, and holds what it did on false.
        bool tryGrowTo(qint64 bytes);
        void release();

    private:
        friend class DecodingMemoryBudget;
        Reservation(DecodingMemoryBudget *budget, qint64 bytes) : m_budget(budget), m_bytes(bytes)
        {}

        DecodingMemoryBudget *m_budget = nullptr;
        qint64 m_bytes = 0;
    };

    // Waits until `bytes` are free and holds them; none, at once, when they
    // are more than the whole budget (or not a size).
    std::optional<Reservation> reserve(qint64 bytes);

    qint64 capacity() const { return m_capacity; }
    qint64 inUse() const;
    // The most that was ever held at once.
    qint64 peak() const;

private:
    void giveBack(qint64 bytes);

    const qint64 m_capacity;
    mutable std::mutex m_mutex;
    std::condition_variable m_freed;
    qint64 m_inUse = 0;
    qint64 m_peak = 0;
    quint64 m_nextTicket = 0;
    quint64 m_serving = 0;
};
