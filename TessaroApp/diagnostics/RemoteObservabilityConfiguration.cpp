#include "diagnostics/RemoteObservabilityConfiguration.h"

#include "platform/BuildInfo.h"

namespace {

std::optional<QString> nonBlank(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

} // namespace

RemoteObservabilityConfiguration RemoteObservabilityConfiguration::bundled()
{
    return load(QProcessEnvironment::systemEnvironment(), BuildInfo::infoDictionary());
}

RemoteObservabilityConfiguration
RemoteObservabilityConfiguration::load(const QProcessEnvironment &environment,
                                       const std::optional<QJsonObject> &infoDictionary)
{
    RemoteObservabilityConfiguration configuration;
    configuration.crashReportDSN =
        value(QStringLiteral("TESSARO_CRASH_REPORT_DSN"), QStringLiteral("TessaroCrashReportDSN"),
              environment, infoDictionary);
    configuration.analyticsAppID =
        value(QStringLiteral("TESSARO_ANALYTICS_APP_ID"), QStringLiteral("TessaroAnalyticsAppID"),
              environment, infoDictionary);
    if (const std::optional<QString> name =
            value(QStringLiteral("TESSARO_OBSERVABILITY_ENVIRONMENT"),
                  QStringLiteral("TessaroObservabilityEnvironment"), environment, infoDictionary))
        configuration.environment = *name;
    return configuration;
}

std::optional<QString>
RemoteObservabilityConfiguration::value(const QString &environmentKey, const QString &infoKey,
                                        const QProcessEnvironment &environment,
                                        const std::optional<QJsonObject> &infoDictionary)
{
    if (environment.contains(environmentKey))
        return nonBlank(environment.value(environmentKey));
    if (!infoDictionary)
        return std::nullopt;
    const QJsonValue entry = infoDictionary->value(infoKey);
    if (!entry.isString())
        return std::nullopt;
    return nonBlank(entry.toString());
}
