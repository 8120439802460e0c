#pragma once

#include "shell/AppUpdateRuntimeConfiguration.h"
#include "shell/AppUpdating.h"

#include <QObject>

#include <memory>
#include <optional>

// How this build updates.
enum class AppUpdateAvailability
{
    // Through the update feed.
    feedManaged,
    // By the package manager.
    systemManaged,
    // Not at all.
    unavailable,
};

// The one update state of the process, made once at start-up: how the build updates, its
// updater, and whether "Check for Updates…" is enabled. Main thread only.
class AppUpdateController final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)
public:
    // Reads the update configuration from `infoDictionary` and makes the matching updater; an
    // invalid configuration is a build without updates, and nobody hears about it.
    static std::unique_ptr<AppUpdateController>
    live(const std::optional<QJsonObject> &infoDictionary);

    AppUpdateController(std::unique_ptr<AppUpdating> updater, AppUpdateAvailability availability,
                        QObject *parent = nullptr);
    ~AppUpdateController() override;

    // True only for a feed-managed build while its updater can check.
    bool canCheckForUpdates() const { return m_canCheckForUpdates; }
    AppUpdateAvailability availability() const { return m_availability; }
    AppUpdateChannel channel() const { return m_channel; }
    AppUpdating &updater() const { return *m_updater; }

    // Asks the updater for a user-initiated check when one is allowed; otherwise nothing.
    void checkForUpdates();

Q_SIGNALS:
    void canCheckForUpdatesChanged(bool canCheckForUpdates);

private:
    void setUpdaterCanCheckForUpdates(bool canCheck);
    void refreshAvailability();

    std::unique_ptr<AppUpdating> m_updater;
    AppUpdateAvailability m_availability;
    AppUpdateChannel m_channel;
    bool m_canCheckForUpdates = false;
    bool m_updaterCanCheckForUpdates = false;
};
