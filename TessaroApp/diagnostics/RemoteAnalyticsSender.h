#pragma once

#include "diagnostics/AnalyticsClientControlling.h"
#include "diagnostics/ObservabilityReporting.h"

#include <memory>

// Switches the usage-analytics client with the user's consent and hands it events while
// switched on. Starts switched off. Main thread only.
class RemoteAnalyticsSender final : public AnonymousAnalyticsSending
{
public:
    RemoteAnalyticsSender(QString appID, std::shared_ptr<AnalyticsClientControlling> client);

    // Starts the client with freshly computed privacy overrides when switching on, stops it
    // when switching off; the same value again does nothing.
    void setEnabled(bool enabled) override;
    void send(const QString &event, const QMap<QString, QString> &parameters) override;

    bool isEnabled() const { return m_isEnabled; }

private:
    QString m_appID;
    std::shared_ptr<AnalyticsClientControlling> m_client;
    bool m_isEnabled = false;
};
