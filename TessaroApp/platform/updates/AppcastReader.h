#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>

// One release offered by the update feed.
struct AppcastItem
{
    QString title;
    // The version compared with the running build's.
    QString version;
    // The version shown to the user: the item's short version, else `version`.
    QString displayVersion;
    // "stable" for an item that names no channel.
    QString channel;
    QUrl releaseNotesLink;
    QUrl downloadURL;
    // The Base64 Ed25519 signature of the download, as the feed gives it; empty when none.
    QString signature;

    bool operator==(const AppcastItem &) const = default;
};

// Reads an update feed: RSS 2.0 with the appcast namespace
// ("http://www.andymatuschak.org/xml-namespaces/sparkle"), one <item> per release with its
// version, optional short version, channel and release-notes link, and an <enclosure> whose
// url and edSignature attributes name and sign the download.
namespace AppcastReader {

// The feed's items, in feed order, leaving out those without a version; none when the text is
// not well-formed XML or not an RSS feed.
std::optional<QList<AppcastItem>> read(const QByteArray &feed);

// The newest item that is newer than `currentVersion` and is on the stable channel or one of
// `allowedChannels`; none when the build is up to date.
std::optional<AppcastItem> newestOffered(const QList<AppcastItem> &items,
                                         const QString &currentVersion,
                                         const QSet<QString> &allowedChannels);

} // namespace AppcastReader
