#include "platform/HttpsUploader.h"

#include "platform/HttpsExchange.h"

#include <memory>
#include <utility>

HttpsUploader::HttpsUploader(QSslConfiguration configuration, QObject *parent)
    : QObject(parent), m_configuration(std::move(configuration))
{}

HttpsUploader::~HttpsUploader()
{
    cancelAll();
}

void HttpsUploader::post(const QUrl &url, const QByteArray &contentType, const QByteArray &body,
                         Completion done)
{
    HttpsExchange::Request request;
    request.method = "POST";
    request.url = url;
    request.contentType = contentType;
    request.body = body;
    request.tls = m_configuration;
    request.stallTimeoutMilliseconds = m_transferTimeout;
    // Endpoints answer an upload with a few bytes at most.
    request.maxResponseBytes = 64 * 1024;
    // The completion never runs inside the constructor, so the exchange is known by then.
    auto self = std::make_shared<HttpsExchange *>(nullptr);
    auto *exchange = new HttpsExchange(
        std::move(request),
        [this, self, done = std::move(done)](const HttpsExchange::Response &response) {
            m_inFlight.remove(*self);
            (*self)->deleteLater();
            // A redirect that left https ends as a failure without a status.
            if (done)
                done(!response.failure && response.status >= 200 && response.status < 300);
        },
        this);
    *self = exchange;
    m_inFlight.insert(exchange);
}

void HttpsUploader::cancelAll()
{
    const QSet<HttpsExchange *> exchanges = std::exchange(m_inFlight, {});
    for (HttpsExchange *exchange : exchanges) {
        exchange->abort();
        exchange->deleteLater();
    }
}
