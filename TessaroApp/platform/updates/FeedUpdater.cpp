#include "platform/updates/FeedUpdater.h"

#include "platform/FileManager.h"
#include "platform/updates/FeedTransport.h"
#include "platform/updates/FeedUpdaterKeys.h"
#include "platform/updates/UpdateSignatureVerifier.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFutureWatcher>
#include <QJsonValue>
#include <QPointer>
#include <QStandardPaths>
#include <QtConcurrent>

namespace {

struct SavedDownload
{
    QString path;
    std::optional<FeedUpdateFailure> failure;
};

// The download's own file name, reduced to characters that cannot change where it lands or how
// a shell reads it.
QString safeFileName(const QUrl &url)
{
    QString name;
    for (const QChar c : url.fileName()) {
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
            c == u'.' || c == u'-' || c == u'_' || c == u'+')
            name.append(c);
    }
    while (name.startsWith(u'.'))
        name.remove(0, 1);
    return name.isEmpty() ? QStringLiteral("Brinvale-update") : name;
}

// Writes the download beside whatever the folder already holds (never over it), then checks
// the signature of the file as written; a file that fails is deleted again.
SavedDownload saveVerified(const QString &folder, const QString &fileName, const QByteArray &body,
                           const QByteArray &publicKey, const QString &signature)
{
    if (!QDir().mkpath(folder))
        return {{}, FeedUpdateFailure::saveFailed};
    // "Brinvale-2.0.tar.gz" becomes "Brinvale-2.0-2.tar.gz" when the name is taken.
    qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot > 0 && fileName.left(dot).endsWith(QStringLiteral(".tar")))
        dot -= 4;
    const QString stem = dot > 0 ? fileName.left(dot) : fileName;
    const QString suffix = fileName.mid(stem.size());
    QFile file;
    for (int attempt = 1; attempt < 1000; ++attempt) {
        const QString name =
            attempt == 1 ? fileName : stem + u'-' + QString::number(attempt) + suffix;
        file.setFileName(QDir(folder).filePath(name));
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            break;
        if (!file.exists())
            return {{}, FeedUpdateFailure::saveFailed};
    }
    if (!file.isOpen())
        return {{}, FeedUpdateFailure::saveFailed};
    const bool written = file.write(body) == body.size() && file.flush();
    file.close();
    if (!written) {
        file.remove();
        return {{}, FeedUpdateFailure::saveFailed};
    }
    QByteArray saved;
    if (file.open(QIODevice::ReadOnly))
        saved = file.readAll();
    file.close();
    if (saved.size() != body.size() ||
        !UpdateSignatureVerifier::verify(publicKey, signature, saved)) {
        file.remove();
        return {{}, FeedUpdateFailure::signatureFailure};
    }
    return {file.fileName(), std::nullopt};
}

} // namespace

FeedUpdaterSettings FeedUpdaterSettings::bundled(const std::optional<QJsonObject> &infoDictionary)
{
    FeedUpdaterSettings settings;
    if (infoDictionary) {
        settings.feedURL =
            QUrl(infoDictionary->value(FeedUpdaterKeys::feedURL()).toString().trimmed(),
                 QUrl::StrictMode);
        settings.publicKey = QByteArray::fromBase64(
            infoDictionary->value(FeedUpdaterKeys::publicKey()).toString().trimmed().toLatin1());
    }
    settings.currentVersion = QCoreApplication::applicationVersion();
    settings.downloadFolder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (settings.downloadFolder.isEmpty())
        settings.downloadFolder = QDir::homePath();
    settings.showInFileManager = &FileManager::showItem;
    return settings;
}

FeedUpdater::FeedUpdater(FeedUpdaterSettings settings, std::unique_ptr<FeedTransport> transport,
                         std::unique_ptr<FeedUpdateUserDriver> userDriver,
                         FeedUpdaterDelegate *delegate, QObject *parent)
    : QObject(parent), m_settings(std::move(settings)), m_transport(std::move(transport)),
      m_userDriver(std::move(userDriver)), m_delegate(delegate)
{}

FeedUpdater::~FeedUpdater() = default;

bool FeedUpdater::isOpenable(const QUrl &url)
{
    return url.isValid() && url.scheme() == u"https" && !url.host().isEmpty();
}

void FeedUpdater::start()
{
    setCanCheck(true);
}

void FeedUpdater::setCanCheck(bool canCheck)
{
    if (canCheck == m_canCheck)
        return;
    m_canCheck = canCheck;
    Q_EMIT canCheckForUpdatesChanged(canCheck);
}

void FeedUpdater::checkForUpdates()
{
    if (!m_canCheck)
        return;
    setCanCheck(false);
    if (!isOpenable(m_settings.feedURL)) {
        setCanCheck(true);
        m_userDriver->showFailure(FeedUpdateFailure::insecureAddress, {});
        return;
    }
    QPointer<FeedUpdater> self(this);
    m_transport->get(m_settings.feedURL, m_settings.maxFeedBytes,
                     [self](const FeedTransportResult &result) {
                         if (self)
                             self->finishCheck(result);
                     });
}

void FeedUpdater::finishCheck(const FeedTransportResult &result)
{
    setCanCheck(true);
    if (result.failure) {
        switch (*result.failure) {
        case FeedTransportFailure::insecureAddress:
            m_userDriver->showFailure(FeedUpdateFailure::insecureAddress, {});
            return;
        case FeedTransportFailure::tooLarge:
            m_userDriver->showFailure(FeedUpdateFailure::feedUnreadable, {});
            return;
        case FeedTransportFailure::network:
            m_userDriver->showFailure(FeedUpdateFailure::feedUnreachable, result.detail);
            return;
        }
    }
    const std::optional<QList<AppcastItem>> items = AppcastReader::read(result.body);
    if (!items) {
        m_userDriver->showFailure(FeedUpdateFailure::feedUnreadable, {});
        return;
    }
    const QSet<QString> allowed = m_delegate ? m_delegate->allowedChannels(*this) : QSet<QString>{};
    const std::optional<AppcastItem> newest =
        AppcastReader::newestOffered(*items, m_settings.currentVersion, allowed);
    if (!newest) {
        m_userDriver->showUpToDate(m_settings.currentVersion);
        return;
    }
    QPointer<FeedUpdater> self(this);
    const AppcastItem item = *newest;
    m_userDriver->showUpdateFound(item, m_settings.currentVersion, [self, item] {
        if (self)
            self->download(item);
    });
}

void FeedUpdater::download(const AppcastItem &item)
{
    if (!m_canCheck)
        return;
    if (!isOpenable(item.downloadURL)) {
        m_userDriver->showFailure(FeedUpdateFailure::insecureAddress, {});
        return;
    }
    setCanCheck(false);
    QPointer<FeedUpdater> self(this);
    m_transport->get(item.downloadURL, m_settings.maxDownloadBytes,
                     [self, item](const FeedTransportResult &result) {
                         if (self)
                             self->finishDownload(item, result);
                     });
}

void FeedUpdater::finishDownload(const AppcastItem &item, const FeedTransportResult &result)
{
    if (result.failure) {
        setCanCheck(true);
        m_userDriver->showFailure(result.failure == FeedTransportFailure::insecureAddress
                                      ? FeedUpdateFailure::insecureAddress
                                      : FeedUpdateFailure::downloadFailed,
                                  result.detail);
        return;
    }
    // Writing and checking a large file would hold the window still; both run in the pool.
    auto *watcher = new QFutureWatcher<SavedDownload>(this);
    connect(watcher, &QFutureWatcher<SavedDownload>::finished, this, [this, watcher] {
        watcher->deleteLater();
        const SavedDownload saved = watcher->result();
        setCanCheck(true);
        if (saved.failure) {
            m_userDriver->showFailure(*saved.failure, {});
            return;
        }
        if (m_settings.showInFileManager)
            m_settings.showInFileManager(saved.path);
    });
    watcher->setFuture(QtConcurrent::run(saveVerified, m_settings.downloadFolder,
                                         safeFileName(item.downloadURL), result.body,
                                         m_settings.publicKey, item.signature));
}
