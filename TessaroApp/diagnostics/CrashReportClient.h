#pragma once

#include "diagnostics/CrashReportClientControlling.h"

class CrashReportService;

// Drives our crash-report client: started with the endpoint key and environment and with the
// scrubber as its before-send hook, so no report leaves unscrubbed. Holds no state of its own.
class CrashReportClient final : public CrashReportClientControlling
{
public:
    explicit CrashReportClient(CrashReportService &service) : m_service(service) {}

    void start(const QString &dsn, const QString &environment) override;
    void stop() override;
    void capture(const QString &message, const QMap<QString, QString> &tags) override;

private:
    CrashReportService &m_service;
};
