/*
 * Checks the TLS test server that the network tests share: a Qt client sends real HTTPS requests
 * to it, each test queues the responses it wants, and then the test reads back the requests the
 * server recorded. Replies are waited for synchronously through `finish`. Only requests built by
 * `trustingRequest` carry the client configuration the handshake needs.
 */
#include "support/https/LocalHttpsServer.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

namespace {

// Runs `request` to its end and returns the finished reply.
std::unique_ptr<QNetworkReply> finish(QNetworkReply *reply)
{
    // Waiting only while the reply is unfinished avoids a 5000 ms stall on a reply that has
    // already finished. A timeout returns the reply unfinished, and the caller's comparisons then
    // fail.
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!reply->isFinished())
        finished.wait(5000);
    // The unique_ptr takes ownership, so each reply is deleted when the test's variable leaves
    // scope.
    return std::unique_ptr<QNetworkReply>(reply);
}

QNetworkRequest trustingRequest(const QUrl &url)
{
    QNetworkRequest request(url);
    // Without this configuration the client rejects the test certificate, as the third test shows.
    request.setSslConfiguration(LocalHttpsServer::clientConfiguration());
    return request;
}

} // namespace

// The shared server of the network tests: it must speak real TLS that a Qt client accepts only
// when told to trust the test certificate, record what it was sent and follow its script.
class TestLocalHttpsServer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void recordsRequestsAndAnswersFromScript();
    void redirectIsFollowedToTheSameServer();
    void clientWithoutTheTestCertificateRefusesTheServer();

private:
    // One manager serves every test function, while each test creates its own server.
    QNetworkAccessManager m_network;
};

void TestLocalHttpsServer::recordsRequestsAndAnswersFromScript()
{
    LocalHttpsServer server;
    QVERIFY2(server.listen(), qPrintable(server.errorString()));
    // The queued 201 answers the first request. Once the queue is empty, the default 503 answers
    // every later one, here the GET.
    server.enqueueResponse({201, {{"Content-Type", "text/plain"}}, "first"});
    server.setDefaultResponse({503, {}, "later"});

    QNetworkRequest request = trustingRequest(server.url("/upload?x=1"));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    const auto first = finish(m_network.post(request, QByteArray(R"({"a":1})")));
    QCOMPARE(first->error(), QNetworkReply::NoError);
    QCOMPARE(first->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 201);
    QCOMPARE(first->readAll(), QByteArray("first"));

    const auto second = finish(m_network.get(trustingRequest(server.url("/again"))));
    QCOMPARE(second->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 503);
    QCOMPARE(second->readAll(), QByteArray("later"));

    QCOMPARE(server.requests().size(), 2);
    const LocalHttpsServer::Request posted = server.requests().first();
    QCOMPARE(posted.method, QByteArray("POST"));
    QCOMPARE(posted.target, QByteArray("/upload?x=1"));
    // The lookup uses a lower-case name while Qt sends the header as Content-Type, so the test
    // expects the match to ignore case.
    QCOMPARE(posted.header("content-type"), QByteArray("application/json"));
    QCOMPARE(posted.body, QByteArray(R"({"a":1})"));
    QCOMPARE(server.requests().last().method, QByteArray("GET"));
}

void TestLocalHttpsServer::redirectIsFollowedToTheSameServer()
{
    LocalHttpsServer server;
    QVERIFY2(server.listen(), qPrintable(server.errorString()));
    // The redirect consumes the first queued response, so the 200 answers the followed request to
    // /moved.
    server.enqueueResponse(LocalHttpsServer::Response::redirect("/moved"));
    server.enqueueResponse({200, {}, "arrived"});

    QNetworkRequest request = trustingRequest(server.url("/start"));
    // This policy lets Qt follow the redirect by itself, and reply->url() then reports the final
    // URL.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    const auto reply = finish(m_network.get(request));
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(reply->readAll(), QByteArray("arrived"));
    QCOMPARE(reply->url(), server.url("/moved"));
    QCOMPARE(server.requests().size(), 2);
    QCOMPARE(server.requests().last().target, QByteArray("/moved"));
}

void TestLocalHttpsServer::clientWithoutTheTestCertificateRefusesTheServer()
{
    LocalHttpsServer server;
    QVERIFY2(server.listen(), qPrintable(server.errorString()));
    const auto reply = finish(m_network.get(QNetworkRequest(server.url("/"))));
    QCOMPARE(reply->error(), QNetworkReply::SslHandshakeFailedError);
    // The handshake fails before any HTTP request is sent, so the server records nothing.
    QVERIFY(server.requests().isEmpty());
}

QTEST_GUILESS_MAIN(TestLocalHttpsServer)
#include "tst_localhttpsserver.moc"
