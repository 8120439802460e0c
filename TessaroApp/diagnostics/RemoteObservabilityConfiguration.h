#pragma once

#include <QJsonObject>
#include <QProcessEnvironment>
#include <QString>

#include <optional>

// Where the outside diagnostics services are reached: the crash-report endpoint key, the
// usage-analytics application id and the environment name sent with crash reports. Each value
// comes from an environment variable, else from the build's info dictionary. Nothing is built
// in by default, so a build that names neither service sends nothing anywhere.
struct RemoteObservabilityConfiguration
{
    std::optional<QString> crashReportDSN;
    std::optional<QString> analyticsAppID;
    QString environment = QStringLiteral("private-alpha");

    // The process environment and the build's info dictionary; read afresh on every call.
    static RemoteObservabilityConfiguration bundled();

    // TESSARO_CRASH_REPORT_DSN / "TessaroCrashReportDSN", TESSARO_ANALYTICS_APP_ID /
    // "TessaroAnalyticsAppID", TESSARO_OBSERVABILITY_ENVIRONMENT /
    // "TessaroObservabilityEnvironment"; the environment name falls back to "private-alpha".
    static RemoteObservabilityConfiguration load(const QProcessEnvironment &environment,
                                                 const std::optional<QJsonObject> &infoDictionary);

    // The variable wins whenever it is set: trimmed, it is the value, and a blank one switches
    // the value off without consulting the dictionary. Otherwise the dictionary's entry counts
    // only when it is a string that is not blank once trimmed.
    static std::optional<QString> value(const QString &environmentKey, const QString &infoKey,
                                        const QProcessEnvironment &environment,
                                        const std::optional<QJsonObject> &infoDictionary);

    bool operator==(const RemoteObservabilityConfiguration &) const = default;
};

// Who receives diagnostics from this build: the host of each service that is configured with
// an https address (no key, path or query), or none when that kind goes nowhere.
struct DiagnosticsRecipients
{
    std::optional<QString> crashReports;
    std::optional<QString> analytics;

    // TESSARO_CRASH_REPORT_DSN for crash reports; TESSARO_ANALYTICS_APP_ID together with
    // TESSARO_ANALYTICS_ENDPOINT / "TessaroAnalyticsEndpoint" for analytics.
    static DiagnosticsRecipients load(const QProcessEnvironment &environment,
                                      const std::optional<QJsonObject> &infoDictionary);
    static DiagnosticsRecipients bundled();
};
