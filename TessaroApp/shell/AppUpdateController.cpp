/*
 * Turns the update configuration into one controller that holds an AppUpdating implementation and
 * records how the build updates. canCheckForUpdates is the feed-managed condition combined with
 * what the updater reports. The updater pushes changes through an availability handler; each push
 * stores the updater's flag and recomputes, and canCheckForUpdatesChanged is emitted only when the
 * combined value flips.
 */
#include "shell/AppUpdateController.h"

#include "shell/FeedAppUpdater.h"

#include <QJsonObject>
#include <QPointer>

std::unique_ptr<AppUpdateController>
AppUpdateController::live(const std::optional<QJsonObject> &infoDictionary)
{
    const AppUpdateRuntimeConfiguration::LoadResult loaded =
        AppUpdateRuntimeConfiguration::load(infoDictionary);
    const auto *configuration = std::get_if<AppUpdateRuntimeConfiguration>(&loaded);
    // A configuration that fails to load is treated like a build without updates, on the stable
    // channel.
    if (!configuration) {
        return std::make_unique<AppUpdateController>(
            std::make_unique<UnavailableAppUpdater>(AppUpdateChannel::stable),
            AppUpdateAvailability::unavailable);
    }
    if (const auto *feed =
            std::get_if<AppUpdateRuntimeConfiguration::FeedManaged>(&configuration->mode())) {
        return std::make_unique<AppUpdateController>(
            std::make_unique<FeedAppUpdater>(feed->channel), AppUpdateAvailability::feedManaged);
    }
    if (std::holds_alternative<AppUpdateRuntimeConfiguration::SystemManaged>(
            configuration->mode())) {
        return std::make_unique<AppUpdateController>(std::make_unique<SystemManagedAppUpdater>(),
                                                     AppUpdateAvailability::systemManaged);
    }
    // Any other mode, including the unavailable one, gets the unavailable updater.
    return std::make_unique<AppUpdateController>(
        std::make_unique<UnavailableAppUpdater>(AppUpdateChannel::stable),
        AppUpdateAvailability::unavailable);
}

AppUpdateController::AppUpdateController(std::unique_ptr<AppUpdating> updater,
                                         AppUpdateAvailability availability, QObject *parent)
    : QObject(parent), m_updater(std::move(updater)), m_availability(availability),
      m_channel(m_updater->channel()), m_updaterCanCheckForUpdates(m_updater->canCheckForUpdates())
{
    // If the updater calls the handler after the controller is destroyed, the QPointer is null and
    // the call is ignored.
    QPointer<AppUpdateController> self(this);
    const AppUpdating::AvailabilityHandler handler = [self](bool canCheck) {
        if (!self)
            return;
        self->setUpdaterCanCheckForUpdates(canCheck);
        self->refreshAvailability();
    };
    m_updater->setAvailabilityHandler(handler);
    // Seeds the combined flag at once; it starts false, so a feed-managed build whose updater can
    // check emits the change here, before any outside connection exists.
    handler(m_updater->canCheckForUpdates());
}

AppUpdateController::~AppUpdateController() = default;

void AppUpdateController::setUpdaterCanCheckForUpdates(bool canCheck)
{
    m_updaterCanCheckForUpdates = canCheck;
}

void AppUpdateController::refreshAvailability()
{
    const bool canCheck =
        m_availability == AppUpdateAvailability::feedManaged && m_updaterCanCheckForUpdates;
    // No signal when the value stays the same, so repeated pushes of one state are silent.
    if (canCheck == m_canCheckForUpdates)
        return;
    m_canCheckForUpdates = canCheck;
    Q_EMIT canCheckForUpdatesChanged(canCheck);
}

void AppUpdateController::checkForUpdates()
{
    // Same condition as the flag, so a direct call on a build that is not feed-managed does
    // nothing.
    if (m_availability == AppUpdateAvailability::feedManaged && m_canCheckForUpdates)
        m_updater->checkForUpdates();
}
