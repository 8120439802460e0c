#pragma once

#include "analysis/AnalysisModels.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <optional>

// Lets the inspector follow the photo on screen without holding it up. A new
// photo reaches the inspector only once the photo area has drawn it (its
// thumbnail, its image or the words that it cannot be drawn) and no newer
// photo has come for a frame: while keys come faster than photos are drawn,
// the inspector reads, counts and lays out nothing for photos the user only
// passes over, and once the keys stop it shows the photo on screen a frame
// after that photo is drawn. A photo area that draws nothing for a while does
// not keep the inspector behind for longer than `longestWait`. A change to the
// photo the inspector already shows (a new rating) and the end of all photos
// go through at once.
class InspectorUpdatePacer : public QObject
{
    Q_OBJECT
public:
    // Calls `callback` once after `delay` on the main thread, unless `context` is gone.
    using Scheduler = std::function<void(std::chrono::milliseconds delay, QObject *context,
                                         std::function<void()> callback)>;
    using Apply = std::function<void(const std::optional<AnalysisPhoto> &photo)>;
    // Whether the photo area shows something of the photo now.
    using IsDrawn = std::function<bool(const std::optional<AnalysisPhoto> &photo)>;

    static constexpr std::chrono::milliseconds frame{16};
    static constexpr std::chrono::milliseconds longestWait = 30 * frame;

    explicit InspectorUpdatePacer(Apply apply, QObject *parent = nullptr);

    // Single-shot timers unless a test hands in its own.
    void setScheduler(Scheduler scheduler) { m_scheduler = std::move(scheduler); }
    // Unset: every photo counts as drawn.
    void setIsDrawn(IsDrawn isDrawn) { m_isDrawn = std::move(isDrawn); }

    // The photo on screen now.
    void setPhoto(const std::optional<AnalysisPhoto> &photo);
    // The inspector was given `photo` by other means (a panel built afresh):
    // whatever waited is dropped.
    void setApplied(const std::optional<AnalysisPhoto> &photo);
    bool isWaiting() const { return m_waiting.has_value(); }

private:
    void schedule(std::chrono::milliseconds delay);
    void check();
    void apply(const std::optional<AnalysisPhoto> &photo);

    Apply m_apply;
    Scheduler m_scheduler;
    IsDrawn m_isDrawn;
    // The photo the inspector shows, by its path; none before the first.
    std::optional<std::optional<QString>> m_applied;
    std::optional<std::optional<AnalysisPhoto>> m_waiting;
    std::chrono::milliseconds m_waited{0};
    quint64 m_generation = 0;
};
