#pragma once

#include "diagnostics/AnalyticsClientControlling.h"

class AnalyticsService;

// Drives our usage-analytics client: the privacy overrides become its default parameters, so
// they are sent in place of anything it would otherwise collect. Holds no state of its own.
class AnalyticsClient final : public AnalyticsClientControlling
{
public:
    explicit AnalyticsClient(AnalyticsService &service) : m_service(service) {}

    void start(const QString &appID, const QMap<QString, QString> &privacyOverrides) override;
    void stop() override;
    void signal(const QString &name, const QMap<QString, QString> &parameters) override;

private:
    AnalyticsService &m_service;
};
