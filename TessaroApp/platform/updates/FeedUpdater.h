#pragma once

#include "platform/updates/AppcastReader.h"
#include "platform/updates/UpdateSignatureVerifier.h"

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class FeedTransport;
struct FeedTransportResult;
class FeedUpdater;

// Names the channels, besides stable, whose releases the updater may offer.
class FeedUpdaterDelegate
{
public:
    virtual ~FeedUpdaterDelegate() = default;
    virtual QSet<QString> allowedChannels(const FeedUpdater &updater) const = 0;
};

// What went wrong in a check or a download.
enum class FeedUpdateFailure
{
    // The feed could not be fetched (network, TLS, server).
    feedUnreachable,
    // The feed is not a readable update feed, or is larger than any real feed.
    feedUnreadable,
    // An address of the feed or the download, or a redirect, is not https.
    insecureAddress,
    // The download could not be fetched, or is larger than any real release.
    downloadFailed,
    // The download could not be written to the download folder.
    saveFailed,
    // The download is not signed, or not by this build's key; it has been deleted.
    signatureFailure,
};

// Shows the updater's windows. Every call returns at once; windows stay up on their own.
class FeedUpdateUserDriver
{
public:
    virtual ~FeedUpdateUserDriver() = default;
    virtual void showUpToDate(const QString &currentVersion) = 0;
    // `download` saves and verifies the release; call it only when the user asks.
    virtual void showUpdateFound(const AppcastItem &item, const QString &currentVersion,
                                 std::function<void()> download) = 0;
    // `detail` is the transport's own description of a network failure, or empty.
    virtual void showFailure(FeedUpdateFailure failure, const QString &detail) = 0;
};

struct FeedUpdaterSettings
{
    using SignatureCheck = std::function<bool(
        const QByteArray &publicKey, const QString &signatureBase64, const QByteArray &message)>;

    QUrl feedURL;
    // The raw 32-byte Ed25519 key that signs downloads.
    QByteArray publicKey;
    QString currentVersion;
    QString downloadFolder;
    std::function<void(const QString &filePath)> showInFileManager;
    qint64 maxFeedBytes = 4 * 1024 * 1024;
    qint64 maxDownloadBytes = qint64(1024) * 1024 * 1024;
    // Runs on a worker thread with the download as written to disk.
    SignatureCheck verifySignature = &UpdateSignatureVerifier::verify;

    // The feed address and key from the build's info dictionary, the running program's
    // version, the user's download folder and the desktop's file manager.
    static FeedUpdaterSettings bundled(const std::optional<QJsonObject> &infoDictionary);
};

// Checks the update feed when the user asks, and only then: nothing is fetched when it starts.
// It offers the newest release on an allowed channel that is newer than the running build, and
// when the user chooses to download it, saves the file to the download folder, checks its
// signature and shows it in the file manager. Nothing downloaded is ever opened, run or
// installed; the user installs a release the way they installed this one.
class FeedUpdater : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)
public:
    FeedUpdater(FeedUpdaterSettings settings, std::unique_ptr<FeedTransport> transport,
                std::unique_ptr<FeedUpdateUserDriver> userDriver, FeedUpdaterDelegate *delegate,
                QObject *parent = nullptr);
    ~FeedUpdater() override;

    // From here on a check may start.
    void start();
    // True once started and while no check or download runs.
    bool canCheckForUpdates() const { return m_canCheck; }
    // A user-initiated check; does nothing while it cannot check.
    void checkForUpdates();

    // Only https addresses with a host are ever fetched or handed to the desktop.
    static bool isOpenable(const QUrl &url);

Q_SIGNALS:
    void canCheckForUpdatesChanged(bool canCheck);

private:
    void setCanCheck(bool canCheck);
    void finishCheck(const FeedTransportResult &result);
    void download(const AppcastItem &item);
    void finishDownload(const AppcastItem &item, const FeedTransportResult &result);

    FeedUpdaterSettings m_settings;
    std::unique_ptr<FeedTransport> m_transport;
    std::unique_ptr<FeedUpdateUserDriver> m_userDriver;
    FeedUpdaterDelegate *m_delegate;
    bool m_canCheck = false;
};
