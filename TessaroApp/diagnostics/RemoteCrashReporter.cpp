/*
 * Keeps its own on/off flag; only a change starts or stops the client, passing the DSN and
 * environment fixed at construction. capture drops issues while the flag is off.
 */
#include "diagnostics/RemoteCrashReporter.h"

RemoteCrashReporter::RemoteCrashReporter(QString dsn, QString environment,
                                         std::shared_ptr<CrashReportClientControlling> client)
    : m_dsn(std::move(dsn)), m_environment(std::move(environment)), m_client(std::move(client))
{}

void RemoteCrashReporter::setEnabled(bool enabled)
{
    if (enabled == m_isEnabled)
        return;
    m_isEnabled = enabled;
    if (enabled)
        m_client->start(m_dsn, m_environment);
    else
        m_client->stop();
}

void RemoteCrashReporter::capture(const QString &message, const QMap<QString, QString> &tags)
{
    if (m_isEnabled)
        m_client->capture(message, tags);
}
