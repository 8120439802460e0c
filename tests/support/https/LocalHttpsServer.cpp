/*
 * Serves HTTPS on the loopback address for tests, using a self-signed certificate and key made
 * once per process. listen starts a QSslServer, and each connection is read by readFrom. readFrom
 * gathers bytes until a full request is in, records it, and has respond write the next scripted
 * response, or the default one, and then close the connection. Tests queue responses with
 * enqueueResponse, wait with waitForRequests and inspect the recorded requests; clients trust the
 * server through clientConfiguration.
 */
#include "support/https/LocalHttpsServer.h"

#include <QSslServer>
#include <QSslSocket>
#include <QTest>

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <functional>
#include <memory>

namespace {

// What makeIdentity produced; `error` is empty only when the certificate and the key were both
// made and read back by Qt.
struct Identity
{
    QSslCertificate certificate;
    QSslKey key;
    QString error;
};

// A deleter that calls the OpenSSL free function given as a template argument, so each unique_ptr
// below releases its object with the matching function.
template <typename T, void (*Free)(T *)> struct Freeing
{
    void operator()(T *pointer) const { Free(pointer); }
};
using KeyPointer = std::unique_ptr<EVP_PKEY, Freeing<EVP_PKEY, EVP_PKEY_free>>;
using CertificatePointer = std::unique_ptr<X509, Freeing<X509, X509_free>>;
using BioPointer = std::unique_ptr<BIO, Freeing<BIO, BIO_free_all>>;
using ExtensionPointer =
    std::unique_ptr<X509_EXTENSION, Freeing<X509_EXTENSION, X509_EXTENSION_free>>;

Identity failure(const QString &error)
{
    Identity identity;
    identity.error = error;
    return identity;
}

// Runs `write` into a memory BIO and copies out what it wrote; empty when the BIO cannot be made
// or when `write` does not return 1.
QByteArray pem(const std::function<int(BIO *)> &write)
{
    BioPointer bio(BIO_new(BIO_s_mem()));
    if (!bio || write(bio.get()) != 1)
        return {};
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, size);
}

// A P-256 key and a certificate signed with it, valid from an hour ago for a day, naming the
// loopback address and "localhost" so that host-name checks pass for either.
Identity makeIdentity()
{
    KeyPointer key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    CertificatePointer certificate(X509_new());
    if (!key || !certificate)
        return failure(QStringLiteral("OpenSSL could not make a key"));

    X509 *x509 = certificate.get();
    // The version field counts from zero, so 2 makes an X.509 v3 certificate, which extensions
    // such as subject alternative names require.
    X509_set_version(x509, 2);
    unsigned char serial[8] = {};
    RAND_bytes(serial, sizeof serial);
    // Clearing the top bit keeps the random 64-bit serial positive as an ASN.1 integer.
    serial[0] &= 0x7f;
    BIGNUM *number = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(x509));
    BN_free(number);
    X509_gmtime_adj(X509_getm_notBefore(x509), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x509), 24 * 3600);
    X509_set_pubkey(x509, key.get());
    X509_NAME *name = X509_get_subject_name(x509);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char *>("127.0.0.1"), -1, -1, 0);
    // The issuer equals the subject: the certificate is self-signed and acts as its own authority.
    X509_set_issuer_name(x509, name);

    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // This certificate is both issuer and subject for any extension that refers to either.
    X509V3_set_ctx(&context, x509, x509, nullptr, nullptr, 0);
    ExtensionPointer alternativeNames(
        X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost"));
    if (!alternativeNames || X509_add_ext(x509, alternativeNames.get(), -1) != 1 ||
        X509_sign(x509, key.get(), EVP_sha256()) == 0)
        return failure(QStringLiteral("OpenSSL could not sign the certificate"));

    const QByteArray certificatePem =
        pem([x509](BIO *bio) { return PEM_write_bio_X509(bio, x509); });
    // The key is written unencrypted, since no cipher or password is given.
    const QByteArray keyPem = pem([&key](BIO *bio) {
        return PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    });
    Identity identity;
    identity.certificate = QSslCertificate(certificatePem, QSsl::Pem);
    identity.key = QSslKey(keyPem, QSsl::Ec, QSsl::Pem, QSsl::PrivateKey);
    // Qt reading back the PEM text is the last check; if either half fails, the whole identity
    // counts as failed.
    if (identity.certificate.isNull() || identity.key.isNull())
        identity.error = QStringLiteral("Qt could not read the test certificate");
    return identity;
}

// Made once per process: key generation is the slow part and every server may share it.
const Identity &identity()
{
    static const Identity made = makeIdentity();
    return made;
}

// Any status not listed here gets the phrase "Status".
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

} // namespace

// Returns the first header whose name matches regardless of case, so "content-length" finds
// "Content-Length"; an empty array when none matches.
QByteArray LocalHttpsServer::Request::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

LocalHttpsServer::Response LocalHttpsServer::Response::redirect(const QByteArray &location,
                                                                int status)
{
    // No body; when the response is sent, a Location starting with '/' is turned into a full URL
    // of this server.
    return {status, {{"Location", location}}, {}};
}

LocalHttpsServer::LocalHttpsServer(QObject *parent) : QObject(parent) {}

LocalHttpsServer::~LocalHttpsServer() = default;

bool LocalHttpsServer::listen()
{
    // Every call to listen reports a failed identity, since the identity is made only once.
    if (!identity().error.isEmpty()) {
        m_error = identity().error;
        return false;
    }
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(identity().certificate);
    configuration.setPrivateKey(identity().key);
    // The server asks clients for no certificate.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);

    m_server = new QSslServer(this);
    m_server->setSslConfiguration(configuration);
    // Each pending connection is handed to accept as it arrives; they are QSslSocket objects
    // because the server is a QSslServer.
    connect(m_server, &QSslServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket *socket = m_server->nextPendingConnection())
            accept(static_cast<QSslSocket *>(socket));
    });
    // No port is given, so the system picks a free one, which port() then reports.
    if (!m_server->listen(QHostAddress::LocalHost)) {
        m_error = m_server->errorString();
        return false;
    }
    return true;
}

QString LocalHttpsServer::errorString() const
{
    return m_error;
}

quint16 LocalHttpsServer::port() const
{
    // 0 until listen has made the server.
    return m_server ? m_server->serverPort() : 0;
}

QUrl LocalHttpsServer::url(const QByteArray &path) const
{
    return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(port()).arg(QString::fromUtf8(path)));
}

QSslCertificate LocalHttpsServer::certificate()
{
    return identity().certificate;
}

QSslConfiguration LocalHttpsServer::clientConfiguration()
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // The CA list is replaced by this certificate alone, so a client with this configuration
    // accepts this server's certificate and no other authority.
    configuration.setCaCertificates({identity().certificate});
    return configuration;
}

void LocalHttpsServer::enqueueResponse(const Response &response)
{
    // Queued responses answer requests in order, one per request, before the default is used.
    m_script.append(response);
}

void LocalHttpsServer::setDefaultResponse(const Response &response)
{
    m_defaultResponse = response;
}

bool LocalHttpsServer::waitForRequests(qsizetype count, int timeoutMilliseconds)
{
    // Counts every request recorded since the server started, not only new ones. The event loop
    // runs while waiting, so requests can arrive in the meantime; false on timeout.
    return QTest::qWaitFor([this, count] { return m_requests.size() >= count; },
                           timeoutMilliseconds);
}

void LocalHttpsServer::accept(QSslSocket *socket)
{
    // The socket is parented to the server, so open sockets are deleted with it; a disconnected
    // socket deletes itself later.
    socket->setParent(this);
    connect(socket, &QSslSocket::readyRead, this, [this, socket] { readFrom(socket); });
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    // Reads at once, in case bytes came in before readyRead was connected.
    readFrom(socket);
}

void LocalHttpsServer::readFrom(QSslSocket *socket)
{
    // Bytes of a request not yet complete stay with the socket that sent them.
    QByteArray buffer = socket->property("pending").toByteArray() + socket->readAll();
    // Until the blank line that ends the headers arrives, the bytes are kept and nothing is
    // answered.
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        socket->setProperty("pending", buffer);
        return;
    }
    // Lines are split at '\n' only, and trimming removes the '\r'; lines with no name before a
    // colon are skipped.
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    Request request;
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.append(
                {lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
    }
    // A missing or unreadable Content-Length counts as 0, so a request then needs only its
    // headers.
    const qsizetype length = request.header("Content-Length").toLongLong();
    // Waits for the whole body: with a Content-Length of 10 and only 6 bytes received after the
    // headers, the buffer is kept for the next read.
    if (buffer.size() - headerEnd - 4 < length) {
        socket->setProperty("pending", buffer);
        return;
    }
    request.body = buffer.mid(headerEnd + 4, length);
    socket->setProperty("pending", QByteArray());
    // The request is recorded and answered before requestReceived is emitted, so a slot sees it
    // already counted and its response already written.
    m_requests.append(request);
    respond(socket, request);
    Q_EMIT requestReceived(request);
}

void LocalHttpsServer::respond(QSslSocket *socket, const Request &)
{
    // Each request takes the next scripted response, or a copy of the default when the script is
    // empty.
    Response response = m_script.isEmpty() ? m_defaultResponse : m_script.takeFirst();
    QByteArray text = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
                      reasonPhrase(response.status) + "\r\n";
    for (auto &[key, value] : response.headers) {
        if (key.compare("Location", Qt::CaseInsensitive) == 0 && value.startsWith('/'))
            value = url(value).toEncoded();
        text += key + ": " + value + "\r\n";
    }
    // Content-Length is always added, taken from the size of the body.
    text += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    // One request per connection keeps the record simple; clients open a new one each time.
    text += "Connection: close\r\n\r\n" + response.body;
    socket->write(text);
    // Closes the connection once the written bytes have been sent.
    socket->disconnectFromHost();
}
