#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// Why a fetch brought nothing back.
enum class FeedTransportFailure
{
    // The address, or an address it redirected to, is not https.
    insecureAddress,
    // The body would be larger than the caller allows.
    tooLarge,
    // The connection, the TLS handshake or the server failed.
    network,
};

struct FeedTransportResult
{
    QByteArray body;
    std::optional<FeedTransportFailure> failure;
    // The transport's own description of a network failure, for the error window.
    QString detail;
};

// Fetches one https resource. The update framework reaches the network only through this, so
// tests hand it a fake and never leave the machine.
class FeedTransport
{
public:
    virtual ~FeedTransport() = default;
    // Calls `done` once, later, on the calling thread, with the body or the failure; a body
    // growing beyond `maxBytes` ends the fetch as `tooLarge`.
    virtual void get(const QUrl &url, qint64 maxBytes,
                     std::function<void(const FeedTransportResult &)> done) = 0;
};
