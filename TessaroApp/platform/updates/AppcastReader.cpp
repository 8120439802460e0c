/*
 * Parses an RSS update feed with a streaming XML reader, looking only at rss, then channel, then
 * item, and skipping every other element along with its children. read runs the outer loops and
 * passes each item's start tag to readItem, which fills an AppcastItem from plain child elements,
 * from elements in the appcast namespace and from the enclosure's attributes. newestOffered then
 * filters those items by channel and compares versions with UpdateVersionComparator.
 */
#include "platform/updates/AppcastReader.h"

#include "platform/updates/UpdateVersionComparator.h"

#include <QXmlStreamReader>

namespace {

// Elements and attributes are matched by this namespace URI, not by their prefix, so any prefix
// the feed binds to it works.
const QString appcastNamespace =
    QStringLiteral("http://www.andymatuschak.org/xml-namespaces/sparkle");

bool isAppcast(const QXmlStreamReader &xml, QStringView name)
{
    return xml.namespaceUri() == appcastNamespace && xml.name() == name;
}

bool isPlain(const QXmlStreamReader &xml, QStringView name)
{
    // Plain means no namespace at all, so a "title" in some other namespace is skipped.
    return xml.namespaceUri().isEmpty() && xml.name() == name;
}

QString appcastAttribute(const QXmlStreamAttributes &attributes, const QString &name)
{
    return attributes.value(appcastNamespace, name).toString().trimmed();
}

// Reads the item whose start tag is current, up to and including its end tag.
AppcastItem readItem(QXmlStreamReader &xml)
{
    AppcastItem item;
    QString shortVersion;
    QString channel;
    while (xml.readNextStartElement()) {
        if (isPlain(xml, u"title")) {
            // IncludeChildElements takes the text of markup nested in a title instead of treating
            // it as an error.
            item.title = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        } else if (isAppcast(xml, u"version")) {
            item.version = xml.readElementText().trimmed();
        } else if (isAppcast(xml, u"shortVersionString")) {
            shortVersion = xml.readElementText().trimmed();
        } else if (isAppcast(xml, u"channel")) {
            channel = xml.readElementText().trimmed();
        } else if (isAppcast(xml, u"releaseNotesLink")) {
            // StrictMode leaves a malformed address invalid rather than repairing it.
            item.releaseNotesLink = QUrl(xml.readElementText().trimmed(), QUrl::StrictMode);
        } else if (isPlain(xml, u"enclosure")) {
            const QXmlStreamAttributes attributes = xml.attributes();
            item.downloadURL = QUrl(attributes.value(QStringLiteral("url")).toString().trimmed(),
                                    QUrl::StrictMode);
            item.signature = appcastAttribute(attributes, QStringLiteral("edSignature"));
            // Older feeds put the versions on the enclosure.
            if (item.version.isEmpty())
                item.version = appcastAttribute(attributes, QStringLiteral("version"));
            if (shortVersion.isEmpty())
                shortVersion = appcastAttribute(attributes, QStringLiteral("shortVersionString"));
            xml.skipCurrentElement();
        } else {
            xml.skipCurrentElement();
        }
    }
    // Empty defaults: no short version shows the version itself, and no channel counts as
    // "stable".
    item.displayVersion = shortVersion.isEmpty() ? item.version : shortVersion;
    item.channel = channel.isEmpty() ? QStringLiteral("stable") : channel;
    return item;
}

} // namespace

namespace AppcastReader {

std::optional<QList<AppcastItem>> read(const QByteArray &feed)
{
    QXmlStreamReader xml(feed);
    // The first element must be an rss element with no namespace, or the text is not taken as a
    // feed.
    if (!xml.readNextStartElement() || !isPlain(xml, u"rss"))
        return std::nullopt;
    QList<AppcastItem> items;
    while (xml.readNextStartElement()) {
        if (!isPlain(xml, u"channel")) {
            xml.skipCurrentElement();
            continue;
        }
        while (xml.readNextStartElement()) {
            if (!isPlain(xml, u"item")) {
                xml.skipCurrentElement();
                continue;
            }
            AppcastItem item = readItem(xml);
            // An item without a version can never be compared, so it is dropped.
            if (!item.version.isEmpty())
                items.append(std::move(item));
        }
    }
    // Reading on to the end catches anything malformed after the feed's last item.
    while (!xml.atEnd())
        xml.readNext();
    // A syntax error anywhere discards all items read so far.
    if (xml.hasError())
        return std::nullopt;
    return items;
}

std::optional<AppcastItem> newestOffered(const QList<AppcastItem> &items,
                                         const QString &currentVersion,
                                         const QSet<QString> &allowedChannels)
{
    std::optional<AppcastItem> newest;
    for (const AppcastItem &item : items) {
        // The stable channel is always allowed, whatever the delegate returns.
        if (item.channel != u"stable" && !allowedChannels.contains(item.channel))
            continue;
        if (UpdateVersionComparator::compare(item.version, currentVersion) <= 0)
            continue;
        // Strictly greater keeps the first of several equal versions in feed order.
        if (!newest || UpdateVersionComparator::compare(item.version, newest->version) > 0)
            newest = item;
    }
    return newest;
}

} // namespace AppcastReader
