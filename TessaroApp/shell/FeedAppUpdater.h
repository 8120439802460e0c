#pragma once

#include "shell/AppUpdating.h"

#include <QObject>

#include <memory>

class FeedChannelDelegate;
class FeedTransport;
class FeedUpdater;
struct FeedUpdaterSettings;

// The updater of a directly distributed build: the update framework's feed updater on the
// build's channel, started at once (which checks nothing), whose can-check flag it forwards to
// the application on the main thread.
class FeedAppUpdater final : public QObject, public AppUpdating
{
    Q_OBJECT
public:
    // The framework set up from the build's info dictionary, fetching over the network and
    // showing its own windows.
    explicit FeedAppUpdater(AppUpdateChannel channel, QObject *parent = nullptr);
    // The same over the given settings and transport; for tests.
    FeedAppUpdater(AppUpdateChannel channel, FeedUpdaterSettings settings,
                   std::unique_ptr<FeedTransport> transport, QObject *parent = nullptr);
    ~FeedAppUpdater() override;

    AppUpdateChannel channel() const override { return m_channel; }
    bool canCheckForUpdates() const override;
    void setAvailabilityHandler(AvailabilityHandler handler) override;
    void checkForUpdates() override;

    FeedChannelDelegate *channelDelegate() const { return m_channelDelegate; }
    FeedUpdater *updaterController() const { return m_updaterController; }

private:
    AppUpdateChannel m_channel;
    FeedChannelDelegate *m_channelDelegate;
    FeedUpdater *m_updaterController = nullptr;
    AvailabilityHandler m_availabilityHandler;
};
