#include "diagnostics/CrashReportService.h"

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
    return QDir(outboxPath()).entryList({QStringLiteral("*.json")}, QDir::Files).size();
}

void CrashReportService::start(const QString &dsn, const QString &environment,
                               BeforeSend beforeSend)
{
    m_dsn = dsn;
    m_environment = environment;
    m_beforeSend = std::move(beforeSend);
    m_running = true;
    m_sendingPaused = false;
    ++m_generation;
    QDir().mkpath(outboxPath());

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
    m_inFlight.clear();
    CrashSignalHandler::uninstall();
    QFile::remove(spoolPath());
    QDir(outboxPath()).removeRecursively();
}

void CrashReportService::capture(const QString &message, const QMap<QString, QString> &tags)
{
    if (!m_running)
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
         {{QStringLiteral("name"), QSysInfo::productType()},
          {QStringLiteral("version"), QSysInfo::productVersion()},
          {QStringLiteral("kernel_version"), QSysInfo::kernelVersion()}}},
        {QStringLiteral("device"), {{QStringLiteral("arch"), QSysInfo::currentCpuArchitecture()}}}};
    return event;
}

void CrashReportService::enqueue(const CrashEvent &event)
{
    const CrashEvent sent = m_beforeSend ? m_beforeSend(event) : event;
    QSaveFile file(outboxPath() + QLatin1Char('/') + sent.eventID + QStringLiteral(".json"));
    // A report is small and written once; losing it to a power cut costs nothing.
    file.setDirectWriteFallback(false);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QJsonDocument(sent.toJson()).toJson(QJsonDocument::Compact));
        file.commit();
    }
}

void CrashReportService::sendQueued()
{
    if (!m_running || m_sendingPaused)
        return;
    const QDir outbox(outboxPath());
    for (const QString &name : outbox.entryList({QStringLiteral("*.json")}, QDir::Files)) {
        if (m_inFlight.contains(name))
            continue;
        QFile file(outbox.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        m_inFlight.insert(name);
        m_uploader.post(QUrl(m_dsn), "application/json", file.readAll(),
                        [this, name, generation = m_generation](bool delivered) {
                            if (generation != m_generation)
                                return;
                            m_inFlight.remove(name);
                            if (delivered)
                                QFile::remove(outboxPath() + QLatin1Char('/') + name);
                            else
                                m_sendingPaused = true;
                        });
    }
}
