/*
 * Queues usage signals in memory, saves the queue to a JSON file on one worker thread, and posts
 * it in batches over HTTPS. start restores the file and arms sending; signal appends, then starts
 * the one-second save timer and the ten-second send timer. sendBatch posts the oldest signals and,
 * once they are delivered, drops them and sends again. start and stop bump a generation counter,
 * so upload callbacks from an earlier run do nothing. Saves coalesce, so the worker always writes
 * the newest snapshot.
 */
#include "diagnostics/AnalyticsService.h"

#include "platform/HttpsUploading.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QtConcurrent>

namespace {

// The default parameters with the signal's own parameters over them. Merged here, off the
// path of each signal, so queueing one costs no copy of the defaults.
QJsonObject payloadJson(const QMap<QString, QString> &defaults,
                        const QMap<QString, QString> &parameters)
{
    QJsonObject object;
    // The signal's parameters go in after the defaults, so a key present in both takes the
    // signal's value.
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
        object.insert(it.key(), it.value());
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

} // namespace

AnalyticsService::AnalyticsService(QString queueFilePath, QUrl endpoint, HttpsUploading &uploader,
                                   QObject *parent)
    : QObject(parent), m_queueFilePath(std::move(queueFilePath)), m_endpoint(std::move(endpoint)),
      m_uploader(uploader)
{
    // A single thread keeps file writes and deletions in the order they were queued.
    m_writer.setMaxThreadCount(1);
    m_sendTimer.setSingleShot(true);
    m_sendTimer.setInterval(10000);
    connect(&m_sendTimer, &QTimer::timeout, this, &AnalyticsService::sendBatch);
    m_persistTimer.setSingleShot(true);
    m_persistTimer.setInterval(1000);
    connect(&m_persistTimer, &QTimer::timeout, this, &AnalyticsService::persist);
}

AnalyticsService::~AnalyticsService()
{
    m_uploader.cancelAll();
    // Signals of the last second still reach the file; that one write is all the exit waits for.
    if (m_persistTimer.isActive())
        persist();
    // drainWrites uses this object, so the destructor blocks until the worker has finished.
    m_writer.waitForDone();
}

void AnalyticsService::start(const QString &appID, const QMap<QString, QString> &defaultParameters)
{
    // An invalid or non-https endpoint leaves the service stopped, and signal then drops
    // everything.
    if (!m_endpoint.isValid() || m_endpoint.scheme() != QLatin1String("https"))
        return;
    m_appID = appID;
    m_defaults = defaultParameters;
    m_running = true;
    m_sendingPaused = false;
    // Bumping the generation makes the callbacks of uploads posted before this start return at
    // once.
    ++m_generation;

    // Waits for a deletion from an earlier stop, then takes what an earlier run left.
    m_writer.waitForDone();
    m_queue.clear();
    QFile file(m_queueFilePath);
    if (file.open(QIODevice::ReadOnly)) {
        const QJsonArray stored = QJsonDocument::fromJson(file.readAll())
                                      .object()
                                      .value(QStringLiteral("signals"))
                                      .toArray();
        for (const QJsonValue &value : stored) {
            const QJsonObject object = value.toObject();
            // Restored signals get fresh sequence numbers in file order, after every number used
            // so far.
            Signal restored{m_nextSequence++, object.value(QStringLiteral("type")).toString(), {}};
            // Stored merged: its values stay those of the run that queued it.
            const QJsonObject payload = object.value(QStringLiteral("payload")).toObject();
            for (auto it = payload.constBegin(); it != payload.constEnd(); ++it)
                restored.parameters.insert(it.key(), it.value().toString());
            // Entries without a type are dropped.
            if (!restored.type.isEmpty())
                m_queue.append(restored);
        }
        // Only the newest cacheLimit survive: with a limit of 100 and 130 stored, the first 30 go.
        if (m_queue.size() > cacheLimit)
            m_queue.remove(0, m_queue.size() - cacheLimit);
    }
    // Restored signals wait the full ten seconds before the first send.
    if (!m_queue.isEmpty())
        m_sendTimer.start();
}

void AnalyticsService::stop()
{
    m_running = false;
    ++m_generation;
    m_sendTimer.stop();
    m_uploader.cancelAll();
    // Clearing m_sending lets a later start send, even if an upload was cut off in flight.
    m_sending = false;
    m_queue.clear();
    m_persistTimer.stop();
    // An empty snapshot means deleting the file; it goes through the same worker, so it lands
    // after any earlier save.
    write(std::nullopt);
}

void AnalyticsService::signal(const QString &name, const QMap<QString, QString> &parameters)
{
    if (!m_running)
        return;
    // At the cap, the oldest signal gives way to the new one.
    if (m_queue.size() >= cacheLimit)
        m_queue.removeFirst();
    m_queue.append({m_nextSequence++, name, parameters});
    // The save timer is not restarted while it runs, so a burst of signals causes one save, one
    // second after its first signal.
    if (!m_persistTimer.isActive())
        m_persistTimer.start();
    // No send timer is started while an upload is in flight, because its callback continues the
    // sending, nor after a failed delivery, which pauses sending until the next start.
    if (!m_sending && !m_sendingPaused && !m_sendTimer.isActive())
        m_sendTimer.start();
}

// Saves any pending change at once and blocks until the worker has written it.
void AnalyticsService::waitForWrites()
{
    if (m_persistTimer.isActive()) {
        m_persistTimer.stop();
        persist();
    }
    m_writer.waitForDone();
}

void AnalyticsService::persist()
{
    // After stop, nothing is saved, so the file that stop deleted is not written again.
    if (m_running)
        write(Snapshot{m_queue, m_defaults});
}

void AnalyticsService::write(std::optional<Snapshot> snapshot)
{
    QMutexLocker lock(&m_writeMutex);
    // Replaces any snapshot the worker has not yet taken. For example, three saves while a write
    // runs lead to one more write, of the last snapshot.
    m_nextWrite.emplace(std::move(snapshot));
    if (m_writeQueued)
        return;
    m_writeQueued = true;
    (void)QtConcurrent::run(&m_writer, [this] { drainWrites(); });
}

void AnalyticsService::drainWrites()
{
    for (;;) {
        std::optional<Snapshot> snapshot;
        {
            QMutexLocker lock(&m_writeMutex);
            if (!m_nextWrite) {
                m_writeQueued = false;
                return;
            }
            snapshot = std::move(*m_nextWrite);
            m_nextWrite.reset();
        }
        // An empty snapshot deletes the file.
        if (!snapshot) {
            QFile::remove(m_queueFilePath);
            continue;
        }
        QJsonArray stored;
        for (const Signal &queued : snapshot->signalList)
            stored.append(QJsonObject{
                {QStringLiteral("type"), queued.type},
                {QStringLiteral("payload"), payloadJson(snapshot->defaults, queued.parameters)}});
        // QSaveFile writes to a temporary file and replaces the target only on commit, so start
        // never reads a half-written queue; if it cannot open, this snapshot is skipped.
        QSaveFile file(m_queueFilePath);
        if (!file.open(QIODevice::WriteOnly))
            continue;
        file.write(QJsonDocument(QJsonObject{{QStringLiteral("signals"), stored}})
                       .toJson(QJsonDocument::Compact));
        file.commit();
    }
}

void AnalyticsService::sendBatch()
{
    if (!m_running || m_sending || m_sendingPaused || m_queue.isEmpty())
        return;
    // When consent has gone, stop clears the queue and deletes the file before listeners hear of
    // it.
    if (m_consentCheck && !m_consentCheck()) {
        stop();
        Q_EMIT consentWithdrawn();
        return;
    }
    const qsizetype count = qMin(batchSize, m_queue.size());
    QJsonArray batch;
    for (qsizetype i = 0; i < count; ++i)
        batch.append(QJsonObject{
            {QStringLiteral("appID"), m_appID},
            {QStringLiteral("type"), m_queue.at(i).type},
            {QStringLiteral("payload"), payloadJson(m_defaults, m_queue.at(i).parameters)}});
    // The callback removes signals up to this sequence number, not a count, so signals appended,
    // or oldest ones dropped by the cap, during the upload are handled correctly.
    const quint64 lastSent = m_queue.at(count - 1).sequence;
    m_sending = true;
    m_uploader.post(m_endpoint, "application/json",
                    QJsonDocument(batch).toJson(QJsonDocument::Compact),
                    [this, lastSent, generation = m_generation](bool delivered) {
                        // A callback from before the latest start or stop leaves the current run
                        // alone.
                        if (generation != m_generation)
                            return;
                        m_sending = false;
                        if (!delivered) {
                            // After a failed delivery the queue is kept, and sending stays paused
                            // until start clears the flag.
                            m_sendingPaused = true;
                            return;
                        }
                        // Signals dropped by the cap meanwhile are simply gone already.
                        while (!m_queue.isEmpty() && m_queue.first().sequence <= lastSent)
                            m_queue.removeFirst();
                        // Saves the shortened queue so that delivered signals are not sent again
                        // after a restart.
                        persist();
                        // Any remaining signals go out at once instead of waiting for the timer.
                        if (!m_queue.isEmpty())
                            sendBatch();
                    });
}
