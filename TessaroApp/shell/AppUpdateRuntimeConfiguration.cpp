/*
 * Decides how a build updates from the string and Boolean entries of an info dictionary, and
 * checks the feed entries when the feed is used. load reads the distribution, the feed flag, and
 * the optional channel, feed address and public key. It returns system-managed, unavailable,
 * feed-managed with a channel, or an invalid-configuration error. The feed address goes through a
 * small RFC 3986 reference splitter built from character-class helpers, and the key through a
 * strict base64 check. Feed keys present where no feed is used make the configuration invalid.
 */
#include "shell/AppUpdateRuntimeConfiguration.h"

#include "platform/updates/FeedUpdaterKeys.h"

#include <QByteArray>
#include <QJsonValue>

namespace {

// Dictionary keys that load reads alongside the updater's own keys.
const QString distributionKey = QStringLiteral("TessaroDistributionChannel");
const QString feedFlagKey = QStringLiteral("TessaroFeedUpdatesEnabled");
const QString updateChannelKey = QStringLiteral("TessaroUpdateChannel");

bool isAlpha(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isHexDigit(QChar c)
{
    return isDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

bool isUnreserved(QChar c)
{
    return isAlpha(c) || isDigit(c) || c == u'-' || c == u'.' || c == u'_' || c == u'~';
}

bool isSubDelimiter(QChar c)
{
    // The sub-delimiter set of RFC 3986.
    return QStringView(u"!$&'()*+,;=").contains(c);
}

// True when every character of `part` is unreserved, a sub-delimiter, one of `extra`, or a
// complete percent-encoded octet.
bool consistsOf(QStringView part, QStringView extra)
{
    for (qsizetype i = 0; i < part.size(); ++i) {
        const QChar c = part[i];
        // A percent sign needs two hex digits inside the part: "a%2" fails for lack of the second
        // digit, while "a%2F" passes and the loop skips both digits.
        if (c == u'%') {
            if (i + 2 >= part.size() || !isHexDigit(part[i + 1]) || !isHexDigit(part[i + 2]))
                return false;
            i += 2;
        } else if (!isUnreserved(c) && !isSubDelimiter(c) && !extra.contains(c)) {
            return false;
        }
    }
    return true;
}

bool isScheme(QStringView text)
{
    if (text.isEmpty() || !isAlpha(text.front()))
        return false;
    for (QChar c : text) {
        if (!isAlpha(c) && !isDigit(c) && c != u'+' && c != u'-' && c != u'.')
            return false;
    }
    return true;
}

// Moves what follows the first `delimiter` in `rest` (a query or a fragment, which share one
// grammar) into `component`; false when it holds a character that grammar does not allow.
bool cutTail(QStringView &rest, QChar delimiter, std::optional<QString> &component)
{
    // Only the first delimiter splits; later ones stay in the tail, where ? is allowed.
    const qsizetype start = rest.indexOf(delimiter);
    if (start < 0)
        return true;
    const QStringView tail = rest.mid(start + 1);
    if (!consistsOf(tail, u":@/?"))
        return false;
    component = tail.toString();
    rest = rest.left(start);
    return true;
}

struct FeedAddress
{
    std::optional<QString> scheme;
    std::optional<QString> userInfo;
    std::optional<QString> host;
    std::optional<QString> port;
    QString path;
    std::optional<QString> query;
    std::optional<QString> fragment;
};

// Splits a URI reference into its components (RFC 3986, section 3 and appendix A); none when
// any component holds a character its grammar does not allow.
std::optional<FeedAddress> parseUriReference(const QString &text)
{
    FeedAddress address;
    QStringView rest(text);

    // The fragment is cut first, so a ? inside the fragment is not taken as the start of the
    // query.
    if (!cutTail(rest, u'#', address.fragment) || !cutTail(rest, u'?', address.query))
        return std::nullopt;
    const qsizetype colon = rest.indexOf(u':');
    const qsizetype slash = rest.indexOf(u'/');
    // A colon ends a scheme only when it comes before any slash: in a/b:c the slash comes first,
    // and the whole text stays a path.
    if (colon >= 0 && (slash < 0 || colon < slash)) {
        const QStringView scheme = rest.left(colon);
        if (!isScheme(scheme))
            return std::nullopt;
        address.scheme = scheme.toString();
        rest = rest.mid(colon + 1);
    }
    // Only a reference with // has an authority, and the authority ends at the next slash, which
    // starts the path.
    if (rest.startsWith(u"//")) {
        rest = rest.mid(2);
        const qsizetype authorityEnd = rest.indexOf(u'/');
        QStringView authority = authorityEnd >= 0 ? rest.left(authorityEnd) : rest;
        rest = authorityEnd >= 0 ? rest.mid(authorityEnd) : QStringView();
        // Splits at the first @; a second @ stays in the host part, where the checks below reject
        // it.
        const qsizetype at = authority.indexOf(u'@');
        if (at >= 0) {
            const QStringView userInfo = authority.left(at);
            if (!consistsOf(userInfo, u":"))
                return std::nullopt;
            address.userInfo = userInfo.toString();
            authority = authority.mid(at + 1);
        }
        QStringView host = authority;
        // A bracketed host may hold only hex digits, colons and dots, and only a port may follow
        // it: [::1]:8443 gives host [::1] and port 8443.
        if (authority.startsWith(u'[')) {
            const qsizetype close = authority.indexOf(u']');
            if (close < 0)
                return std::nullopt;
            for (QChar c : authority.mid(1, close - 1)) {
                if (!isHexDigit(c) && c != u':' && c != u'.')
                    return std::nullopt;
            }
            host = authority.left(close + 1);
            authority = authority.mid(close + 1);
            if (!authority.isEmpty() && !authority.startsWith(u':'))
                return std::nullopt;
        } else {
            // Splits at the first colon, so an unbracketed host never keeps a colon.
            const qsizetype portStart = authority.indexOf(u':');
            host = portStart >= 0 ? authority.left(portStart) : authority;
            authority = portStart >= 0 ? authority.mid(portStart) : QStringView();
            if (!consistsOf(host, u""))
                return std::nullopt;
        }
        if (!authority.isEmpty()) {
            const QStringView port = authority.mid(1);
            for (QChar c : port) {
                if (!isDigit(c))
                    return std::nullopt;
            }
            // An empty port is no port: RFC 3986 treats "host:" like "host".
            if (!port.isEmpty())
                address.port = port.toString();
        }
        address.host = host.toString();
    }
    // What is left is the path, which may also contain colons and @.
    if (!consistsOf(rest, u":@/"))
        return std::nullopt;
    address.path = rest.toString();
    return address;
}

// Base64 in the standard alphabet with its padding, nothing else: a line break or a space
// inside the text makes it fail.
std::optional<QByteArray> strictBase64(const QString &text)
{
    // Padded base64 is always a multiple of 4 long; a 32-byte key is 44 characters ending in a
    // single =.
    if (text.size() % 4 != 0)
        return std::nullopt;
    // Only trailing = signs are exempt from the alphabet check; an = anywhere else fails it.
    const qsizetype padding = text.endsWith(QStringLiteral("==")) ? 2 : text.endsWith(u'=') ? 1 : 0;
    for (qsizetype i = 0; i < text.size() - padding; ++i) {
        const QChar c = text[i];
        if (!isAlpha(c) && !isDigit(c) && c != u'+' && c != u'/')
            return std::nullopt;
    }
    const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(
        text.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return decoded.decoded;
}

// Present, a Boolean, and false.
bool isFalseFlag(const QJsonObject &dictionary, const QString &key)
{
    // A missing key, or a non-Boolean such as the string "false", does not count.
    const QJsonValue flag = dictionary.value(key);
    return flag.isBool() && !flag.toBool();
}

} // namespace

QString rawValue(AppUpdateChannel channel)
{
    // Any value other than beta maps to stable.
    return channel == AppUpdateChannel::beta ? QStringLiteral("beta") : QStringLiteral("stable");
}

std::optional<AppUpdateChannel> appUpdateChannelFromRawValue(const QString &raw)
{
    // Exact, case-sensitive match, so "Beta" is not a channel.
    if (raw == u"stable")
        return AppUpdateChannel::stable;
    if (raw == u"beta")
        return AppUpdateChannel::beta;
    return std::nullopt;
}

std::optional<QString>
AppUpdateRuntimeConfiguration::value(const QString &key,
                                     const std::optional<QJsonObject> &infoDictionary)
{
    // An absent or empty dictionary has no values.
    if (!infoDictionary || infoDictionary->isEmpty())
        return std::nullopt;
    const QJsonValue entry = infoDictionary->value(key);
    if (!entry.isString())
        return std::nullopt;
    // Surrounding whitespace is dropped, and blank or non-string entries count as absent, so "  "
    // is treated like a missing key.
    const QString trimmed = entry.toString().trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

AppUpdateRuntimeConfiguration::LoadResult
AppUpdateRuntimeConfiguration::load(const std::optional<QJsonObject> &infoDictionary)
{
    // A missing distribution means a local build.
    const QString distribution =
        value(distributionKey, infoDictionary).value_or(QStringLiteral("local-adhoc"));
    const bool feedUpdatesEnabled =
        infoDictionary && infoDictionary->value(feedFlagKey).toBool(false);
    const std::optional<QString> channelText = value(updateChannelKey, infoDictionary);
    const std::optional<QString> feedAddress = value(FeedUpdaterKeys::feedURL(), infoDictionary);
    const std::optional<QString> publicKey = value(FeedUpdaterKeys::publicKey(), infoDictionary);
    // Any of the feed's string entries; these are allowed only when the feed is used.
    const bool leftoverUpdateKeys = channelText || feedAddress || publicKey;
    constexpr auto invalid = AppUpdateRuntimeConfigurationError::invalidConfiguration;

    const bool withoutUpdates =
        distribution == u"local-adhoc" || distribution == u"developer-id-direct";
    // The store distribution without the feed flag is system-managed; with the flag it falls
    // through and ends invalid below.
    if (distribution == u"mac-app-store" && !feedUpdatesEnabled) {
        if (leftoverUpdateKeys)
            return invalid;
        return AppUpdateRuntimeConfiguration(SystemManaged{});
    }
    // A local or direct build without the flag has no updates: no distribution and no flag gives
    // unavailable, while a local build with the flag falls through and is invalid.
    if (withoutUpdates && !feedUpdatesEnabled) {
        if (leftoverUpdateKeys)
            return invalid;
        return AppUpdateRuntimeConfiguration(Unavailable{});
    }
    // From here on the feed flag is set, and only the direct distribution may use the feed.
    if (distribution != u"developer-id-direct")
        return invalid;

    const std::optional<AppUpdateChannel> channel =
        channelText ? appUpdateChannelFromRawValue(*channelText) : std::nullopt;
    // The channel is required and must read stable or beta after trimming.
    if (!channel)
        return invalid;
    if (!validFeedURL(feedAddress))
        return invalid;
    const std::optional<QByteArray> key = publicKey ? strictBase64(*publicKey) : std::nullopt;
    // The public key must decode to exactly 32 bytes.
    if (!key || key->size() != 32)
        return invalid;
    // Each of the three updater option flags must be present and explicitly false; infoDictionary
    // is present here because the feed flag was read from it.
    for (const QString &flag :
         {FeedUpdaterKeys::automaticChecks(), FeedUpdaterKeys::automaticInstall(),
          FeedUpdaterKeys::systemProfiling()}) {
        if (!isFalseFlag(*infoDictionary, flag))
            return invalid;
    }
    return AppUpdateRuntimeConfiguration(FeedManaged{*channel});
}

bool AppUpdateRuntimeConfiguration::validFeedURL(const std::optional<QString> &text)
{
    if (!text)
        return false;
    const std::optional<FeedAddress> address = parseUriReference(*text);
    if (!address)
        return false;
    // Requires https in any letter case, a non-empty host, and no port, user info, query or
    // fragment; the path is percent-decoded before the suffix test, so /feed%2Exml counts as
    // ending in .xml.
    return address->scheme && address->scheme->toLower() == u"https" && address->host &&
           !address->host->isEmpty() && !address->port && !address->userInfo && !address->query &&
           !address->fragment &&
           QString::fromUtf8(QByteArray::fromPercentEncoding(address->path.toUtf8()))
               .endsWith(QStringLiteral(".xml"));
}
