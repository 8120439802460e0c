#pragma once

#include <QByteArray>
#include <QUrl>

#include <functional>

// Sends a request body to an https address and tells, later and on the calling thread, whether
// the server took it. Never blocks; tests replace it with a fake.
class HttpsUploading
{
public:
    using Completion = std::function<void(bool delivered)>;

    virtual ~HttpsUploading() = default;
    // `done` runs once, after this call returned: delivered is true only for a 2xx answer.
    // Anything but an https address is refused.
    virtual void post(const QUrl &url, const QByteArray &contentType, const QByteArray &body,
                      Completion done) = 0;
    // Abandons every request in flight; their completions never run.
    virtual void cancelAll() = 0;
};
