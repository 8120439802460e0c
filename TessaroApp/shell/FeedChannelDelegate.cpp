/*
 * Answers the feed updater's question of which channels beyond stable it may offer: the beta
 * channel's raw value for a beta build, and an empty set for any other build.
 */
#include "shell/FeedChannelDelegate.h"

FeedChannelDelegate::FeedChannelDelegate(AppUpdateChannel channel, QObject *parent)
    : QObject(parent), m_channel(channel)
{}

QSet<QString> FeedChannelDelegate::allowedChannels(const FeedUpdater &) const
{
    if (m_channel == AppUpdateChannel::beta)
        return {rawValue(AppUpdateChannel::beta)};
    return {};
}
