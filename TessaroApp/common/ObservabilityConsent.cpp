/*
 * Builds the consent from two settings, each on while its key is absent and otherwise its stored
 * boolean.
 */
#include "common/ObservabilityConsent.h"

#include "platform/SettingsStore.h"

ObservabilityConsent ObservabilityConsent::fromSettings()
{
    const auto sharing = [](const QString &key) {
        return !SettingsStore::contains(key) || SettingsStore::value(key).toBool();
    };
    return {sharing(QStringLiteral("shareCrashReports")),
            sharing(QStringLiteral("shareAnonymousAnalytics"))};
}
