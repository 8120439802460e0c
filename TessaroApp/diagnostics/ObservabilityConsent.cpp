#include "diagnostics/ObservabilityConsent.h"

#include "platform/SettingsStore.h"

// A key absent from the settings counts as sharing on; only a stored value that converts to false
// turns sharing off.
ObservabilityConsent ObservabilityConsent::fromSettings()
{
    const std::unique_ptr<QSettings> settings = SettingsStore::open();
    const auto sharing = [&settings](const QString &key) {
        return !settings->contains(key) || settings->value(key).toBool();
    };
    return {sharing(QStringLiteral("shareCrashReports")),
            sharing(QStringLiteral("shareAnonymousAnalytics"))};
}
