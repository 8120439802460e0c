#include "platform/updates/FeedUpdater.h"
#include "platform/updates/NetworkFeedTransport.h"

#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QtTest>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <memory>

namespace {

// A certificate for 127.0.0.1 made for this run, so no key is ever kept with the sources.
struct TestCertificate
{
    QSslCertificate certificate;
    QSslKey key;
};

QByteArray pem(const std::function<int(BIO *)> &write)
{
    const std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    write(bio.get());
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, size);
}

TestCertificate makeLoopbackCertificate()
{
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), &EVP_PKEY_free);
    const std::unique_ptr<X509, decltype(&X509_free)> x509(X509_new(), &X509_free);
    X509_set_version(x509.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x509.get()), 1);
    X509_gmtime_adj(X509_getm_notBefore(x509.get()), -60);
    X509_gmtime_adj(X509_getm_notAfter(x509.get()), 60 * 60);
    X509_set_pubkey(x509.get(), key.get());
    X509_NAME *name = X509_get_subject_name(x509.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char *>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(x509.get(), name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, x509.get(), x509.get(), nullptr, nullptr, 0);
    X509_EXTENSION *altName =
        X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "IP:127.0.0.1");
    X509_add_ext(x509.get(), altName, -1);
    X509_EXTENSION_free(altName);
    X509_sign(x509.get(), key.get(), EVP_sha256());

    TestCertificate out;
    out.certificate =
        QSslCertificate(pem([&](BIO *bio) { return PEM_write_bio_X509(bio, x509.get()); }));
    out.key = QSslKey(pem([&](BIO *bio) {
                          return PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0,
                                                          nullptr, nullptr);
                      }),
                      QSsl::Ec);
    return out;
}

// Answers each request on the loopback address from a table of paths: just enough HTTP/1.1
// for one GET per connection.
class LoopbackHttpsServer : public QObject
{
public:
    struct Response
    {
        QByteArray status = "200 OK";
        QByteArray location;
        QByteArray body;
    };

    explicit LoopbackHttpsServer(const TestCertificate &certificate)
    {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.setLocalCertificate(certificate.certificate);
        ssl.setPrivateKey(certificate.key);
        ssl.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_server.setSslConfiguration(ssl);
        connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                serve(socket);
        });
    }

    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    QUrl url(const QString &scheme, const QString &path) const
    {
        return QUrl(scheme + "://127.0.0.1:" + QString::number(m_server.serverPort()) + path);
    }
    void route(const QByteArray &path, const Response &response) { m_routes[path] = response; }
    QByteArrayList requested() const { return m_requested; }

private:
    void serve(QTcpSocket *socket)
    {
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            if (!buffer->contains("\r\n\r\n"))
                return;
            const QByteArray path = buffer->split(' ').value(1);
            m_requested << path;
            const Response response = m_routes.value(path, Response{"404 Not Found", {}, {}});
            QByteArray reply = "HTTP/1.1 " + response.status + "\r\n";
            if (!response.location.isEmpty())
                reply += "Location: " + response.location + "\r\n";
            reply += "Content-Length: " + QByteArray::number(response.body.size()) +
                     "\r\nConnection: close\r\n\r\n" + response.body;
            socket->write(reply);
            socket->disconnectFromHost();
        });
    }

    QSslServer m_server;
    QHash<QByteArray, Response> m_routes;
    QByteArrayList m_requested;
};

struct Outcome
{
    bool finished = false;
    FeedTransportResult result;
};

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
    return {};
}

const QByteArray feed =
    "<rss xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel>"
    "<item><sparkle:version>0.2.0</sparkle:version>"
    "<enclosure url=\"https://127.0.0.1/Brinvale-0.2.0.tar.gz\"/></item>"
    "</channel></rss>";

} // namespace

class TestNetworkFeedTransport : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void fetchesOnlyOverHttps_data();
    void fetchesOnlyOverHttps();
    void checkAgainstALocalFeed();

private:
    TestCertificate m_certificate;
    std::unique_ptr<LoopbackHttpsServer> m_server;
};

void TestNetworkFeedTransport::initTestCase()
{
    if (!QSslSocket::supportsSsl())
        QSKIP("Qt was built without TLS support");
    m_certificate = makeLoopbackCertificate();
    QVERIFY(!m_certificate.certificate.isNull());
    QVERIFY(!m_certificate.key.isNull());
    m_server = std::make_unique<LoopbackHttpsServer>(m_certificate);
    QVERIFY(m_server->listen());
    m_server->route("/appcast.xml", {"200 OK", {}, feed});
    m_server->route("/moved.xml",
                    {"302 Found", m_server->url("https", "/appcast.xml").toEncoded(), {}});
    m_server->route("/to-http.xml",
                    {"302 Found", m_server->url("http", "/appcast.xml").toEncoded(), {}});
    m_server->route("/huge.xml", {"200 OK", {}, QByteArray(5000, 'x')});
}

void TestNetworkFeedTransport::fetchesOnlyOverHttps_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("trusted");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QByteArrayList>("requested");

    QTest::newRow("feed") << "https"
                          << "/appcast.xml" << true << QString::fromUtf8(feed)
                          << QByteArrayList{"/appcast.xml"};
    QTest::newRow("redirect to https") << "https"
                                       << "/moved.xml" << true << QString::fromUtf8(feed)
                                       << QByteArrayList{"/moved.xml", "/appcast.xml"};
    QTest::newRow("redirect to http")
        << "https"
        << "/to-http.xml" << true << "insecure address" << QByteArrayList{"/to-http.xml"};
    QTest::newRow("larger than allowed")
        << "https"
        << "/huge.xml" << true << "too large" << QByteArrayList{"/huge.xml"};
    QTest::newRow("untrusted certificate")
        << "https"
        << "/appcast.xml" << false << "network" << QByteArrayList{};
    QTest::newRow("plain http") << "http"
                                << "/appcast.xml" << true << "insecure address" << QByteArrayList{};
}

void TestNetworkFeedTransport::fetchesOnlyOverHttps()
{
    QFETCH(QString, scheme);
    QFETCH(QString, path);
    QFETCH(bool, trusted);
    QFETCH(QString, expected);
    QFETCH(QByteArrayList, requested);

    const QByteArrayList before = m_server->requested();
    NetworkFeedTransport transport;
    if (trusted)
        transport.setTrustedCertificates({m_certificate.certificate});
    Outcome outcome;
    transport.get(m_server->url(scheme, path), 1000, [&outcome](const FeedTransportResult &result) {
        outcome = Outcome{true, result};
    });
    QVERIFY(!outcome.finished);
    QTRY_VERIFY_WITH_TIMEOUT(outcome.finished, 20000);
    QCOMPARE(describe(outcome.result), expected);
    QCOMPARE(m_server->requested().mid(before.size()), requested);
}

void TestNetworkFeedTransport::checkAgainstALocalFeed()
{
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
    transport->setTrustedCertificates({m_certificate.certificate});
    FeedUpdaterSettings settings;
    settings.feedURL = m_server->url("https", "/appcast.xml");
    settings.currentVersion = "0.1.0";
    FeedUpdater updater(settings, std::move(transport), std::make_unique<Log>(&calls), nullptr);
    updater.start();
    updater.checkForUpdates();
    QTRY_VERIFY_WITH_TIMEOUT(updater.canCheckForUpdates(), 20000);
    QCOMPARE(calls, QStringList{"version 0.2.0 is available"});
}

QTEST_GUILESS_MAIN(TestNetworkFeedTransport)
#include "tst_networkfeedtransport.moc"
