#include "diagnostics/RemoteObservabilityClients.h"

#include "diagnostics/AnalyticsClient.h"
#include "diagnostics/AnalyticsService.h"
#include "diagnostics/CrashReportClient.h"
#include "diagnostics/CrashReportService.h"
#include "diagnostics/ObservabilityCenter.h"
#include "diagnostics/RemoteAnalyticsSender.h"
#include "diagnostics/RemoteCrashReporter.h"
#include "diagnostics/RemoteObservabilityBootstrap.h"
#include "diagnostics/RemoteObservabilityConfiguration.h"
#include "platform/BuildInfo.h"
#include "platform/HttpsUploader.h"
#include "platform/SettingsStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTimer>

namespace RemoteObservabilityClients {

namespace {

// The sharing settings as the settings file holds them now: a fresh handle, so a change made
// by another Brinvale or in the file itself counts before anything is kept or sent.
ObservabilityConsent storedConsent()
{
    const auto settings = SettingsStore::open();
    return {settings->value(QStringLiteral("shareCrashReports"), true).toBool(),
            settings->value(QStringLiteral("shareAnonymousAnalytics"), true).toBool()};
}

// The same switch-off as from the settings window, for every client at once.
void refreshConsentLater(QObject *context)
{
    QTimer::singleShot(0, context, [] { ObservabilityCenter::shared().refreshConsent(); });
}

} // namespace

QString diagnosticsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/org.brinvale.Brinvale/Diagnostics");
}

void install(RemoteObservabilityBootstrap &bootstrap, const QProcessEnvironment &environment)
{
    const QUrl analyticsEndpoint(
        RemoteObservabilityConfiguration::value(QStringLiteral("TESSARO_ANALYTICS_ENDPOINT"),
                                                QStringLiteral("TessaroAnalyticsEndpoint"),
                                                environment, BuildInfo::infoDictionary())
            .value_or(QString()));
    // The services live as long as the application object, so their network access ends with
    // it rather than after it; each uploader is its service's child, so it outlives the
    // service's own clean-up.
    bootstrap.setFactories(
        [analyticsEndpoint](const QString &appID) {
            const QString folder = diagnosticsFolder();
            QDir().mkpath(folder);
            auto *uploader = new HttpsUploader;
            auto *service =
                new AnalyticsService(folder + QStringLiteral("/analytics-queue.json"),
                                     analyticsEndpoint, *uploader, QCoreApplication::instance());
            uploader->setParent(service);
            service->setConsentCheck([] { return storedConsent().anonymousAnalyticsEnabled; });
            QObject::connect(service, &AnalyticsService::consentWithdrawn, service,
                             [service] { refreshConsentLater(service); });
            return std::make_shared<RemoteAnalyticsSender>(
                appID, std::make_shared<AnalyticsClient>(*service));
        },
        [](const QString &dsn, const QString &environmentName) {
            auto *uploader = new HttpsUploader;
            auto *service = new CrashReportService(diagnosticsFolder(), *uploader,
                                                   QCoreApplication::instance());
            uploader->setParent(service);
            service->setConsentCheck([] { return storedConsent().crashReportsEnabled; });
            QObject::connect(service, &CrashReportService::consentWithdrawn, service,
                             [service] { refreshConsentLater(service); });
            return std::make_shared<RemoteCrashReporter>(
                dsn, environmentName, std::make_shared<CrashReportClient>(*service));
        });
}

} // namespace RemoteObservabilityClients
