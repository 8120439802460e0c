/*
 * Forwards every call unchanged to the AnalyticsService given at construction, so the privacy
 * overrides become that service's default parameters.
 */
#include "diagnostics/AnalyticsClient.h"

#include "diagnostics/AnalyticsService.h"

void AnalyticsClient::start(const QString &appID, const QMap<QString, QString> &privacyOverrides)
{
    m_service.start(appID, privacyOverrides);
}

void AnalyticsClient::stop()
{
    m_service.stop();
}

void AnalyticsClient::signal(const QString &name, const QMap<QString, QString> &parameters)
{
    m_service.signal(name, parameters);
}
