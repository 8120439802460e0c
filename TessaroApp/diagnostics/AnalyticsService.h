#pragma once

#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <optional>

class HttpsUploading;

// Our usage-analytics client: while started it merges each signal's string parameters over
// the default parameters it was started with, keeps at most 500 signals in a queue that
// survives restarts (the oldest dropped first), and posts them in batches to its https
// endpoint. A signal carries its name and those parameters only: no user, host or machine
// identifier and no numeric value. A failed send keeps the queue for a later start; stopping
// drops the queue and its file. Main thread only; the file is written on a thread of its own.
class AnalyticsService final : public QObject
{
    Q_OBJECT

public:
    static constexpr qsizetype cacheLimit = 500;
    static constexpr qsizetype batchSize = 100;

    // An endpoint that is not an https address leaves the service unable to start, so nothing
    // is ever queued for it. `uploader` belongs to this service alone.
    AnalyticsService(QString queueFilePath, QUrl endpoint, HttpsUploading &uploader,
                     QObject *parent = nullptr);
    ~AnalyticsService() override;

    // Asked before each send: the user's sharing setting may have been turned off by another
    // process or in the settings file. When it says no, the service stops as if switched off
    // (the queue and its file are deleted) and emits consentWithdrawn().
    void setConsentCheck(std::function<bool()> check) { m_consentCheck = std::move(check); }

    // How long queued signals wait before a batch leaves, so that a burst goes in one request.
    void setSendDelay(int milliseconds) { m_sendTimer.setInterval(milliseconds); }
    // How long a change to the queue waits before it is written, so that a burst is one write.
    void setPersistDelay(int milliseconds) { m_persistTimer.setInterval(milliseconds); }

    void start(const QString &appID, const QMap<QString, QString> &defaultParameters);
    void stop();
    void signal(const QString &name, const QMap<QString, QString> &parameters);

    bool isRunning() const { return m_running; }
    qsizetype queuedCount() const { return m_queue.size(); }
    // Blocks until the queue file holds every change made so far; for tests and benchmarks.
    void waitForWrites();

Q_SIGNALS:
    void consentWithdrawn();

private:
    struct Signal
    {
        quint64 sequence = 0;
        QString type;
        // Without the default parameters, which are merged in when the signal is written out.
        QMap<QString, QString> parameters;
    };
    struct Snapshot
    {
        QList<Signal> signalList;
        QMap<QString, QString> defaults;
    };

    void persist();
    // Hands the file's next state (none: delete it) to the writer thread; writes that pile up
    // collapse into one.
    void write(std::optional<Snapshot> snapshot);
    void drainWrites();
    void sendBatch();

    QString m_queueFilePath;
    QUrl m_endpoint;
    HttpsUploading &m_uploader;
    std::function<bool()> m_consentCheck;
    QString m_appID;
    QMap<QString, QString> m_defaults;
    QList<Signal> m_queue;
    quint64 m_nextSequence = 0;
    bool m_running = false;
    bool m_sending = false;
    bool m_sendingPaused = false;
    quint64 m_generation = 0;
    QTimer m_sendTimer;
    QTimer m_persistTimer;
    // One thread, so the file is written in the order of the changes.
    QThreadPool m_writer;
    QMutex m_writeMutex;
    // The latest state for the file (none: delete it), and whether a writer task is queued.
    std::optional<std::optional<Snapshot>> m_nextWrite;
    bool m_writeQueued = false;
};
