/*
 * Tests NetworkFeedTransport against one LocalHttpsServer that initTestCase starts and every row
 * shares. Each row queues its canned responses, fetches one URL, and then reads only the requests
 * logged after its own starting count. A fetch reports through a callback with a
 * FeedTransportResult: either a failure (insecure address, too large or network) or the feed body.
 * describe turns either outcome into text, so a row compares a single string. The last test runs a
 * whole FeedUpdater check through this transport against a queued feed and records what its user
 * driver is told.
 */
#include "platform/updates/FeedUpdater.h"
#include "platform/updates/NetworkFeedTransport.h"

#include "support/https/LocalHttpsServer.h"

#include <QSslSocket>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

// finished is set only by the callback, which lets the test tell a fetch that has not reported yet
// from one that reported an empty body.
struct Outcome
{
    bool finished = false;
    FeedTransportResult result;
};

// Gives the body text on success, otherwise a fixed phrase for each failure kind, matching the
// expected column of the data rows.
QString describe(const FeedTransportResult &result)
{
    if (!result.failure)
        return QString::fromUtf8(result.body);
    switch (*result.failure) {
    case FeedTransportFailure::insecureAddress:
        return QStringLiteral("insecure address");
    case FeedTransportFailure::tooLarge:
        return QStringLiteral("too large");
    case FeedTransportFailure::network:
        return QStringLiteral("network");
    }
    // Reached only for a failure value outside the three cases; it yields an empty string that no
    // row expects.
    return {};
}

// Holds one item at version 0.2.0, above the 0.1.0 that checkAgainstALocalFeed sets as current, so
// that check should report an update.
const QByteArray feed =
    "<rss xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel>"
    "<item><sparkle:version>0.2.0</sparkle:version>"
    "<enclosure url=\"https://127.0.0.1/Brinvale-0.2.0.tar.gz\"/></item>"
    "</channel></rss>";

} // namespace

// Needed so that a list of responses can be a QTest data column.
Q_DECLARE_METATYPE(QList<LocalHttpsServer::Response>)

class TestNetworkFeedTransport : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void fetchesOnlyOverHttps_data();
    void fetchesOnlyOverHttps();
    void checkAgainstALocalFeed();

private:
    LocalHttpsServer m_server;
};

void TestNetworkFeedTransport::initTestCase()
{
    if (!QSslSocket::supportsSsl())
        QSKIP("Qt was built without TLS support");
    // A failure here fails the whole run, since every test needs the shared server listening.
    QVERIFY2(m_server.listen(), qPrintable(m_server.errorString()));
}

void TestNetworkFeedTransport::fetchesOnlyOverHttps_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<bool>("https");
    QTest::addColumn<bool>("trusted");
    QTest::addColumn<QList<LocalHttpsServer::Response>>("responses");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QByteArrayList>("requested");

    const LocalHttpsServer::Response ok{200, {}, feed};
    // Same host and port as the server but with the http scheme; it serves as a redirect target
    // the transport must refuse.
    QUrl http = m_server.url("/appcast.xml");
    http.setScheme("http");
    QTest::newRow("feed") << QByteArray("/appcast.xml") << true << true
                          << QList<LocalHttpsServer::Response>{ok} << QString::fromUtf8(feed)
                          << QByteArrayList{"/appcast.xml"};
    // The transport must follow the redirect to the second queued response, so the server logs
    // both paths in order.
    QTest::newRow("redirect to https")
        << QByteArray("/moved.xml") << true << true
        << QList<LocalHttpsServer::Response>{LocalHttpsServer::Response::redirect("/appcast.xml"),
                                             ok}
        << QString::fromUtf8(feed) << QByteArrayList{"/moved.xml", "/appcast.xml"};
    // The refused redirect is the only request logged: the transport does not go on to the http
    // address.
    QTest::newRow("redirect to http")
        << QByteArray("/to-http.xml") << true << true
        << QList<LocalHttpsServer::Response>{LocalHttpsServer::Response::redirect(http.toEncoded())}
        << "insecure address" << QByteArrayList{"/to-http.xml"};
    // 5000 bytes is above the 1000 that fetchesOnlyOverHttps passes to get, so the body is
    // rejected as too large.
    QTest::newRow("larger than allowed")
        << QByteArray("/huge.xml") << true << true
        << QList<LocalHttpsServer::Response>{{200, {}, QByteArray(5000, 'x')}} << "too large"
        << QByteArrayList{"/huge.xml"};
    // Nothing is queued and no request is expected: without the server's certificate trusted, the
    // row expects a network failure before any request is logged.
    QTest::newRow("untrusted certificate")
        << QByteArray("/appcast.xml") << true << false << QList<LocalHttpsServer::Response>{}
        << "network" << QByteArrayList{};
    // An http URL is refused before anything is sent, so the server logs no request.
    QTest::newRow("plain http") << QByteArray("/appcast.xml") << false << true
                                << QList<LocalHttpsServer::Response>{} << "insecure address"
                                << QByteArrayList{};
}

void TestNetworkFeedTransport::fetchesOnlyOverHttps()
{
    QFETCH(QByteArray, path);
    QFETCH(bool, https);
    QFETCH(bool, trusted);
    QFETCH(QList<LocalHttpsServer::Response>, responses);
    QFETCH(QString, expected);
    QFETCH(QByteArrayList, requested);

    // The server keeps the requests of earlier rows; only those from this count on belong to this
    // row.
    const qsizetype before = m_server.requests().size();
    for (const LocalHttpsServer::Response &response : responses)
        m_server.enqueueResponse(response);
    QUrl url = m_server.url(path);
    if (!https)
        url.setScheme("http");

    NetworkFeedTransport transport;
    if (trusted)
        transport.setTrustedCertificates({LocalHttpsServer::certificate()});
    Outcome outcome;
    transport.get(url, 1000, [&outcome](const FeedTransportResult &result) {
        outcome = Outcome{true, result};
    });
    // The callback must not have run inside get itself, even for the plain http row that fails
    // without connecting.
    QVERIFY(!outcome.finished);
    QTRY_VERIFY_WITH_TIMEOUT(outcome.finished, 20000);
    QCOMPARE(describe(outcome.result), expected);
    QByteArrayList targets;
    for (const LocalHttpsServer::Request &request : m_server.requests().mid(before)) {
        targets << request.target;
        // No language, encoding or browser identity of the desktop goes with a request.
        QByteArrayList names;
        for (const auto &[name, value] : request.headers)
            names << name.toLower();
        std::sort(names.begin(), names.end());
        // Sorting makes the check independent of header order; any extra header, or a missing one,
        // fails the row.
        QCOMPARE(names, QByteArrayList({"connection", "host", "user-agent"}));
        QCOMPARE(request.header("user-agent"), QByteArray("Brinvale"));
    }
    QCOMPARE(targets, requested);
}

void TestNetworkFeedTransport::checkAgainstALocalFeed()
{
    // Records each message the updater gives its user driver as one line in calls, so the test can
    // compare the whole sequence at once.
    struct Log : FeedUpdateUserDriver
    {
        QStringList *calls;
        explicit Log(QStringList *calls) : calls(calls) {}
        void showUpToDate(const QString &) override { *calls << "up to date"; }
        void showUpdateFound(const AppcastItem &item, const QString &,
                             std::function<void()>) override
        {
            *calls << "version " + item.displayVersion + " is available";
        }
        void showFailure(FeedUpdateFailure, const QString &detail) override
        {
            *calls << "failure " + detail;
        }
    };
    QStringList calls;
    auto transport = std::make_unique<NetworkFeedTransport>();
    transport->setTrustedCertificates({LocalHttpsServer::certificate()});
    FeedUpdaterSettings settings;
    m_server.enqueueResponse({200, {}, feed});
    settings.feedURL = m_server.url("/appcast.xml");
    settings.currentVersion = "0.1.0";
    // The updater takes ownership of the transport and the driver; the transport is moved in only
    // after its certificates are set.
    FeedUpdater updater(settings, std::move(transport), std::make_unique<Log>(&calls), nullptr);
    updater.start();
    updater.checkForUpdates();
    // canCheckForUpdates is polled as the sign that the check has ended, after which exactly one
    // message is expected.
    QTRY_VERIFY_WITH_TIMEOUT(updater.canCheckForUpdates(), 20000);
    QCOMPARE(calls, QStringList{"version 0.2.0 is available"});
}

QTEST_GUILESS_MAIN(TestNetworkFeedTransport)
#include "tst_networkfeedtransport.moc"
