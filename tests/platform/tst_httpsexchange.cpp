#include "platform/HttpsExchange.h"

#include "support/https/LocalHttpsServer.h"

#include <QSslSocket>
#include <QtTest>

// How far the exchange follows a server's redirects: a few hops are followed, and a server that
// keeps sending the client on (a loop of redirects) is given up on instead of being followed
// until it stops answering.
class TestHttpsExchange : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void redirectsAreFollowedOnlySoFar_data();
    void redirectsAreFollowedOnlySoFar();
};

void TestHttpsExchange::initTestCase()
{
    if (!QSslSocket::supportsSsl())
        QSKIP("Qt was built without TLS support");
}

void TestHttpsExchange::redirectsAreFollowedOnlySoFar_data()
{
    QTest::addColumn<int>("redirects"); // before the answer; -1 for a loop that never ends
    QTest::addColumn<bool>("answered");
    QTest::addColumn<int>("requests");
    const int allowed = HttpsExchange::Request().maxRedirects;
    // A row that ends early leaves answers unused: each row has a server of its own.
    QTest::newRow("one redirect") << 1 << true << 2;
    QTest::newRow("as many as allowed") << allowed << true << allowed + 1;
    QTest::newRow("one more than allowed") << allowed + 1 << false << allowed + 1;
    QTest::newRow("a loop") << -1 << false << allowed + 1;
}

void TestHttpsExchange::redirectsAreFollowedOnlySoFar()
{
    QFETCH(int, redirects);
    QFETCH(bool, answered);
    QFETCH(int, requests);
    LocalHttpsServer server;
    QVERIFY2(server.listen(), qPrintable(server.errorString()));
    const LocalHttpsServer::Response answer{200, {}, "answer"};
    const auto hop = LocalHttpsServer::Response::redirect("/again");
    for (int i = 0; i < redirects; ++i)
        server.enqueueResponse(hop);
    if (redirects >= 0)
        server.enqueueResponse(answer);
    server.setDefaultResponse(redirects < 0 ? hop : answer);

    HttpsExchange::Request request;
    request.url = server.url("/start");
    request.tls = LocalHttpsServer::clientConfiguration();
    std::optional<HttpsExchange::Response> response;
    HttpsExchange exchange(request, [&](const HttpsExchange::Response &r) { response = r; });
    // A client that follows on past the limit is caught at its first request too many.
    QTRY_VERIFY_WITH_TIMEOUT(response || server.requests().size() > requests, 20000);
    QVERIFY(response);
    QCOMPARE(!response->failure.has_value(), answered);
    if (answered)
        QCOMPARE(response->body, QByteArray("answer"));
    QCOMPARE(server.requests().size(), qsizetype(requests));
}

QTEST_GUILESS_MAIN(TestHttpsExchange)
#include "tst_httpsexchange.moc"
