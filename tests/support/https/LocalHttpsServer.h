#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QUrl>

class QSslServer;
class QSslSocket;

// An HTTPS server on the loopback address for tests of our network clients. It serves with a
// self-signed certificate made when the first server of the process starts (no key is kept in
// the repository), answers every request from a script of responses and records what it got.
// A client under test trusts this certificate, and only it, through clientConfiguration().
class LocalHttpsServer final : public QObject
{
    Q_OBJECT

public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    struct Request
    {
        QByteArray method;
        // The path with its query, as the request line gave it.
        QByteArray target;
        Headers headers;
        QByteArray body;

        // The first header of that name (compared without case), or empty.
        QByteArray header(const QByteArray &name) const;
    };

    struct Response
    {
        int status = 200;
        Headers headers;
        QByteArray body;

        // A redirect to `location` (absolute, or a path on this server).
        static Response redirect(const QByteArray &location, int status = 302);
    };

    explicit LocalHttpsServer(QObject *parent = nullptr);
    ~LocalHttpsServer() override;

    // Listens on 127.0.0.1 at a free port. False, with errorString(), when the certificate
    // could not be made or the port not opened.
    bool listen();
    QString errorString() const;

    quint16 port() const;
    // https://127.0.0.1:<port><path>
    QUrl url(const QByteArray &path = "/") const;

    // The certificate the server presents: issued for 127.0.0.1 and localhost.
    static QSslCertificate certificate();
    // The default client configuration with this server's certificate as the only trusted one.
    static QSslConfiguration clientConfiguration();

    // Responses handed out in order, one per request; once they are used up every further
    // request gets the default response (200 with an empty body unless set).
    void enqueueResponse(const Response &response);
    void setDefaultResponse(const Response &response);

    QList<Request> requests() const { return m_requests; }
    // Runs the event loop until `count` requests have arrived or `timeoutMilliseconds` passed.
    bool waitForRequests(qsizetype count, int timeoutMilliseconds = 5000);

Q_SIGNALS:
    void requestReceived(const LocalHttpsServer::Request &request);

private:
    void accept(QSslSocket *socket);
    void readFrom(QSslSocket *socket);
    void respond(QSslSocket *socket, const Request &request);

    QSslServer *m_server = nullptr;
    QString m_error;
    QList<Response> m_script;
    Response m_defaultResponse;
    QList<Request> m_requests;
};
