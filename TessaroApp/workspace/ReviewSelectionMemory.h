#pragma once

#include "common/RecentSessionSelection.h"

#include <QObject>
#include <QString>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

// Remembers the review's selection in the settings store without the main thread waiting on
// the disk. Every move replaces the selection waiting to be written (the last one wins); it is
// written once the delay after the first waiting move has passed, through one long-lived
// settings handle on a thread of its own, and at once when the application quits or flush()
// is called. A crash loses at most the delay's worth of moves; decisions never pass through
// here. Reads see a selection that is still waiting. Main thread only.
class ReviewSelectionMemory final : public QObject
{
public:
    explicit ReviewSelectionMemory(std::chrono::milliseconds delay, QObject *parent = nullptr);
    ~ReviewSelectionMemory() override;

    // The one the process's stores share, so that a window opened later finds what an earlier
    // one remembered.
    static std::shared_ptr<ReviewSelectionMemory> shared();

    void remember(const QString &analysisURL, const std::optional<QString> &selectedGroupID,
                  const std::optional<QString> &selectedPhotoID);
    // As AppSettings::restoreSessionSelection, including a selection not written yet.
    std::optional<RecentSessionSelection> restore(const QString &analysisURL) const;
    // Writes the waiting selection and returns once the settings file holds it.
    void flush();

private:
    struct Remembered
    {
        // SettingsStore::location() when it was remembered.
        QString location;
        RecentSessionSelection selection;
    };

    // Hands the waiting selection to the writing thread.
    void writeWaiting();

    std::optional<Remembered> m_latest;
    bool m_waiting = false;
    QTimer m_timer;
    QThread m_thread;
    // Lives on m_thread and owns the settings handle there.
    QObject *m_writer;
};
