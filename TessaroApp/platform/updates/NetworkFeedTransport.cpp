/*
 * Fetches one address for the updater by wrapping each get in an HttpsExchange and turning its
 * response into a FeedTransportResult. Each call builds a request with a stall timeout, the
 * caller's size cap and, when set, the test certificates. The exchange is parented to this
 * transport and schedules its own deletion from its completion. The exchange's failures map onto
 * the transport's failure kinds, a status outside 2xx becomes a network failure, and only a 2xx
 * answer carries a body.
 */
#include "platform/updates/NetworkFeedTransport.h"

#include "platform/HttpsExchange.h"

#include <memory>

namespace {

// A stalled server must not keep the check running for ever.
constexpr int transferTimeoutMilliseconds = 60 * 1000;

} // namespace

NetworkFeedTransport::NetworkFeedTransport(QObject *parent) : QObject(parent) {}

void NetworkFeedTransport::setTrustedCertificates(const QList<QSslCertificate> &certificates)
{
    m_trusted = certificates;
}

void NetworkFeedTransport::get(const QUrl &url, qint64 maxBytes,
                               std::function<void(const FeedTransportResult &)> done)
{
    HttpsExchange::Request request;
    request.url = url;
    request.stallTimeoutMilliseconds = transferTimeoutMilliseconds;
    request.maxResponseBytes = maxBytes;
    // An empty list leaves the request's TLS configuration untouched.
    if (!m_trusted.isEmpty())
        request.tls.setCaCertificates(m_trusted);
    // The completion never runs inside the constructor, so the exchange is known by then.
    auto self = std::make_shared<HttpsExchange *>(nullptr);
    *self = new HttpsExchange(
        std::move(request),
        [self, done = std::move(done)](const HttpsExchange::Response &response) {
            (*self)->deleteLater();
            FeedTransportResult result;
            if (response.failure) {
                switch (*response.failure) {
                case HttpsExchange::Failure::insecureAddress:
                    result.failure = FeedTransportFailure::insecureAddress;
                    break;
                case HttpsExchange::Failure::tooLarge:
                    result.failure = FeedTransportFailure::tooLarge;
                    break;
                case HttpsExchange::Failure::network:
                    result.failure = FeedTransportFailure::network;
                    result.detail = response.detail;
                    break;
                }
            } else if (response.status < 200 || response.status >= 300) {
                // A 404 gives the detail "The server answered 404"; a 3xx answer lands here too.
                result.failure = FeedTransportFailure::network;
                result.detail = QStringLiteral("The server answered %1").arg(response.status);
            } else {
                result.body = response.body;
            }
            // Called once, from the exchange's completion, after its deletion has been scheduled.
            done(result);
        },
        this);
}
