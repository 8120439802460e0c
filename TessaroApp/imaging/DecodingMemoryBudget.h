#pragma once

#include "imaging/PhotoDecodingLimits.h"

#include <QtGlobal>

#include <condition_variable>
#include <mutex>
#include <optional>

// The memory that the photo decodes in flight share, so that a process stays
// within one budget however many threads decode at once: the limits of one
// photo alone would let every thread hold its largest picture together. A
// decode reserves here what it will keep (in the helper, the file's bytes as
// well) before allocating it, and waits while the others hold too much.
// Requests that wait are served in the order they came, so a large photo is
// not passed over for ever by small ones. Thread-safe.
class DecodingMemoryBudget
{
public:
    explicit DecodingMemoryBudget(qint64 capacity);
    DecodingMemoryBudget(const DecodingMemoryBudget &) = delete;
    DecodingMemoryBudget &operator=(const DecodingMemoryBudget &) = delete;

    // A run's budget: with the helper's own needs, under 1 GiB. It holds the
    // largest photo that the limits of one photo admit.
    static constexpr qint64 runCapacity = qint64(768) << 20;
    static_assert(runCapacity >= PhotoDecodingLimits::maximumMemoryBytes);

    // The budget that the window's decodes share (the image cache's threads,
    // the inspector's reads), of runCapacity: a window developing RAW files
    // for all its image sizes at once stays under 1 GiB beside its cache.
    static DecodingMemoryBudget &shared();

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
        // Gives back what it holds beyond `bytes`.
        void shrinkTo(qint64 bytes);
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
