#pragma once

#include "diagnostics/CrashEvent.h"

#include <QObject>
#include <QString>

#include <functional>

class HttpsUploading;

// Our crash-report client: while started it keeps a fatal-signal handler installed over a spool
// in its folder, turns a crash recorded there by an earlier run into a report, builds handled
// issues into reports, passes every report through the before-send hook (the scrubber when
// none is given) and keeps it in an outbox until the endpoint took it. It has no breadcrumbs,
// personal data, tracing or sessions. Stopping uninstalls the handler and deletes the spool
// and the outbox, so nothing is sent while switched off. Main thread only; the endpoint key is
// never logged.
//
// Each report is sent at most once: it is renamed to its in-flight name before its request
// leaves, and a report found under that name at the next start (its run ended before the
// answer came) is deleted, never sent again. A refusal the run lives to see puts it back for
// the next start. The outbox keeps at most `outboxLimit` reports, dropping the oldest.
class CrashReportService final : public QObject
{
    Q_OBJECT

public:
    using BeforeSend = std::function<CrashEvent(CrashEvent)>;
    using ConsentCheck = std::function<bool()>;

    static constexpr qsizetype outboxLimit = 10;

    // `folder` holds the spool and the outbox; `uploader` belongs to this service alone.
    CrashReportService(QString folder, HttpsUploading &uploader, QObject *parent = nullptr);
    ~CrashReportService() override;

    // Asked before a report is kept and before each send: the user's sharing setting may have
    // been turned off by another process or in the settings file. When it says no, the service
    // stops as if switched off and emits consentWithdrawn().
    void setConsentCheck(ConsentCheck check) { m_consentCheck = std::move(check); }

    // `dsn` is the https address reports are posted to.
    void start(const QString &dsn, const QString &environment, BeforeSend beforeSend);
    void stop();
    void capture(const QString &message, const QMap<QString, QString> &tags);

    bool isRunning() const { return m_running; }
    // Reports waiting for the endpoint (including those being sent).
    qsizetype queuedCount() const;
    QString spoolPath() const;
    QString outboxPath() const;

Q_SIGNALS:
    void consentWithdrawn();

private:
    bool stillAllowed();
    CrashEvent newEvent(const QString &level) const;
    void enqueue(const CrashEvent &event);
    void dropOldest();
    void sendQueued();

    QString m_folder;
    HttpsUploading &m_uploader;
    QString m_dsn;
    QString m_environment;
    BeforeSend m_beforeSend;
    ConsentCheck m_consentCheck;
    bool m_running = false;
    // A failed send waits for the next start rather than retrying at once.
    bool m_sendingPaused = false;
    quint64 m_generation = 0;
    // Orders reports written within the same millisecond.
    quint64 m_sequence = 0;
};
