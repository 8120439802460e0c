#pragma once

#include "diagnostics/CrashEvent.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <functional>

class HttpsUploading;

// Our crash-report client: while started it keeps a fatal-signal handler installed over a spool
// in its folder, turns a crash recorded there by an earlier run into a report, builds handled
// issues into reports, passes every report through the before-send hook and keeps it in an
// outbox until the endpoint took it. It has no breadcrumbs, personal data, tracing or
// sessions. Stopping uninstalls the handler and deletes the spool and the outbox, so nothing
// is sent while switched off. Main thread only; the endpoint key is never logged.
class CrashReportService final : public QObject
{
    Q_OBJECT

public:
    using BeforeSend = std::function<CrashEvent(CrashEvent)>;

    // `folder` holds the spool and the outbox; `uploader` belongs to this service alone.
    CrashReportService(QString folder, HttpsUploading &uploader, QObject *parent = nullptr);
    ~CrashReportService() override;

    // `dsn` is the https address reports are posted to.
    void start(const QString &dsn, const QString &environment, BeforeSend beforeSend);
    void stop();
    void capture(const QString &message, const QMap<QString, QString> &tags);

    bool isRunning() const { return m_running; }
    // Reports waiting for the endpoint (including those being sent).
    qsizetype queuedCount() const;
    QString spoolPath() const;

private:
    QString outboxPath() const;
    CrashEvent newEvent(const QString &level) const;
    void enqueue(const CrashEvent &event);
    void sendQueued();

    QString m_folder;
    HttpsUploading &m_uploader;
    QString m_dsn;
    QString m_environment;
    BeforeSend m_beforeSend;
    bool m_running = false;
    // A failed send waits for the next start rather than retrying at once.
    bool m_sendingPaused = false;
    quint64 m_generation = 0;
    QSet<QString> m_inFlight;
};
