#include "platform/updates/NetworkFeedTransport.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>

#include <memory>

namespace {

// A stalled server must not keep the check running for ever.
constexpr int transferTimeoutMilliseconds = 60 * 1000;

bool isHttps(const QUrl &url)
{
    return url.isValid() && url.scheme() == u"https" && !url.host().isEmpty();
}

} // namespace

NetworkFeedTransport::NetworkFeedTransport(QObject *parent)
    : QObject(parent), m_network(new QNetworkAccessManager(this))
{}

void NetworkFeedTransport::setTrustedCertificates(const QList<QSslCertificate> &certificates)
{
    m_trusted = certificates;
}

void NetworkFeedTransport::get(const QUrl &url, qint64 maxBytes,
                               std::function<void(const FeedTransportResult &)> done)
{
    if (!isHttps(url)) {
        QTimer::singleShot(0, this, [done] {
            done(FeedTransportResult{{}, FeedTransportFailure::insecureAddress, {}});
        });
        return;
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setTransferTimeout(transferTimeoutMilliseconds);
    if (!m_trusted.isEmpty()) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.setCaCertificates(m_trusted);
        request.setSslConfiguration(ssl);
    }
    QNetworkReply *reply = m_network->get(request);
    auto failure = std::make_shared<std::optional<FeedTransportFailure>>();

    connect(reply, &QNetworkReply::redirected, reply, [reply, failure](const QUrl &target) {
        if (isHttps(target)) {
            Q_EMIT reply->redirectAllowed();
            return;
        }
        *failure = FeedTransportFailure::insecureAddress;
        reply->abort();
    });
    auto tooLarge = [reply, failure, maxBytes](qint64 size) {
        if (size <= maxBytes)
            return;
        *failure = FeedTransportFailure::tooLarge;
        reply->abort();
    };
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, tooLarge] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid())
            tooLarge(length.toLongLong());
    });
    connect(reply, &QNetworkReply::downloadProgress, reply,
            [tooLarge](qint64 received, qint64) { tooLarge(received); });
    connect(reply, &QNetworkReply::finished, this, [reply, failure, done] {
        reply->deleteLater();
        FeedTransportResult result;
        if (*failure) {
            result.failure = *failure;
        } else if (reply->error() != QNetworkReply::NoError) {
            result.failure = FeedTransportFailure::network;
            result.detail = reply->errorString();
        } else {
            result.body = reply->readAll();
        }
        done(result);
    });
}
