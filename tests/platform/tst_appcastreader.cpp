/*
 * Tests how AppcastReader parses RSS update feeds with sparkle-prefixed fields, and how
 * UpdateVersionComparator orders version strings. feed wraps item fragments in a channel that
 * declares the sparkle prefix. item builds one entry with a version, an optional channel and an
 * enclosure carrying a download address and a signature. The tests read such feeds and check the
 * fields taken from each item. They also check that malformed or hostile input yields
 * std::nullopt, and that newestOffered picks the highest version above the current one among the
 * channels allowed.
 */
#include "platform/updates/AppcastReader.h"
#include "platform/updates/UpdateVersionComparator.h"

#include <QtTest>

namespace {

QByteArray feed(const QByteArray &items)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<rss version=\"2.0\" "
           "xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">"
           "<channel><title>Brinvale</title>" +
           items + "</channel></rss>";
}

// An empty channel leaves out the sparkle:channel element; extra goes just before the enclosure,
// where callers add further fields.
QByteArray item(const QByteArray &version, const QByteArray &channel = {},
                const QByteArray &extra = {})
{
    QByteArray out = "<item><title>Brinvale " + version + "</title><sparkle:version>" + version +
                     "</sparkle:version>";
    if (!channel.isEmpty())
        out += "<sparkle:channel>" + channel + "</sparkle:channel>";
    // The download address is built from the version, while the signature is the same constant for
    // every item.
    return out + extra + "<enclosure url=\"https://example.com/Brinvale-" + version +
           ".tar.gz\" sparkle:edSignature=\"c2ln\" length=\"10\" "
           "type=\"application/octet-stream\"/>"
           "</item>";
}

} // namespace

class TestAppcastReader : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void compareVersions_data();
    void compareVersions();
    void readsItemFields();
    void versionsOnTheEnclosure();
    void refusesWhatIsNotAFeed_data();
    void refusesWhatIsNotAFeed();
    void newestOffered_data();
    void newestOffered();
};

void TestAppcastReader::compareVersions_data()
{
    QTest::addColumn<QString>("older");
    QTest::addColumn<QString>("newer"); // or the same version written otherwise
    // order is the sign of compare(older, newer): -1 when older sorts first, 0 when both spell the
    // same version.
    QTest::addColumn<int>("order");

    QTest::newRow("minor") << "1.0"
                           << "1.1" << -1;
    // 1.10 sorts after 1.9, so components compare as numbers, not text.
    QTest::newRow("numbers, not text") << "1.9"
                                       << "1.10" << -1;
    QTest::newRow("patch after release") << "2.0"
                                         << "2.0.1" << -1;
    // A prerelease suffix sorts before the plain release, whether written directly or after a
    // dash.
    QTest::newRow("beta before release") << "2.0b1"
                                         << "2.0" << -1;
    QTest::newRow("dashed beta before release") << "2.0-beta.2"
                                                << "2.0" << -1;
    QTest::newRow("beta numbers") << "2.0b2"
                                  << "2.0b10" << -1;
    QTest::newRow("alpha before beta") << "2.0a3"
                                       << "2.0b1" << -1;
    // A prerelease still sorts before a later patch release.
    QTest::newRow("beta before patch") << "2.0b1"
                                       << "2.0.1" << -1;
    // These components are too long for a 64-bit integer, yet must still compare by value.
    QTest::newRow("long numbers") << "1.99999999999999999998"
                                  << "1.99999999999999999999" << -1;
    QTest::newRow("build numbers") << "41"
                                   << "100" << -1;
    // Trailing zero components, letter case, separators and leading zeros make no difference, so
    // these rows expect 0.
    QTest::newRow("trailing zeros") << "1.0"
                                    << "1.0.0" << 0;
    QTest::newRow("case and separators") << "1.0-RC1"
                                         << "1.0rc1" << 0;
    QTest::newRow("leading zeros") << "1.01"
                                   << "1.1" << 0;
}

void TestAppcastReader::compareVersions()
{
    QFETCH(QString, older);
    QFETCH(QString, newer);
    QFETCH(int, order);
    QCOMPARE(UpdateVersionComparator::compare(older, newer), order);
    // Checked both ways, so swapping the arguments must flip the sign.
    QCOMPARE(UpdateVersionComparator::compare(newer, older), -order);
}

void TestAppcastReader::readsItemFields()
{
    // The third item has no version and is dropped, which leaves two items.
    const std::optional<QList<AppcastItem>> items = AppcastReader::read(
        feed(item("1.2", {},
                  "<sparkle:shortVersionString>1.2 (Spring)</sparkle:shortVersionString>"
                  "<sparkle:releaseNotesLink> https://example.com/notes/1.2.html "
                  "</sparkle:releaseNotesLink>"
                  "<description><![CDATA[<b>bold</b>]]></description>") +
             item("1.3b1", "beta") + "<item><title>no version</title></item>"));
    QVERIFY(items);
    QCOMPARE(items->size(), 2);
    const AppcastItem &first = items->at(0);
    QCOMPARE(first.title, "Brinvale 1.2");
    QCOMPARE(first.version, "1.2");
    QCOMPARE(first.displayVersion, "1.2 (Spring)");
    // An item without sparkle:channel is read as stable.
    QCOMPARE(first.channel, "stable");
    // The spaces around the notes link are trimmed away.
    QCOMPARE(first.releaseNotesLink, QUrl("https://example.com/notes/1.2.html"));
    QCOMPARE(first.downloadURL, QUrl("https://example.com/Brinvale-1.2.tar.gz"));
    QCOMPARE(first.signature, "c2ln");
    QCOMPARE(items->at(1).channel, "beta");
    // Without shortVersionString, displayVersion falls back to the version.
    QCOMPARE(items->at(1).displayVersion, "1.3b1");
}

void TestAppcastReader::versionsOnTheEnclosure()
{
    // Version and short version may come as attributes of the enclosure instead of elements.
    const std::optional<QList<AppcastItem>> items = AppcastReader::read(
        feed("<item><enclosure url=\"https://example.com/a.tar.gz\" sparkle:version=\"7\" "
             "sparkle:shortVersionString=\"0.7\"/></item>"));
    QVERIFY(items);
    QCOMPARE(items->size(), 1);
    QCOMPARE(items->at(0).version, "7");
    QCOMPARE(items->at(0).displayVersion, "0.7");
    // An enclosure with no edSignature gives an empty signature rather than a failure.
    QVERIFY(items->at(0).signature.isEmpty());
}

void TestAppcastReader::refusesWhatIsNotAFeed_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("HTML page") << QByteArray("<html><body>Not found</body></html>");
    // Removing the closing tag leaves the document unbalanced.
    QTest::newRow("unclosed item") << feed(item("1.2")).replace("</item>", "");
    QTest::newRow("garbage after the feed") << feed(item("1.2")) + "<oops";
    // The x prefix has no namespace declaration, so the document is not valid.
    QTest::newRow("undeclared prefix") << QByteArray("<rss><channel><item><x:version>1</x:version>"
                                                     "</item></channel></rss>");
    // Five levels of entities, each repeating the one below ten times, would grow the title to
    // 100000 characters; the read must refuse it instead.
    QTest::newRow("entity bomb") << QByteArray(
        "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY a \"aaaaaaaaaa\">"
        "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
        "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
        "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
        "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">]>"
        "<rss><channel><title>&e;</title></channel></rss>");
}

void TestAppcastReader::refusesWhatIsNotAFeed()
{
    QFETCH(QByteArray, text);
    QCOMPARE(AppcastReader::read(text), std::nullopt);
}

void TestAppcastReader::newestOffered_data()
{
    QTest::addColumn<QByteArray>("items");
    QTest::addColumn<QStringList>("allowed");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("expected"); // empty: up to date

    // Versions are out of order and spread over channels: 1.1 with no channel, 1.3b1 in beta, 1.2
    // in stable and 1.4 in nightly.
    const QByteArray mixed =
        item("1.1") + item("1.3b1", "beta") + item("1.2", "stable") + item("1.4", "nightly");
    // With no channel allowed, only stable items count, so 1.2 wins and nightly 1.4 is never
    // offered.
    QTest::newRow("stable build skips beta") << mixed << QStringList{} << "1.0"
                                             << "1.2";
    QTest::newRow("beta build sees beta") << mixed << QStringList{"beta"} << "1.0"
                                          << "1.3b1";
    // Allowing beta makes 1.3b1 beat 1.2, but 1.4 stays out; at current 1.3b1 nothing newer is
    // offered.
    QTest::newRow("only allowed channels") << mixed << QStringList{"beta"} << "1.3b1"
                                           << "";
    QTest::newRow("up to date") << mixed << QStringList{} << "1.2"
                                << "";
    QTest::newRow("running a newer build") << mixed << QStringList{} << "2.0"
                                           << "";
    // The choice follows version order, not position: 1.10 beats 1.9 and 1.5.
    QTest::newRow("order in the feed does not matter")
        << item("1.5") + item("1.10") + item("1.9") << QStringList{} << "1.0"
        << "1.10";
    // A channel with no items still parses, to an empty list, which offers nothing.
    QTest::newRow("empty feed") << QByteArray() << QStringList{"beta"} << "1.0"
                                << "";
}

void TestAppcastReader::newestOffered()
{
    QFETCH(QByteArray, items);
    QFETCH(QStringList, allowed);
    QFETCH(QString, current);
    QFETCH(QString, expected);

    const std::optional<QList<AppcastItem>> read = AppcastReader::read(feed(items));
    QVERIFY(read);
    const std::optional<AppcastItem> newest =
        AppcastReader::newestOffered(*read, current, QSet<QString>(allowed.begin(), allowed.end()));
    QCOMPARE(newest ? newest->version : QString(), expected);
}

QTEST_GUILESS_MAIN(TestAppcastReader)
#include "tst_appcastreader.moc"
