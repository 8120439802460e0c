#pragma once

#include "diagnostics/CrashReportClientControlling.h"
#include "diagnostics/ObservabilityReporting.h"

#include <memory>

// Switches the crash-report client with the user's consent and hands it handled issues while
// switched on. Starts switched off. Main thread only.
class RemoteCrashReporter final : public CrashReporting
{
public:
    RemoteCrashReporter(QString dsn, QString environment,
                        std::shared_ptr<CrashReportClientControlling> client);

    // Starts the client when switching on, stops it when switching off; the same value again
    // does nothing.
    void setEnabled(bool enabled) override;
    void capture(const QString &message, const QMap<QString, QString> &tags) override;

    bool isEnabled() const { return m_isEnabled; }

private:
    QString m_dsn;
    QString m_environment;
    std::shared_ptr<CrashReportClientControlling> m_client;
    bool m_isEnabled = false;
};
