/*
 * Keeps its own on/off flag. Only a change of that flag starts or stops the client, and send drops
 * events while the flag is off. The privacy overrides are fetched anew each time it switches on.
 */
#include "diagnostics/RemoteAnalyticsSender.h"

#include "diagnostics/AnalyticsPrivacy.h"

RemoteAnalyticsSender::RemoteAnalyticsSender(QString appID,
                                             std::shared_ptr<AnalyticsClientControlling> client)
    : m_appID(std::move(appID)), m_client(std::move(client))
{}

void RemoteAnalyticsSender::setEnabled(bool enabled)
{
    if (enabled == m_isEnabled)
        return;
    m_isEnabled = enabled;
    if (enabled)
        m_client->start(m_appID, AnalyticsPrivacy::overrides());
    else
        m_client->stop();
}

void RemoteAnalyticsSender::send(const QString &event, const QMap<QString, QString> &parameters)
{
    if (m_isEnabled)
        m_client->signal(event, parameters);
}
