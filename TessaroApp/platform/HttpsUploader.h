#pragma once

#include "platform/HttpsUploading.h"

#include <QObject>
#include <QSet>
#include <QSslConfiguration>

class HttpsExchange;

// HTTPS uploads: https addresses only, redirects followed only to https, the peer verified
// against the given TLS configuration (the system's trusted certificates by default). Each
// request carries only the headers HttpsExchange writes: no language, no cookies, no browser
// identity. Addresses are never logged: they may carry an endpoint key.
class HttpsUploader final : public QObject, public HttpsUploading
{
    Q_OBJECT

public:
    explicit HttpsUploader(
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration(),
        QObject *parent = nullptr);
    ~HttpsUploader() override;

    void post(const QUrl &url, const QByteArray &contentType, const QByteArray &body,
              Completion done) override;
    void cancelAll() override;

    // How long a request may stall before it counts as failed.
    void setTransferTimeout(int milliseconds) { m_transferTimeout = milliseconds; }

private:
    QSslConfiguration m_configuration;
    QSet<HttpsExchange *> m_inFlight;
    int m_transferTimeout = 30000;
};
