/*
 * Drives one request through a chain of Qt signals: the constructor checks the address and calls
 * connectTo(), which opens a TLS socket and writes the head and body once it is encrypted.
 * readAvailable() collects every arrival in m_buffer and lets parseHead() take the status and the
 * length, chunk and location headers. It then either reconnects for a redirect or, once enough has
 * arrived, hands over to finishBody(). Every outcome passes through finish(), which m_finished
 * limits to one completion, and the single-shot m_stall is restarted on each sign of progress, so
 * it measures silence, not total time.
 */
#include "platform/HttpsExchange.h"

#include <QCoreApplication>
#include <QSslSocket>

namespace {

bool isHttps(const QUrl &url)
{
    // A host is required because an address such as "https:/path" is valid yet names no server.
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

struct Chunks
{
    QByteArray body;
    bool complete = false;
    bool malformed = false;
};

// The body of a chunked response as far as `raw` holds it; trailers after the last chunk are
// ignored.
Chunks decodeChunked(const QByteArray &raw)
{
    Chunks chunks;
    qsizetype position = 0;
    for (;;) {
        // Each chunk is a hex size line, with any ';' extension cut off, then that many bytes and
        // a CRLF. For example, "5\r\nhello\r\n0\r\n\r\n" appends "hello", and then size 0 sets
        // complete. A missing line end or chunk data not yet arrived returns what was decoded so
        // far, with complete false.
        const qsizetype lineEnd = raw.indexOf("\r\n", position);
        if (lineEnd < 0)
            return chunks;
        QByteArray sizeText = raw.mid(position, lineEnd - position);
        if (const qsizetype extension = sizeText.indexOf(';'); extension >= 0)
            sizeText.truncate(extension);
        bool ok = false;
        const qint64 size = sizeText.trimmed().toLongLong(&ok, 16);
        if (!ok || size < 0) {
            chunks.malformed = true;
            return chunks;
        }
        if (size == 0) {
            chunks.complete = true;
            return chunks;
        }
        const qsizetype dataStart = lineEnd + 2;
        // The data and its closing CRLF must both be present; those two bytes are skipped, not
        // checked.
        if (raw.size() < dataStart + size + 2)
            return chunks;
        chunks.body += raw.mid(dataStart, size);
        position = dataStart + size + 2;
    }
}

} // namespace

QByteArray HttpsExchange::userAgent()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QByteArray("Brinvale") : "Brinvale/" + version.toLatin1();
}

QByteArray HttpsExchange::requestHead(const Request &request, const QUrl &url)
{
    // The target is the path and query only: a path /a with query b=1 and a fragment gives
    // "/a?b=1", and an empty path becomes "/".
    QByteArray target =
        url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (!target.startsWith('/'))
        target.prepend('/');
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    // A host holding ':' is an IPv6 literal, which the Host header needs in brackets.
    if (host.contains(':'))
        host = '[' + host + ']';
    // The port is named only when it differs from 443; for example, port 8443 gives "host:8443".
    if (const int port = url.port(443); port != 443)
        host += ':' + QByteArray::number(port);

    QByteArray head = request.method + ' ' + target + " HTTP/1.1\r\nHost: " + host +
                      "\r\nUser-Agent: " + userAgent() + "\r\n";
    // Only methods other than GET and HEAD announce a body, and Content-Length goes out even for
    // an empty one, as 0.
    if (request.method != "GET" && request.method != "HEAD") {
        if (!request.contentType.isEmpty())
            head += "Content-Type: " + request.contentType + "\r\n";
        head += "Content-Length: " + QByteArray::number(request.body.size()) + "\r\n";
    }
    // Closing lets the end of the connection mark the end of a body that has neither a length nor
    // chunks.
    head += "Connection: close\r\n\r\n";
    return head;
}

HttpsExchange::HttpsExchange(Request request, Completion done, QObject *parent)
    : QObject(parent), m_request(std::move(request)), m_done(std::move(done))
{
    // Each start() restarts the full interval, so the exchange fails only after this long with no
    // progress at all.
    m_stall.setSingleShot(true);
    m_stall.setInterval(m_request.stallTimeoutMilliseconds);
    connect(&m_stall, &QTimer::timeout, this, [this] {
        fail(Failure::network, QStringLiteral("The server did not answer in time"));
    });
    if (!isHttps(m_request.url)) {
        // Refused before any connection, and reported later like every other outcome.
        QTimer::singleShot(0, this, [this] { fail(Failure::insecureAddress); });
        return;
    }
    connectTo(m_request.url);
}

HttpsExchange::~HttpsExchange()
{
    abort();
}

void HttpsExchange::abort()
{
    // Setting m_finished and dropping m_done first turns any later finish() into a no-op; the
    // socket is disconnected from this before abort() so its own disconnected or error signals do
    // not re-enter the handlers.
    m_finished = true;
    m_done = nullptr;
    m_stall.stop();
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
        m_socket = nullptr;
    }
}

void HttpsExchange::connectTo(const QUrl &url)
{
    // A redirect reaches here from readAvailable(), inside the old socket's readyRead, so the old
    // socket is only scheduled for deletion.
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
    }
    m_url = url;
    // Everything parsed from the previous response is reset, but m_redirects is kept so the limit
    // counts the whole chain.
    m_buffer.clear();
    m_headParsed = false;
    m_status = 0;
    m_contentLength.reset();
    m_chunked = false;
    m_location.clear();

    m_socket = new QSslSocket(this);
    QSslConfiguration tls = m_request.tls;
    // Peer verification is forced whatever the request's configuration says, and only http/1.1 is
    // offered, since the answer is parsed as HTTP/1.1.
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    tls.setAllowedNextProtocols({QByteArrayLiteral("http/1.1")});
    m_socket->setSslConfiguration(tls);
    // Nothing is written before the handshake completes; the timer restarts here and on every
    // bytesWritten, so a large upload that keeps moving does not time out.
    connect(m_socket, &QSslSocket::encrypted, this, [this] {
        m_stall.start();
        m_socket->write(requestHead(m_request, m_url));
        if (m_request.method != "GET" && m_request.method != "HEAD")
            m_socket->write(m_request.body);
    });
    connect(m_socket, &QSslSocket::bytesWritten, this, [this] { m_stall.start(); });
    connect(m_socket, &QSslSocket::readyRead, this, &HttpsExchange::readAvailable);
    // Bytes may still be pending when the peer closes, so they are read first; a close before the
    // head fails, and a close after it ends the body.
    connect(m_socket, &QSslSocket::disconnected, this, [this] {
        readAvailable();
        if (m_finished)
            return;
        if (!m_headParsed)
            fail(Failure::network, QStringLiteral("The server closed the connection"));
        else
            finishBody();
    });
    connect(m_socket, &QSslSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        // A server that closes after its answer ends the body; disconnected() handles that.
        if (error != QAbstractSocket::RemoteHostClosedError)
            fail(Failure::network, m_socket->errorString());
    });
    m_stall.start();
    // url.port(443) gives 443 when the address names no port.
    m_socket->connectToHostEncrypted(url.host(), quint16(url.port(443)));
}

void HttpsExchange::readAvailable()
{
    if (m_finished || !m_socket)
        return;
    m_buffer += m_socket->readAll();
    m_stall.start();
    // The head is parsed once; until its closing blank line arrives, bytes only accumulate.
    if (!m_headParsed && !parseHead())
        return;
    if (m_finished)
        return;
    // A redirect is taken only with a Location header, resolved against the current address, so
    // "/next" keeps the scheme, host and port.
    if (isRedirect(m_status) && !m_location.isEmpty()) {
        const QUrl target = m_url.resolved(QUrl::fromEncoded(m_location));
        if (!isHttps(target)) {
            fail(Failure::insecureAddress);
            return;
        }
        // The counter spans every hop, so with maxRedirects 5 the sixth redirect fails.
        if (++m_redirects > m_request.maxRedirects) {
            fail(Failure::network, QStringLiteral("Too many redirects"));
            return;
        }
        // As browsers do: only 307 and 308 repeat the request as it was.
        if (m_status != 307 && m_status != 308) {
            m_request.method = "GET";
            m_request.body.clear();
            m_request.contentType.clear();
        }
        connectTo(target);
        return;
    }
    // A chunked body carries a few bytes of framing per chunk beyond its content.
    const qint64 rawLimit =
        m_chunked ? m_request.maxResponseBytes * 2 + 64 * 1024 : m_request.maxResponseBytes;
    // A declared length over the limit fails before the body arrives; the raw buffer is capped
    // with room for chunk framing (a 1 MiB limit allows 2 MiB plus 64 KiB of chunked bytes).
    if ((m_contentLength && *m_contentLength > m_request.maxResponseBytes) ||
        m_buffer.size() > rawLimit) {
        fail(Failure::tooLarge);
        return;
    }
    // Completes as soon as the declared length or the last chunk is in; a body with neither ends
    // only through disconnected().
    if (m_contentLength && m_buffer.size() >= *m_contentLength)
        finishBody();
    else if (m_chunked && decodeChunked(m_buffer).complete)
        finishBody();
}

bool HttpsExchange::parseHead()
{
    for (;;) {
        // Loops so that each interim head is removed from the buffer and the next head is sought
        // in what follows.
        const qsizetype end = m_buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            // A head still without its blank line after 64 KiB counts as malformed rather than
            // buffering without end.
            if (m_buffer.size() > 64 * 1024)
                fail(Failure::network, QStringLiteral("The server's answer is malformed"));
            return false;
        }
        const QList<QByteArray> lines = m_buffer.left(end).split('\n');
        // For example, "HTTP/1.1 302 Found" gives 302; a version other than HTTP/1.x or a status
        // outside 100..999 fails.
        const QList<QByteArray> statusLine = lines.first().trimmed().split(' ');
        bool ok = false;
        const int status = statusLine.value(1).toInt(&ok);
        if (!statusLine.first().startsWith("HTTP/1.") || !ok || status < 100 || status > 999) {
            fail(Failure::network, QStringLiteral("The server's answer is malformed"));
            return false;
        }
        m_buffer.remove(0, end + 4);
        // An interim answer (100 Continue and the like) is followed by the real one.
        if (status < 200)
            continue;
        m_status = status;
        // Splitting on '\n' leaves a '\r' that trimming removes; names compare in lower case, and
        // a repeated header keeps its last value.
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = lines[i].left(colon).trimmed().toLower();
            const QByteArray value = lines[i].mid(colon + 1).trimmed();
            if (name == "content-length") {
                const qint64 length = value.toLongLong(&ok);
                if (!ok || length < 0) {
                    fail(Failure::network, QStringLiteral("The server's answer is malformed"));
                    return false;
                }
                m_contentLength = length;
            } else if (name == "transfer-encoding") {
                m_chunked = value.toLower().contains("chunked");
            } else if (name == "location") {
                m_location = value;
            }
        }
        // With chunked transfer any Content-Length is ignored, so the end is found from the chunks
        // alone.
        if (m_chunked)
            m_contentLength.reset();
        m_headParsed = true;
        return true;
    }
}

void HttpsExchange::finishBody()
{
    Response response;
    response.status = m_status;
    if (m_chunked) {
        const Chunks chunks = decodeChunked(m_buffer);
        if (chunks.malformed || !chunks.complete) {
            fail(Failure::network, QStringLiteral("The server's answer is incomplete"));
            return;
        }
        response.body = chunks.body;
    } else if (m_contentLength) {
        if (m_buffer.size() < *m_contentLength) {
            fail(Failure::network, QStringLiteral("The server's answer is incomplete"));
            return;
        }
        // Bytes beyond the declared length are dropped.
        response.body = m_buffer.left(*m_contentLength);
    } else {
        // Neither length nor chunks: the body ends where the server closed the connection.
        response.body = m_buffer;
    }
    // The decoded body is checked too, since the raw cap for chunked bodies allows more than the
    // limit.
    if (response.body.size() > m_request.maxResponseBytes) {
        fail(Failure::tooLarge);
        return;
    }
    finish(std::move(response));
}

void HttpsExchange::fail(Failure failure, const QString &detail)
{
    Response response;
    response.failure = failure;
    // The status seen so far is kept, so a size failure on a 200 can be told from a network
    // failure before any answer (status 0).
    response.status = m_status;
    response.detail = detail;
    finish(std::move(response));
}

void HttpsExchange::finish(Response response)
{
    if (m_finished)
        return;
    // m_done is moved out before abort() clears it, so the completion still runs once.
    const Completion done = std::move(m_done);
    abort();
    // The completion may delete this object: nothing of it is touched afterwards.
    if (done)
        done(response);
}
