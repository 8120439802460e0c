/*
 * Reads where the outside diagnostics services are reached, from the process environment and then
 * the build's info dictionary, using one lookup rule that value applies to every key. load fills a
 * configuration from three keys, and bundled feeds it the live environment and dictionary.
 * DiagnosticsRecipients calls the same load and reduces each configured address to its host alone,
 * keeping only https addresses, so a caller can name the receiver without exposing the key or the
 * path.
 */
#include "diagnostics/RemoteObservabilityConfiguration.h"

#include "platform/BuildInfo.h"

#include <QUrl>

namespace {

// Surrounding whitespace is dropped, and a text that is empty after trimming, such as "   ",
// becomes none, so a blank setting reads as absent.
std::optional<QString> nonBlank(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

std::optional<QString> httpsHost(const std::optional<QString> &address)
{
    if (!address)
        return std::nullopt;
    // StrictMode rejects addresses the tolerant parser would repair, so a malformed setting names
    // no recipient rather than a guessed one.
    const QUrl url(*address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return std::nullopt;
    return url.host();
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
    // Only a non-blank name replaces the member's default; a blank or missing one keeps it.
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
    // contains rather than a non-empty test: a variable set to "" still wins, trims to nothing and
    // returns none without reaching the dictionary.
    if (environment.contains(environmentKey))
        return nonBlank(environment.value(environmentKey));
    if (!infoDictionary)
        return std::nullopt;
    const QJsonValue entry = infoDictionary->value(infoKey);
    // A number, bool or other non-string entry counts as absent.
    if (!entry.isString())
        return std::nullopt;
    return nonBlank(entry.toString());
}

DiagnosticsRecipients DiagnosticsRecipients::load(const QProcessEnvironment &environment,
                                                  const std::optional<QJsonObject> &infoDictionary)
{
    const RemoteObservabilityConfiguration configuration =
        RemoteObservabilityConfiguration::load(environment, infoDictionary);
    DiagnosticsRecipients recipients;
    recipients.crashReports = httpsHost(configuration.crashReportDSN);
    // Analytics gets a recipient only when an application id is configured; an endpoint without an
    // id leaves it none. The endpoint is read with the same rule but is not kept in the
    // configuration.
    if (configuration.analyticsAppID)
        recipients.analytics = httpsHost(RemoteObservabilityConfiguration::value(
            QStringLiteral("TESSARO_ANALYTICS_ENDPOINT"),
            QStringLiteral("TessaroAnalyticsEndpoint"), environment, infoDictionary));
    return recipients;
}

DiagnosticsRecipients DiagnosticsRecipients::bundled()
{
    return load(QProcessEnvironment::systemEnvironment(), BuildInfo::infoDictionary());
}
