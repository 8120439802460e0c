#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

// The auto-hide wait of a review notice, keyed by what identifies the notice
// (the end-of-review notice by its title, a removal by its id). A new key
// starts a full wait, the same key keeps the running one, no key stops it. A
// wait that was stopped or replaced never reports, even when its scheduled
// call still arrives.
class ReviewNoticeTimer : public QObject
{
    Q_OBJECT
public:
    // Calls `callback` once after `delay` on the main thread, unless `context` is gone.
    using Scheduler = std::function<void(std::chrono::milliseconds delay, QObject *context,
                                         std::function<void()> callback)>;

    explicit ReviewNoticeTimer(std::chrono::milliseconds delay, QObject *parent = nullptr);

    // Single-shot timers on the monotonic clock unless a test hands in its own.
    void setScheduler(Scheduler scheduler) { m_scheduler = std::move(scheduler); }
    // Called with the key whose wait ran out.
    void setOnElapsed(std::function<void(const QString &key)> onElapsed)
    {
        m_onElapsed = std::move(onElapsed);
    }

    void setKey(const std::optional<QString> &key);
    const std::optional<QString> &key() const { return m_key; }
    std::chrono::milliseconds delay() const { return m_delay; }

private:
    std::chrono::milliseconds m_delay;
    Scheduler m_scheduler;
    std::function<void(const QString &)> m_onElapsed;
    std::optional<QString> m_key;
    quint64 m_generation = 0;
};
