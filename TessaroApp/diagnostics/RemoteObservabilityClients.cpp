#include "diagnostics/RemoteObservabilityClients.h"

#include "diagnostics/AnalyticsClient.h"
#include "diagnostics/AnalyticsService.h"
#include "diagnostics/CrashReportClient.h"
#include "diagnostics/CrashReportService.h"
#include "diagnostics/RemoteAnalyticsSender.h"
#include "diagnostics/RemoteCrashReporter.h"
#include "diagnostics/RemoteObservabilityBootstrap.h"
#include "diagnostics/RemoteObservabilityConfiguration.h"
#include "platform/BuildInfo.h"
#include "platform/HttpsUploader.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace RemoteObservabilityClients {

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
            return std::make_shared<RemoteAnalyticsSender>(
                appID, std::make_shared<AnalyticsClient>(*service));
        },
        [](const QString &dsn, const QString &environmentName) {
            auto *uploader = new HttpsUploader;
            auto *service = new CrashReportService(diagnosticsFolder(), *uploader,
                                                   QCoreApplication::instance());
            uploader->setParent(service);
            return std::make_shared<RemoteCrashReporter>(
                dsn, environmentName, std::make_shared<CrashReportClient>(*service));
        });
}

} // namespace RemoteObservabilityClients
