#pragma once

#include "platform/updates/FeedUpdater.h"
#include "shell/AppUpdateRuntimeConfiguration.h"

#include <QObject>

// Tells the feed updater which channels besides stable it may offer: beta builds also see beta
// releases, stable builds only stable ones.
class FeedChannelDelegate : public QObject, public FeedUpdaterDelegate
{
    Q_OBJECT
public:
    explicit FeedChannelDelegate(AppUpdateChannel channel, QObject *parent = nullptr);

    AppUpdateChannel channel() const { return m_channel; }
    QSet<QString> allowedChannels(const FeedUpdater &updater) const override;

private:
    AppUpdateChannel m_channel;
};
