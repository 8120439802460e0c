/*
 * Forwards each call to the shared CrashReportService, passing CrashEventSanitizer::sanitize as
 * the before-send hook on start.
 */
#include "diagnostics/CrashReportClient.h"

#include "diagnostics/CrashEventSanitizer.h"
#include "diagnostics/CrashReportService.h"

void CrashReportClient::start(const QString &dsn, const QString &environment)
{
    m_service.start(dsn, environment, [](CrashEvent event) {
        return CrashEventSanitizer::sanitize(std::move(event));
    });
}

void CrashReportClient::stop()
{
    m_service.stop();
}

void CrashReportClient::capture(const QString &message, const QMap<QString, QString> &tags)
{
    m_service.capture(message, tags);
}
