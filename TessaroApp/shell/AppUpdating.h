#pragma once

#include "shell/AppUpdateRuntimeConfiguration.h"

#include <functional>

// An updater as the application sees it: its channel, whether a user-initiated check may start
// now, and the check itself.
class AppUpdating
{
public:
    using AvailabilityHandler = std::function<void(bool canCheckForUpdates)>;

    virtual ~AppUpdating() = default;
    virtual AppUpdateChannel channel() const = 0;
    virtual bool canCheckForUpdates() const = 0;
    // Called on the main thread with each new value of the can-check flag; replaces an earlier
    // handler.
    virtual void setAvailabilityHandler(AvailabilityHandler handler) = 0;
    virtual void checkForUpdates() = 0;
};

// A build updated by the package manager: never checks.
class SystemManagedAppUpdater final : public AppUpdating
{
public:
    AppUpdateChannel channel() const override { return AppUpdateChannel::stable; }
    bool canCheckForUpdates() const override { return false; }
    void setAvailabilityHandler(AvailabilityHandler) override {}
    void checkForUpdates() override {}
};

// A build without updates, or with an invalid update configuration: never checks.
class UnavailableAppUpdater final : public AppUpdating
{
public:
    explicit UnavailableAppUpdater(AppUpdateChannel channel) : m_channel(channel) {}
    AppUpdateChannel channel() const override { return m_channel; }
    bool canCheckForUpdates() const override { return false; }
    void setAvailabilityHandler(AvailabilityHandler) override {}
    void checkForUpdates() override {}

private:
    AppUpdateChannel m_channel;
};
