#include "imaging/InspectorUpdatePacer.h"

#include <QTimer>

namespace {

std::optional<QString> identity(const std::optional<AnalysisPhoto> &photo)
{
    return photo ? std::optional(photo->path) : std::nullopt;
}

} // namespace

InspectorUpdatePacer::InspectorUpdatePacer(Apply apply, QObject *parent)
    : QObject(parent), m_apply(std::move(apply)),
      m_scheduler(
          [](std::chrono::milliseconds delay, QObject *context, std::function<void()> callback) {
              QTimer::singleShot(delay, Qt::PreciseTimer, context, std::move(callback));
          })
{}

void InspectorUpdatePacer::setPhoto(const std::optional<AnalysisPhoto> &photo)
{
    if (!photo || (m_applied && *m_applied == identity(photo))) {
        // No photo, the photo shown changed (a new rating), or back on the
        // photo shown: nothing to read and nothing to wait for.
        apply(photo);
        return;
    }
    const bool samePhoto = m_waiting && identity(*m_waiting) == identity(photo);
    m_waiting = photo;
    if (samePhoto)
        return;
    // A frame of quiet from now on, whatever was waited for before.
    m_waited = std::chrono::milliseconds(0);
    schedule(frame);
}

void InspectorUpdatePacer::setApplied(const std::optional<AnalysisPhoto> &photo)
{
    ++m_generation;
    m_waiting.reset();
    m_applied = identity(photo);
}

void InspectorUpdatePacer::schedule(std::chrono::milliseconds delay)
{
    const quint64 generation = ++m_generation;
    m_scheduler(delay, this, [this, generation] {
        if (generation == m_generation)
            check();
    });
}

void InspectorUpdatePacer::check()
{
    if (!m_waiting)
        return;
    m_waited += frame;
    if (!m_isDrawn || m_isDrawn(*m_waiting) || m_waited >= longestWait) {
        const std::optional<AnalysisPhoto> photo = *m_waiting;
        apply(photo);
        return;
    }
    // Looked at again each frame until the photo area has drawn the photo.
    schedule(frame);
}

void InspectorUpdatePacer::apply(const std::optional<AnalysisPhoto> &photo)
{
    ++m_generation;
    m_waiting.reset();
    m_applied = identity(photo);
    if (m_apply)
        m_apply(photo);
}
