/*
 * Checks how AppUpdateRuntimeConfiguration::load reads an info dictionary into update settings,
 * and the feed address and channel checks it relies on. Most rows start from direct(), a complete
 * dictionary for a direct build on the beta channel, and change one key with with(); describe()
 * turns each result into one of four labels so a row can state its expected outcome as text. The
 * rows show that the distribution and channel values are trimmed but matched exactly, that store
 * and local builds may carry no update keys, and that a direct build with feeds on needs an https
 * feed, a 32-byte key and three automatic flags set to false.
 */
#include "shell/AppUpdateRuntimeConfiguration.h"

#include <QJsonDocument>
#include <QtTest>

namespace {

// Base64 of `bytes` copies of one byte. key(31), key(32) and key(33) each give 44 characters, with
// two, one and no "=" of padding, so only the decoded length tells them apart.
QString key(int bytes)
{
    return QString::fromLatin1(QByteArray(bytes, '\x5a').toBase64());
}

// A complete directly distributed configuration on the beta channel; each row changes one thing.
QJsonObject direct()
{
    // Each automatic flag is false here because the rows at the end reject any other value for
    // them.
    return QJsonObject{{"TessaroDistributionChannel", "developer-id-direct"},
                       {"TessaroFeedUpdatesEnabled", true},
                       {"TessaroUpdateChannel", "beta"},
                       {"SUFeedURL", "https://updates.example.com/brinvale/appcast.xml"},
                       {"SUPublicEDKey", key(32)},
                       {"SUEnableAutomaticChecks", false},
                       {"SUAutomaticallyUpdate", false},
                       {"SUEnableSystemProfiling", false}};
}

// Takes the dictionary by value, so direct() is rebuilt fresh for each row; an Undefined value
// removes the key instead of storing it.
QJsonObject with(QJsonObject dictionary, const QString &name, const QJsonValue &value)
{
    if (value.isUndefined())
        dictionary.remove(name);
    else
        dictionary.insert(name, value);
    return dictionary;
}

// "invalid" for any load error, "feed " plus the channel's raw value for a feed-managed mode,
// "system" for a system-managed one, and "unavailable" for any other mode.
QString describe(const AppUpdateRuntimeConfiguration::LoadResult &result)
{
    if (std::holds_alternative<AppUpdateRuntimeConfigurationError>(result))
        return QStringLiteral("invalid");
    const auto &mode = std::get<AppUpdateRuntimeConfiguration>(result).mode();
    // get_if yields null unless the mode holds FeedManaged, which carries the channel.
    if (const auto *feed = std::get_if<AppUpdateRuntimeConfiguration::FeedManaged>(&mode))
        return QStringLiteral("feed ") + rawValue(feed->channel);
    if (std::holds_alternative<AppUpdateRuntimeConfiguration::SystemManaged>(mode))
        return QStringLiteral("system");
    return QStringLiteral("unavailable");
}

} // namespace

class TestAppUpdateConfiguration : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void load_data();
    void load();
    void missingDictionaryIsALocalBuild();
    void validFeedURL_data();
    void validFeedURL();
    void channelRawValuesMatchExactly();
};

void TestAppUpdateConfiguration::load_data()
{
    QTest::addColumn<QJsonObject>("info");
    QTest::addColumn<QString>("expected");

    // Passed to with() to remove a key rather than set it.
    const QJsonValue absent = QJsonValue(QJsonValue::Undefined);
    const QJsonObject store{{"TessaroDistributionChannel", "mac-app-store"}};
    const QJsonObject local{{"TessaroDistributionChannel", "local-adhoc"}};
    const QJsonObject directOff{{"TessaroDistributionChannel", "developer-id-direct"},
                                {"TessaroFeedUpdatesEnabled", false}};

    // Distribution and feed flag.
    QTest::newRow("no update keys") << QJsonObject{{"TessaroCrashReportDSN", "x"}} << "unavailable";
    // A blank or non-text distribution counts as none given and yields "unavailable", while an
    // unknown one such as "enterprise" is an error.
    QTest::newRow("blank distribution")
        << QJsonObject{{"TessaroDistributionChannel", " \n"}} << "unavailable";
    QTest::newRow("distribution not text")
        << QJsonObject{{"TessaroDistributionChannel", 3}} << "unavailable";
    // Whitespace around the distribution is trimmed before the exact, case-sensitive match.
    QTest::newRow("store trimmed")
        << QJsonObject{{"TessaroDistributionChannel", "  mac-app-store\n"}} << "system";
    QTest::newRow("store with feed address")
        << with(store, "SUFeedURL", "https://updates.example.com/appcast.xml") << "invalid";
    QTest::newRow("store with channel")
        << with(store, "TessaroUpdateChannel", "stable") << "invalid";
    QTest::newRow("store with key") << with(store, "SUPublicEDKey", key(32)) << "invalid";
    QTest::newRow("store with flag on")
        << with(store, "TessaroFeedUpdatesEnabled", true) << "invalid";
    QTest::newRow("store capitalised")
        << QJsonObject{{"TessaroDistributionChannel", "Mac-App-Store"}} << "invalid";
    QTest::newRow("local") << local << "unavailable";
    QTest::newRow("local with flag on")
        << with(local, "TessaroFeedUpdatesEnabled", true) << "invalid";
    QTest::newRow("local with leftover channel")
        << with(local, "TessaroUpdateChannel", "beta") << "invalid";
    QTest::newRow("direct, flag off") << directOff << "unavailable";
    QTest::newRow("direct, flag off, leftover channel")
        << with(directOff, "TessaroUpdateChannel", "stable") << "invalid";
    // A leftover channel that is only spaces counts as absent, while "stable" makes the same
    // dictionary invalid.
    QTest::newRow("direct, flag off, blank leftover channel")
        << with(directOff, "TessaroUpdateChannel", "  ") << "unavailable";
    // A flag given as text counts as false.
    QTest::newRow("store, flag as text")
        << with(store, "TessaroFeedUpdatesEnabled", "true") << "system";
    // A flag given as text reads as false, so this dictionary is a direct build with feeds off.
    QTest::newRow("direct, flag as text, no other key")
        << with(directOff, "TessaroFeedUpdatesEnabled", "true") << "unavailable";
    // With the flag read as false, the full set of feed keys counts as leftovers and makes the
    // dictionary invalid.
    QTest::newRow("direct, flag as text, full configuration")
        << with(direct(), "TessaroFeedUpdatesEnabled", "true") << "invalid";
    QTest::newRow("unknown distribution")
        << with(direct(), "TessaroDistributionChannel", "enterprise") << "invalid";

    // The complete direct configuration and its checks, in their order.
    QTest::newRow("direct beta") << direct() << "feed beta";
    // The channel is trimmed before matching, but "Beta" still fails because the match is
    // case-sensitive.
    QTest::newRow("direct stable")
        << with(direct(), "TessaroUpdateChannel", " stable ") << "feed stable";
    QTest::newRow("channel missing") << with(direct(), "TessaroUpdateChannel", absent) << "invalid";
    QTest::newRow("channel capitalised")
        << with(direct(), "TessaroUpdateChannel", "Beta") << "invalid";
    QTest::newRow("channel unknown")
        << with(direct(), "TessaroUpdateChannel", "nightly") << "invalid";
    QTest::newRow("feed address missing") << with(direct(), "SUFeedURL", absent) << "invalid";
    QTest::newRow("feed address over http")
        << with(direct(), "SUFeedURL", "http://updates.example.com/appcast.xml") << "invalid";
    QTest::newRow("key missing") << with(direct(), "SUPublicEDKey", absent) << "invalid";
    QTest::newRow("key of 31 bytes") << with(direct(), "SUPublicEDKey", key(31)) << "invalid";
    QTest::newRow("key of 33 bytes") << with(direct(), "SUPublicEDKey", key(33)) << "invalid";
    // Whitespace around the key is trimmed; the newline inside the key in the next row is not, and
    // fails.
    QTest::newRow("key surrounded by spaces")
        << with(direct(), "SUPublicEDKey", QString("  " + key(32) + "\n")) << "feed beta";
    QTest::newRow("key over two lines")
        << with(direct(), "SUPublicEDKey", QString(key(32).left(20) + "\n" + key(32).mid(20)))
        << "invalid";
    // Removing the single "=" leaves 43 characters, which is rejected even though the data would
    // still be recoverable.
    QTest::newRow("key without its padding")
        << with(direct(), "SUPublicEDKey", key(32).chopped(1)) << "invalid";
    QTest::newRow("key outside the alphabet")
        << with(direct(), "SUPublicEDKey", QString("*" + key(32).mid(1))) << "invalid";
    // Each flag must be present as a boolean and false; addRow names the rows with the flag's key.
    for (const char *flag :
         {"SUEnableAutomaticChecks", "SUAutomaticallyUpdate", "SUEnableSystemProfiling"}) {
        QTest::addRow("%s missing", flag) << with(direct(), flag, absent) << "invalid";
        QTest::addRow("%s as text", flag) << with(direct(), flag, "false") << "invalid";
        QTest::addRow("%s true", flag) << with(direct(), flag, true) << "invalid";
    }
}

void TestAppUpdateConfiguration::load()
{
    QFETCH(QJsonObject, info);
    QFETCH(QString, expected);

    QCOMPARE(describe(AppUpdateRuntimeConfiguration::load(info)), expected);
}

// Both a missing dictionary and an empty one describe a local build without updates.
void TestAppUpdateConfiguration::missingDictionaryIsALocalBuild()
{
    QCOMPARE(describe(AppUpdateRuntimeConfiguration::load(std::nullopt)),
             QStringLiteral("unavailable"));
    QCOMPARE(describe(AppUpdateRuntimeConfiguration::load(QJsonObject{})),
             QStringLiteral("unavailable"));
}

// The rows allow only https, in any letter case, with a host, no port (443 included), no user part
// (even an empty one), no query or fragment (even an empty one), and a path ending in a lowercase
// ".xml".
void TestAppUpdateConfiguration::validFeedURL_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("valid");

    QTest::newRow("plain") << "https://updates.example.com/appcast.xml" << true;
    QTest::newRow("scheme in capitals") << "HTTPS://updates.example.com/appcast.xml" << true;
    QTest::newRow("nested path") << "https://example.com/a/b/beta-appcast.xml" << true;
    QTest::newRow("percent-encoded path") << "https://example.com/my%20feed.xml" << true;
    QTest::newRow("IPv6 host") << "https://[::1]/appcast.xml" << true;
    QTest::newRow("http") << "http://updates.example.com/appcast.xml" << false;
    QTest::newRow("ftp") << "ftp://updates.example.com/appcast.xml" << false;
    QTest::newRow("file") << "file:///etc/appcast.xml" << false;
    QTest::newRow("no scheme") << "updates.example.com/appcast.xml" << false;
    QTest::newRow("default port") << "https://updates.example.com:443/appcast.xml" << false;
    QTest::newRow("other port") << "https://updates.example.com:8443/appcast.xml" << false;
    QTest::newRow("user") << "https://me@updates.example.com/appcast.xml" << false;
    QTest::newRow("user and password") << "https://me:pw@updates.example.com/appcast.xml" << false;
    QTest::newRow("empty user") << "https://@updates.example.com/appcast.xml" << false;
    QTest::newRow("query") << "https://updates.example.com/appcast.xml?beta=1" << false;
    QTest::newRow("empty query") << "https://updates.example.com/appcast.xml?" << false;
    QTest::newRow("fragment") << "https://updates.example.com/appcast.xml#top" << false;
    QTest::newRow("empty fragment") << "https://updates.example.com/appcast.xml#" << false;
    QTest::newRow("suffix in capitals") << "https://updates.example.com/appcast.XML" << false;
    QTest::newRow("other suffix") << "https://updates.example.com/appcast.json" << false;
    QTest::newRow("no path") << "https://updates.example.com" << false;
    QTest::newRow("empty host") << "https:///appcast.xml" << false;
    // "https:" with no "//" has no authority, so it has no host.
    QTest::newRow("no authority") << "https:appcast.xml" << false;
    // QUrl's tolerant mode would quietly encode these; RFC 3986 does not allow them.
    QTest::newRow("space in path") << "https://updates.example.com/app cast.xml" << false;
    // Each row here is text that a tolerant parse would repair, so the check must reject it
    // instead.
    QTest::newRow("broken escape") << "https://updates.example.com/%zzappcast.xml" << false;
    // A non-ASCII host is rejected rather than converted.
    QTest::newRow("non-ASCII host") << "https://bücher.example/appcast.xml" << false;
    QTest::newRow("unclosed IPv6 host") << "https://[::1/appcast.xml" << false;
    QTest::newRow("empty text") << "" << false;
}

void TestAppUpdateConfiguration::validFeedURL()
{
    QFETCH(QString, address);
    QFETCH(bool, valid);
    QCOMPARE(AppUpdateRuntimeConfiguration::validFeedURL(address), valid);
    // A missing address is never valid, checked again on every row.
    QVERIFY(!AppUpdateRuntimeConfiguration::validFeedURL(std::nullopt));
}

// The raw value is matched exactly, with no trimming; load trims the channel before matching, as
// the " stable " row of load_data shows.
void TestAppUpdateConfiguration::channelRawValuesMatchExactly()
{
    QCOMPARE(appUpdateChannelFromRawValue("beta"), AppUpdateChannel::beta);
    QCOMPARE(appUpdateChannelFromRawValue("stable"), AppUpdateChannel::stable);
    QCOMPARE(appUpdateChannelFromRawValue("Beta"), std::nullopt);
    QCOMPARE(appUpdateChannelFromRawValue(" beta"), std::nullopt);
}

// Nothing here needs a GUI, so a core application is enough to run the tests.
QTEST_GUILESS_MAIN(TestAppUpdateConfiguration)
#include "tst_appupdateconfiguration.moc"
