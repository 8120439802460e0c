#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <atomic>
#include <mutex>
#include <optional>

// Writes the run's events as JSON lines, one write per line straight to the
// output file descriptor (no buffering, so every line is out as it is
// written). Thread-safe. A write that fails (the reader closed the pipe) is
// remembered, and the owner treats it as a request to stop. A write that a
// signal interrupts while `stop` is raised gives up the same way, rather than
// wait again on a pipe that nobody empties.
class HelperEventWriter
{
public:
    explicit HelperEventWriter(int fd = 1, const std::atomic<bool> *stop = nullptr);

    bool progress(const QString &stage, const QString &message,
                  std::optional<qint64> current = std::nullopt,
                  std::optional<qint64> total = std::nullopt);
    bool inventory(const QString &sourceRoot, const QString &statePath, const QJsonArray &photos,
                   const QJsonArray &rawPreviewSamples, qint64 current, qint64 total,
                   bool isComplete);
    bool result(const QString &analysisPath, const QString &statePath);
    bool error(const QString &message, const QString &kind, const QString &diagnosticsPath);

    bool failed() const;

private:
    bool write(const QJsonObject &event);

    int m_fd;
    const std::atomic<bool> *m_stop;
    mutable std::mutex m_mutex;
    bool m_failed = false;
};
