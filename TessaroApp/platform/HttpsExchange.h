#pragma once

#include <QByteArray>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <optional>

class QSslSocket;

// One HTTP/1.1 request over TLS, written by hand so that it carries exactly the headers named
// here: Host, a fixed User-Agent, Content-Type and Content-Length when there is a body, and
// "Connection: close". Qt's own client adds the user's languages, a browser's user agent and
// compression offers to every request, which would tell a diagnostics endpoint more than it
// is meant to learn.
//
// Only https addresses are contacted; a redirect is followed only to another https address.
// The peer is verified against the configuration's certificates (the system's by default) and
// the address's host name.
class HttpsExchange final : public QObject
{
    Q_OBJECT

public:
    enum class Failure
    {
        // The address, or an address it redirected to, is not https.
        insecureAddress,
        // The response body would be larger than allowed.
        tooLarge,
        // The connection, the TLS handshake, the server or the timeout failed.
        network,
    };

    struct Request
    {
        QByteArray method = "GET";
        QUrl url;
        QByteArray contentType;
        QByteArray body;
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        // How long the exchange may go without progress.
        int stallTimeoutMilliseconds = 30000;
        qint64 maxResponseBytes = qint64(1) << 30;
        int maxRedirects = 5;
    };

    struct Response
    {
        std::optional<Failure> failure;
        // The final status (after redirects); 0 when none arrived.
        int status = 0;
        QByteArray body;
        QString detail;
    };

    using Completion = std::function<void(const Response &)>;

    // The User-Agent of every request: "Brinvale/<version>", or "Brinvale" without a version.
    static QByteArray userAgent();
    // The bytes sent for `request` to `url`, without the body.
    static QByteArray requestHead(const Request &request, const QUrl &url);

    // Starts the exchange; `done` runs once, later, on this thread, unless abort() came first.
    HttpsExchange(Request request, Completion done, QObject *parent = nullptr);
    ~HttpsExchange() override;

    // Drops the connection; the completion never runs.
    void abort();

private:
    void connectTo(const QUrl &url);
    void readAvailable();
    bool parseHead();
    void finishBody();
    void finish(Response response);
    void fail(Failure failure, const QString &detail = {});

    Request m_request;
    Completion m_done;
    QUrl m_url;
    QSslSocket *m_socket = nullptr;
    QTimer m_stall;
    int m_redirects = 0;
    QByteArray m_buffer;
    bool m_headParsed = false;
    int m_status = 0;
    std::optional<qint64> m_contentLength;
    bool m_chunked = false;
    QByteArray m_location;
    bool m_finished = false;
};
