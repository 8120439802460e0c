#pragma once

#include "platform/updates/FeedTransport.h"

#include <QList>
#include <QObject>
#include <QSslCertificate>

// FeedTransport over HttpsExchange. Only https is fetched: a non-https address fails before
// any request, and so does every redirect whose target is not https. A request carries no
// language, cookie or browser identity.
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
    QList<QSslCertificate> m_trusted;
};
