#pragma once

#include "platform/updates/FeedTransport.h"

#include <QList>
#include <QObject>
#include <QSslCertificate>

class QNetworkAccessManager;

// FeedTransport over QNetworkAccessManager. Only https is fetched: a non-https address fails
// before any request, and so does every redirect whose target is not https.
class NetworkFeedTransport : public QObject, public FeedTransport
{
    Q_OBJECT
public:
    explicit NetworkFeedTransport(QObject *parent = nullptr);

    // Certificates trusted in place of the system's authorities; for a local test server.
    void setTrustedCertificates(const QList<QSslCertificate> &certificates);

    void get(const QUrl &url, qint64 maxBytes,
             std::function<void(const FeedTransportResult &)> done) override;

private:
    QNetworkAccessManager *m_network;
    QList<QSslCertificate> m_trusted;
};
