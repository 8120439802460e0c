#include "analysis/AnalysisRunner.h"
#include "common/TessaroStyle.h"
#include "diagnostics/ControlledCrashProbe.h"
#include "diagnostics/ObservabilityCenter.h"
#include "diagnostics/ObservabilityLaunchCoordinator.h"
#include "diagnostics/RemoteObservabilityBootstrap.h"
#include "diagnostics/RemoteObservabilityClients.h"
#include "platform/BuildInfo.h"
#include "platform/DesktopColorSchemeWatcher.h"
#include "platform/MemoryAllocator.h"
#include "shell/AppUpdateCommandMenu.h"
#include "shell/AppUpdateController.h"
#include "shell/ApplicationQuit.h"
#include "shell/ApplicationSettingsMonitor.h"
#include "shell/MainWindow.h"
#include "shell/PrivacyDisclosurePresenter.h"
#include "shell/SceneEnvironment.h"
#include "shell/SettingsWindow.h"
#include "shell/StoreMainWindowWorkspace.h"

#include <QApplication>
#include <QPointer>
#include <QProcessEnvironment>

#include <QTimer>

namespace {

int runApplication(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Brinvale"));
    QApplication::setApplicationName(QStringLiteral("Brinvale"));
    QApplication::setDesktopFileName(QStringLiteral("org.brinvale.Brinvale"));
    QApplication::setApplicationVersion(QStringLiteral(BRINVALE_VERSION));
    // Fusion, with check boxes and radio buttons that read in both appearances.
    QApplication::setStyle(new TessaroStyle);
    // Linux has no dock to keep an application without windows alive.
    QApplication::setQuitOnLastWindowClosed(true);
    // The Quit command, the last window's close, the quit signals and the desktop session's
    // quit all end the application the same way, with every accepted decision on disk.
    new ApplicationQuit(app);

    // Outside diagnostics clients exist only once the privacy disclosure was accepted, in
    // this run or an earlier one, and only for the services the build or environment names.
    RemoteObservabilityClients::install(RemoteObservabilityBootstrap::shared());
    ObservabilityLaunchCoordinator &launchCoordinator = ObservabilityLaunchCoordinator::shared();
    launchCoordinator.configureIfDisclosureCompleted();

    // Every window is drawn in the locale and appearance of the settings, and follows their
    // changes; the locale changes before the windows rebuild their texts.
    ApplicationSettingsMonitor settings;
    SceneEnvironment::applyLanguage(settings.languageRawValue());
    SceneEnvironment::applyAppearance(settings.appearanceRawValue());
    QObject::connect(&settings, &ApplicationSettingsMonitor::languageChanged, &app,
                     &SceneEnvironment::applyLanguage);
    QObject::connect(&settings, &ApplicationSettingsMonitor::appearanceChanged, &app,
                     &SceneEnvironment::applyAppearance);
    QObject::connect(&settings, &ApplicationSettingsMonitor::languageChanged, &app, [] {
        if (SettingsWindow *settingsWindow = SettingsWindow::shared())
            settingsWindow->retranslate();
    });
    // A change made in the settings window reaches the open windows without waiting for the
    // settings file to be noticed.
    SettingsWindow::setSettingWrittenHandler([&settings] { settings.check(); });
    // A sharing setting turned off by another Brinvale or in the settings file stops sending
    // here too, exactly as the settings window's switch does.
    QObject::connect(&settings, &ApplicationSettingsMonitor::sharingChanged, &app,
                     [] { ObservabilityCenter::shared().refreshConsent(); });
    DesktopColorSchemeWatcher desktopColorScheme;
    QObject::connect(
        &desktopColorScheme, &DesktopColorSchemeWatcher::colorSchemeChanged, &app,
        [&settings] { SceneEnvironment::followDesktopColorScheme(settings.appearanceRawValue()); });

    // Read once per process, before any window; a feed-managed build starts its updater here,
    // which reaches no network until the user asks.
    const std::unique_ptr<AppUpdateController> updates =
        AppUpdateController::live(BuildInfo::infoDictionary());

    auto workspace = std::make_unique<StoreMainWindowWorkspace>(ProjectPaths::bundleLocation());
    StoreMainWindowWorkspace *launch = workspace.get();
    auto *window = new MainWindow(std::move(workspace), settings.languageRawValue());
    QObject::connect(&settings, &ApplicationSettingsMonitor::languageChanged, window,
                     &MainWindow::setLocalizationRevision);
    QObject::connect(&settings, &ApplicationSettingsMonitor::shortcutProfileChanged, window,
                     &MainWindow::reloadShortcutProfile);
    AppUpdateCommandMenu updateMenu(updates.get());
    updateMenu.addTo(window->menuBar());
    QObject::connect(&settings, &ApplicationSettingsMonitor::languageChanged, &updateMenu,
                     &AppUpdateCommandMenu::retranslate);
    // Every main window stays covered by the privacy disclosure until it is accepted.
    PrivacyDisclosurePresenter disclosure(settings.isDisclosureCompleted(),
                                          [&disclosure, &launchCoordinator] {
                                              launchCoordinator.completeDisclosure();
                                              disclosure.setCompleted(true);
                                          });
    QObject::connect(&settings, &ApplicationSettingsMonitor::disclosureCompletedChanged,
                     &disclosure, &PrivacyDisclosurePresenter::setCompleted);
    QObject::connect(&settings, &ApplicationSettingsMonitor::languageChanged, &disclosure,
                     &PrivacyDisclosurePresenter::retranslate);
    window->show();
    window->raise();
    window->activateWindow();
    disclosure.attach(window);
    // The launch analysis file opens once the window is on screen.
    QTimer::singleShot(0, window, [launch] { launch->loadDeferredInitialAnalysis(); });
    // Launching has finished once the event loop runs.
    QTimer::singleShot(0, &app, [&launchCoordinator] {
        launchCoordinator.applicationDidFinishLaunching();
        ControlledCrashProbe::armIfRequested(QProcessEnvironment::systemEnvironment());
    });
    const int status = app.exec();
    // No helper outlives the application, nor anything a helper started.
    AnalysisRunner::stopAllRuns();
    return status;
}

} // namespace

int main(int argc, char *argv[])
{
    MemoryAllocator::reuseFreedBlocks();
    // The application object is gone by then, and with it everything it wrote for the user;
    // a photo read still running does not hold up the process's end.
    ApplicationQuit::endProcess(runApplication(argc, argv));
}
