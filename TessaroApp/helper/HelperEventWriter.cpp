/*
 * Serialises each event as one compact JSON object plus a newline and writes it to a raw
 * descriptor under a mutex, so lines from different threads never interleave. progress, inventory,
 * result and error only build the object, leaving optional fields out when absent or empty, and
 * all of them go through write. A line that cannot be written whole sets a sticky failed flag:
 * every later call returns false at once, and failed() lets the owner poll it. The optional stop
 * flag decides whether an interrupted write is retried.
 */
#include "helper/HelperEventWriter.h"

#include <QJsonDocument>

#include <cerrno>
#include <unistd.h>

HelperEventWriter::HelperEventWriter(int fd, const std::atomic<bool> *stop) : m_fd(fd), m_stop(stop)
{}

bool HelperEventWriter::progress(const QString &stage, const QString &message,
                                 std::optional<qint64> current, std::optional<qint64> total)
{
    QJsonObject event{{QStringLiteral("type"), QStringLiteral("progress")},
                      {QStringLiteral("stage"), stage},
                      {QStringLiteral("message"), message}};
    // current and total are added only when given, so a stage of unknown length sends neither.
    if (current)
        event.insert(QStringLiteral("current"), *current);
    if (total)
        event.insert(QStringLiteral("total"), *total);
    return write(event);
}

bool HelperEventWriter::inventory(const QString &sourceRoot, const QString &statePath,
                                  const QJsonArray &photos, const QJsonArray &rawPreviewSamples,
                                  qint64 current, qint64 total, bool isComplete)
{
    QJsonObject event{{QStringLiteral("type"), QStringLiteral("inventory")},
                      {QStringLiteral("sourceRoot"), sourceRoot},
                      {QStringLiteral("statePath"), statePath},
                      {QStringLiteral("photos"), photos},
                      {QStringLiteral("current"), current},
                      {QStringLiteral("total"), total},
                      {QStringLiteral("isComplete"), isComplete}};
    // The samples key appears only when there is at least one sample.
    if (!rawPreviewSamples.isEmpty())
        event.insert(QStringLiteral("rawPreviewSamples"), rawPreviewSamples);
    return write(event);
}

bool HelperEventWriter::result(const QString &analysisPath, const QString &statePath)
{
    return write({{QStringLiteral("type"), QStringLiteral("result")},
                  {QStringLiteral("analysisPath"), analysisPath},
                  {QStringLiteral("statePath"), statePath}});
}

bool HelperEventWriter::error(const QString &message, const QString &kind,
                              const QString &diagnosticsPath)
{
    QJsonObject event{{QStringLiteral("type"), QStringLiteral("error")},
                      {QStringLiteral("message"), message}};
    if (!kind.isEmpty())
        event.insert(QStringLiteral("kind"), kind);
    if (!diagnosticsPath.isEmpty())
        event.insert(QStringLiteral("diagnosticsPath"), diagnosticsPath);
    return write(event);
}

bool HelperEventWriter::failed() const
{
    std::lock_guard lock(m_mutex);
    return m_failed;
}

bool HelperEventWriter::write(const QJsonObject &event)
{
    // Serialising happens before the lock is taken, so threads wait on one another only for the
    // write itself.
    QByteArray line = QJsonDocument(event).toJson(QJsonDocument::Compact);
    line.append('\n');
    std::lock_guard lock(m_mutex);
    if (m_failed)
        return false;
    const auto stopRaised = [this] {
        return m_stop && m_stop->load();
    };
    qsizetype done = 0;
    // write may accept fewer bytes than asked, and done keeps the offset; for example, a 120-byte
    // line written as 64 and then 56 bytes takes two turns.
    while (done < line.size()) {
        const ssize_t wrote = ::write(m_fd, line.constData() + done, size_t(line.size() - done));
        if (wrote > 0) {
            done += wrote;
            // Cut short by a signal: a stop ends the line here.
            if (done < line.size() && stopRaised())
                break;
            continue;
        }
        // EINTR is retried only while no stop is raised; a zero return, any other error, or EINTR
        // during a stop ends the loop with the line incomplete.
        if (wrote < 0 && errno == EINTR && !stopRaised())
            continue;
        break;
    }
    if (done < line.size()) {
        m_failed = true;
        return false;
    }
    return true;
}
