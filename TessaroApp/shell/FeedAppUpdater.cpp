/*
 * Adapts a feed updater to the AppUpdating interface. The short constructor supplies the bundled
 * settings and a network transport. The full constructor builds the FeedUpdater with update
 * windows and a channel delegate, all parented to this object. Queries and checks pass straight
 * through to that updater, while availability changes are relayed to the handler.
 */
#include "shell/FeedAppUpdater.h"

#include "platform/BuildInfo.h"
#include "platform/updates/FeedUpdater.h"
#include "platform/updates/NetworkFeedTransport.h"
#include "shell/FeedChannelDelegate.h"
#include "shell/FeedUpdateWindows.h"

#include <QPointer>

FeedAppUpdater::FeedAppUpdater(AppUpdateChannel channel, QObject *parent)
    : FeedAppUpdater(channel, FeedUpdaterSettings::bundled(BuildInfo::infoDictionary()),
                     std::make_unique<NetworkFeedTransport>(), parent)
{}

FeedAppUpdater::FeedAppUpdater(AppUpdateChannel channel, FeedUpdaterSettings settings,
                               std::unique_ptr<FeedTransport> transport, QObject *parent)
    : QObject(parent), m_channel(channel), m_channelDelegate(new FeedChannelDelegate(channel, this))
{
    // The updater gets the same delegate this object keeps, and it is owned by this object.
    m_updaterController =
        new FeedUpdater(std::move(settings), std::move(transport),
                        std::make_unique<FeedUpdateWindows>(), m_channelDelegate, this);
    // Each value reaches the application later, on the main thread, and only while this
    // updater still exists.
    QPointer<FeedAppUpdater> self(this);
    auto forward = [self](bool canCheck) {
        QMetaObject::invokeMethod(
            self.data(),
            [self, canCheck] {
                if (self && self->m_availabilityHandler)
                    self->m_availabilityHandler(canCheck);
            },
            Qt::QueuedConnection);
    };
    // The relay is connected before start() runs, so a change made while starting still reaches
    // the application.
    connect(m_updaterController, &FeedUpdater::canCheckForUpdatesChanged, this, forward);
    // Because this value is queued, a handler set right after construction still receives it.
    forward(m_updaterController->canCheckForUpdates());
    m_updaterController->start();
}

FeedAppUpdater::~FeedAppUpdater() = default;

bool FeedAppUpdater::canCheckForUpdates() const
{
    return m_updaterController->canCheckForUpdates();
}

void FeedAppUpdater::setAvailabilityHandler(AvailabilityHandler handler)
{
    // A value already queued goes to whichever handler is set when it runs.
    m_availabilityHandler = std::move(handler);
}

void FeedAppUpdater::checkForUpdates()
{
    m_updaterController->checkForUpdates();
}
