/*
 * Keeps one pending auto-hide wait per notice key through a swappable scheduler. setKey bumps a
 * generation counter, so any earlier scheduled callback finds itself stale and returns without
 * reporting.
 */
#include "review/ReviewNoticeTimer.h"

#include <QPointer>
#include <QTimer>

ReviewNoticeTimer::ReviewNoticeTimer(std::chrono::milliseconds delay, QObject *parent)
    : QObject(parent), m_delay(delay),
      m_scheduler(
          [](std::chrono::milliseconds wait, QObject *context, std::function<void()> callback) {
              // With `this` as the context, Qt drops the call if the timer object is destroyed
              // before it fires.
              QTimer::singleShot(wait, Qt::PreciseTimer, context, std::move(callback));
          })
{}

void ReviewNoticeTimer::setKey(const std::optional<QString> &key)
{
    if (key == m_key)
        return;
    m_key = key;
    // Every earlier wait is void from here on, whether or not its call still comes.
    const quint64 generation = ++m_generation;
    if (!key)
        return;
    m_scheduler(m_delay, this, [this, generation, started = *key] {
        if (generation != m_generation || m_key != started)
            return;
        if (m_onElapsed)
            m_onElapsed(started);
    });
}
