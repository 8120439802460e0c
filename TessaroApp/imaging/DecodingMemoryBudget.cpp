/*
 * Shares a fixed capacity of bytes among decodes under one mutex. reserve takes a ticket and waits
 * on the condition variable until its ticket is being served and its bytes fit, so waiting
 * requests are granted in the order they came. A Reservation returns its bytes through giveBack
 * when it shrinks, is released, is move-assigned over or is destroyed, and each return wakes the
 * waiters. tryGrowTo adds bytes at once or not at all, without a ticket.
 */
#include "imaging/DecodingMemoryBudget.h"

#include <algorithm>
#include <utility>

DecodingMemoryBudget::DecodingMemoryBudget(qint64 capacity) : m_capacity(capacity) {}

DecodingMemoryBudget &DecodingMemoryBudget::shared()
{
    // Never destroyed: decoding threads may still hold a reservation while
    // the process ends.
    static auto *const instance = new DecodingMemoryBudget(runCapacity);
    return *instance;
}

std::optional<DecodingMemoryBudget::Reservation> DecodingMemoryBudget::reserve(qint64 bytes)
{
    // A request larger than the whole capacity could never fit, so it is refused before it takes a
    // ticket that would block everyone behind it.
    if (bytes < 0 || bytes > m_capacity)
        return std::nullopt;
    std::unique_lock lock(m_mutex);
    const quint64 ticket = m_nextTicket++;
    // With capacity 768 MiB and 500 MiB held, ticket 3 asking 300 MiB waits; ticket 4 asking 10
    // MiB waits too, though it would fit, until ticket 3 is served.
    m_freed.wait(lock, [&] { return ticket == m_serving && m_inUse + bytes <= m_capacity; });
    ++m_serving;
    m_inUse += bytes;
    m_peak = std::max(m_peak, m_inUse);
    // The next in line may fit beside this one.
    m_freed.notify_all();
    return Reservation(this, bytes);
}

qint64 DecodingMemoryBudget::inUse() const
{
    std::lock_guard lock(m_mutex);
    return m_inUse;
}

qint64 DecodingMemoryBudget::peak() const
{
    std::lock_guard lock(m_mutex);
    return m_peak;
}

void DecodingMemoryBudget::giveBack(qint64 bytes)
{
    {
        std::lock_guard lock(m_mutex);
        m_inUse -= bytes;
    }
    m_freed.notify_all();
}

DecodingMemoryBudget::Reservation::Reservation(Reservation &&other) noexcept
    : m_budget(std::exchange(other.m_budget, nullptr)), m_bytes(std::exchange(other.m_bytes, 0))
{}

DecodingMemoryBudget::Reservation &
DecodingMemoryBudget::Reservation::operator=(Reservation &&other) noexcept
{
    if (this != &other) {
        // The bytes this one held go back before it takes over the other's, so a budget is never
        // left holding bytes that no reservation owns.
        release();
        m_budget = std::exchange(other.m_budget, nullptr);
        m_bytes = std::exchange(other.m_bytes, 0);
    }
    return *this;
}

DecodingMemoryBudget::Reservation::~Reservation()
{
    release();
}

bool DecodingMemoryBudget::Reservation::tryGrowTo(qint64 bytes)
{
    if (bytes <= m_bytes)
        return true;
    if (!m_budget)
        return false;
    std::lock_guard lock(m_budget->m_mutex);
    // No ticket is taken here, so growing can pass requests already waiting in reserve.
    const qint64 more = bytes - m_bytes;
    if (m_budget->m_inUse + more > m_budget->m_capacity)
        return false;
    m_budget->m_inUse += more;
    m_budget->m_peak = std::max(m_budget->m_peak, m_budget->m_inUse);
    m_bytes = bytes;
    return true;
}

void DecodingMemoryBudget::Reservation::shrinkTo(qint64 bytes)
{
    bytes = std::max<qint64>(bytes, 0);
    if (!m_budget || bytes >= m_bytes)
        return;
    // giveBack takes the budget's mutex itself, so shrinkTo holds no lock.
    m_budget->giveBack(m_bytes - bytes);
    m_bytes = bytes;
}

void DecodingMemoryBudget::Reservation::release()
{
    if (m_budget && m_bytes > 0)
        m_budget->giveBack(m_bytes);
    m_budget = nullptr;
    m_bytes = 0;
}
