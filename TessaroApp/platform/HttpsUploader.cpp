#include "platform/HttpsUploader.h"

#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

HttpsUploader::HttpsUploader(QSslConfiguration configuration, QObject *parent)
    : QObject(parent), m_network(new QNetworkAccessManager(this)),
      m_configuration(std::move(configuration))
{}

HttpsUploader::~HttpsUploader()
{
    cancelAll();
}

void HttpsUploader::post(const QUrl &url, const QByteArray &contentType, const QByteArray &body,
                         Completion done)
{
    if (!url.isValid() || url.scheme() != QLatin1String("https")) {
        QMetaObject::invokeMethod(
            this, [done = std::move(done)] { done(false); }, Qt::QueuedConnection);
        return;
    }
    QNetworkRequest request(url);
    request.setSslConfiguration(m_configuration);
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setTransferTimeout(m_transferTimeout);
    QNetworkReply *reply = m_network->post(request, body);
    m_inFlight.insert(reply, std::move(done));
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        const Completion done = m_inFlight.take(reply);
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // A redirect that left https ends here without a 2xx status.
        const bool delivered = reply->error() == QNetworkReply::NoError && status >= 200 &&
                               status < 300 && reply->url().scheme() == QLatin1String("https");
        if (done)
            done(delivered);
    });
}

void HttpsUploader::cancelAll()
{
    const QList<QNetworkReply *> replies = m_inFlight.keys();
    m_inFlight.clear();
    for (QNetworkReply *reply : replies) {
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}
