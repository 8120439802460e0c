#include "diagnostics/CrashReportService.h"

#include "diagnostics/CrashEventSanitizer.h"
#include "diagnostics/CrashReportPrivacy.h"
#include "diagnostics/CrashSpool.h"
#include "platform/CrashSignalHandler.h"
#include "platform/HttpsUploading.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>
#include <QSysInfo>
#include <QUrl>
#include <QUuid>

namespace {

const QString waiting = QStringLiteral(".json");
const QString inFlight = QStringLiteral(".sending");

// Every report of the outbox, waiting or in flight, oldest first.
QStringList reports(const QDir &outbox)
{
    return outbox.entryList({QLatin1Char('*') + waiting, QLatin1Char('*') + inFlight}, QDir::Files,
                            QDir::Name);
}

} // namespace

CrashReportService::CrashReportService(QString folder, HttpsUploading &uploader, QObject *parent)
    : QObject(parent), m_folder(std::move(folder)), m_uploader(uploader)
{}

CrashReportService::~CrashReportService()
{
    m_uploader.cancelAll();
    if (m_running)
        CrashSignalHandler::uninstall();
}

QString CrashReportService::spoolPath() const
{
    return m_folder + QStringLiteral("/crash-spool");
}

QString CrashReportService::outboxPath() const
{
    return m_folder + QStringLiteral("/crash-outbox");
}

qsizetype CrashReportService::queuedCount() const
{
    return reports(QDir(outboxPath())).size();
}

bool CrashReportService::stillAllowed()
{
    if (!m_consentCheck || m_consentCheck())
        return true;
    stop();
    Q_EMIT consentWithdrawn();
    return false;
}

void CrashReportService::start(const QString &dsn, const QString &environment,
                               BeforeSend beforeSend)
{
    m_dsn = dsn;
    m_environment = environment;
    // Never the raw event: without a hook of its own a report is still scrubbed.
    m_beforeSend = beforeSend ? std::move(beforeSend) : [](CrashEvent event) {
        return CrashEventSanitizer::sanitize(std::move(event));
    };
    m_running = true;
    m_sendingPaused = false;
    ++m_generation;
    if (!stillAllowed())
        return;
    QDir().mkpath(outboxPath());

    // Reports whose request left in a run that ended before the answer came may have arrived:
    // they are never sent again, so a run that keeps crashing cannot send one report twice.
    const QDir outbox(outboxPath());
    for (const QString &name : outbox.entryList({QLatin1Char('*') + inFlight}, QDir::Files))
        QFile::remove(outbox.filePath(name));

    // A crash of an earlier run becomes a report once, then its spool is gone.
    QFile spool(spoolPath());
    if (spool.open(QIODevice::ReadOnly)) {
        const std::optional<CrashEvent> crash = CrashSpool::crashEvent(spool.readAll());
        spool.close();
        if (crash) {
            CrashEvent event = newEvent(QStringLiteral("fatal"));
            event.exceptions = crash->exceptions;
            event.debugImages = crash->debugImages;
            enqueue(event);
        }
    }
    CrashSignalHandler::install(spoolPath());
    sendQueued();
}

void CrashReportService::stop()
{
    m_running = false;
    ++m_generation;
    m_uploader.cancelAll();
    CrashSignalHandler::uninstall();
    QFile::remove(spoolPath());
    QDir(outboxPath()).removeRecursively();
}

void CrashReportService::capture(const QString &message, const QMap<QString, QString> &tags)
{
    if (!m_running || !stillAllowed())
        return;
    CrashEvent event = newEvent(QStringLiteral("error"));
    event.message = message;
    event.tags = tags;
    enqueue(event);
    sendQueued();
}

CrashEvent CrashReportService::newEvent(const QString &level) const
{
    const QString version = QCoreApplication::applicationVersion();
    CrashEvent event;
    event.eventID = QUuid::createUuid().toString(QUuid::Id128);
    event.timestamp = QDateTime::currentSecsSinceEpoch();
    event.level = level;
    event.environment = m_environment;
    event.release = version;
    event.contexts = QMap<QString, QVariantMap>{
        {QStringLiteral("app"),
         {{QStringLiteral("app_identifier"), QStringLiteral("org.brinvale.Brinvale")},
          {QStringLiteral("app_name"), QStringLiteral("Brinvale")},
          {QStringLiteral("app_version"), version},
          {QStringLiteral("app_build"), version}}},
        {QStringLiteral("os"),
         {{QStringLiteral("name"), QStringLiteral("Linux")},
          {QStringLiteral("version"), CrashReportPrivacy::systemMajorVersion()}}},
        {QStringLiteral("device"), {{QStringLiteral("arch"), QSysInfo::currentCpuArchitecture()}}}};
    return event;
}

void CrashReportService::enqueue(const CrashEvent &event)
{
    const CrashEvent sent = m_beforeSend(event);
    // Named by age, so the outbox lists oldest first.
    const QString name = QStringLiteral("%1-%2-%3")
                             .arg(QDateTime::currentMSecsSinceEpoch(), 14, 10, QLatin1Char('0'))
                             .arg(m_sequence++, 8, 10, QLatin1Char('0'))
                             .arg(sent.eventID);
    QSaveFile file(outboxPath() + QLatin1Char('/') + name + waiting);
    // A report is small and written once; losing it to a power cut costs nothing.
    file.setDirectWriteFallback(false);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QJsonDocument(sent.toJson()).toJson(QJsonDocument::Compact));
        file.commit();
    }
    dropOldest();
}

void CrashReportService::dropOldest()
{
    const QDir outbox(outboxPath());
    const QStringList all = reports(outbox);
    qsizetype excess = all.size() - outboxLimit;
    for (const QString &name : all) {
        if (excess <= 0)
            break;
        // One being sent is left to its answer.
        if (name.endsWith(waiting) && QFile::remove(outbox.filePath(name)))
            --excess;
    }
}

void CrashReportService::sendQueued()
{
    if (!m_running || m_sendingPaused || !stillAllowed())
        return;
    const QDir outbox(outboxPath());
    for (const QString &name :
         outbox.entryList({QLatin1Char('*') + waiting}, QDir::Files, QDir::Name)) {
        // Marked before the request leaves: from here on this run alone may send it, once.
        const QString stem = name.chopped(waiting.size());
        const QString sending = outbox.filePath(stem + inFlight);
        if (!QFile::rename(outbox.filePath(name), sending))
            continue;
        QFile file(sending);
        if (!file.open(QIODevice::ReadOnly)) {
            QFile::remove(sending);
            continue;
        }
        m_uploader.post(QUrl(m_dsn), "application/json", file.readAll(),
                        [this, stem, generation = m_generation](bool delivered) {
                            if (generation != m_generation)
                                return;
                            const QDir outbox(outboxPath());
                            if (delivered) {
                                QFile::remove(outbox.filePath(stem + inFlight));
                                return;
                            }
                            // Refused while this run still lives: the next start tries again.
                            QFile::rename(outbox.filePath(stem + inFlight),
                                          outbox.filePath(stem + waiting));
                            m_sendingPaused = true;
                        });
    }
}
