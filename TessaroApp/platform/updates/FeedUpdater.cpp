#include "platform/updates/FeedUpdater.h"

#include "platform/FileManager.h"
#include "platform/updates/FeedTransport.h"
#include "platform/updates/FeedUpdaterKeys.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFutureWatcher>
#include <QJsonValue>
#include <QPointer>
#include <QStandardPaths>
#include <QtConcurrent>

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Where a download is written and checked: hidden, so nothing in the folder looks like the
// release before its signature was checked. The writer holds a lock on it until it is renamed.
const QString temporaryPrefix = QStringLiteral(".brinvale-download-");
// A file name's limit on Linux file systems, in bytes; names here are ASCII.
constexpr qsizetype maxNameBytes = 255;

// The name of the `attempt`-th try: "Brinvale-2.0.tar.gz", then "Brinvale-2.0-2.tar.gz", each
// shortened to fit, keeping its extension and number.
QString candidateName(const QString &fileName, int attempt)
{
    qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot > 0 && fileName.left(dot).endsWith(QStringLiteral(".tar")))
        dot -= 4;
    // Something after a dot that long is no extension.
    if (dot > 0 && fileName.size() - dot > 16)
        dot = -1;
    const QString stem = dot > 0 ? fileName.left(dot) : fileName;
    const QString suffix = fileName.mid(stem.size());
    const QString number = attempt == 1 ? QString() : u'-' + QString::number(attempt);
    return stem.left(maxNameBytes - suffix.size() - number.size()) + number + suffix;
}

bool writeAll(int descriptor, const QByteArray &data)
{
    qsizetype written = 0;
    while (written < data.size()) {
        const ssize_t count =
            ::write(descriptor, data.constData() + written, size_t(data.size() - written));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        written += count;
    }
    return true;
}

QByteArray readAll(int descriptor, qsizetype expected)
{
    QByteArray data(expected + 1, Qt::Uninitialized);
    qsizetype read = 0;
    while (read < data.size()) {
        const ssize_t count =
            ::pread(descriptor, data.data() + read, size_t(data.size() - read), off_t(read));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        read += count;
    }
    data.truncate(read);
    return data;
}

// Renames without ever replacing: false with EEXIST when `to` is taken.
bool renameNoReplace(const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without RENAME_NOREPLACE: a hard link fails on a taken name just the same.
    if (::link(from.constData(), to.constData()) != 0)
        return false;
    ::unlink(from.constData());
    return true;
}

// Writes the download under a hidden temporary name in the folder, checks the signature of the
// file as written, and only then gives it its own name, beside whatever the folder already
// holds (never over it). A file that fails is deleted; one left by a run that was killed
// meanwhile is removed by the next check.
SavedDownload saveVerified(const QString &folder, const QString &fileName, const QByteArray &body,
                           const FeedUpdaterSettings::SignatureCheck &verify,
                           const QByteArray &publicKey, const QString &signature)
{
    if (!QDir().mkpath(folder))
        return {{}, FeedUpdateFailure::saveFailed};
    const QByteArray pattern =
        QFile::encodeName(QDir(folder).filePath(temporaryPrefix + QStringLiteral("XXXXXX")));
    QByteArray temporary;
    int descriptor = -1;
    // A sweep of leftovers (this check's own, or another Brinvale's) can take the new file's
    // lock before it is ours and remove it; a file found unlinked once locked is made again.
    for (int attempt = 0; attempt < 10 && descriptor < 0; ++attempt) {
        temporary = pattern;
        descriptor = ::mkostemp(temporary.data(), O_CLOEXEC);
        if (descriptor < 0)
            return {{}, FeedUpdateFailure::saveFailed};
        struct stat status
        {};
        if (::flock(descriptor, LOCK_EX) != 0 || ::fstat(descriptor, &status) != 0 ||
            status.st_nlink == 0) {
            ::close(descriptor);
            descriptor = -1;
        }
    }
    if (descriptor < 0)
        return {{}, FeedUpdateFailure::saveFailed};
    const auto discard = [&](FeedUpdateFailure failure) {
        ::unlink(temporary.constData());
        ::close(descriptor);
        return SavedDownload{{}, failure};
    };
    if (!writeAll(descriptor, body) || ::fsync(descriptor) != 0)
        return discard(FeedUpdateFailure::saveFailed);
    const QByteArray saved = readAll(descriptor, body.size());
    if (saved.size() != body.size() || !verify || !verify(publicKey, signature, saved))
        return discard(FeedUpdateFailure::signatureFailure);
    for (int attempt = 1; attempt < 1000; ++attempt) {
        const QString path = QDir(folder).filePath(candidateName(fileName, attempt));
        if (renameNoReplace(temporary, QFile::encodeName(path))) {
            ::close(descriptor);
            return {path, std::nullopt};
        }
        if (errno != EEXIST)
            break;
    }
    return discard(FeedUpdateFailure::saveFailed);
}

// Removes the temporary files of downloads whose run ended before they were checked. One still
// locked belongs to a download running in another Brinvale and stays.
void removeLeftovers(const QString &folder)
{
    const QDir dir(folder);
    const QStringList names =
        dir.entryList({temporaryPrefix + u'*'}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        const QByteArray path = QFile::encodeName(dir.filePath(name));
        const int descriptor =
            ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (descriptor < 0)
            continue;
        struct stat status
        {};
        if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) &&
            ::flock(descriptor, LOCK_EX | LOCK_NB) == 0)
            ::unlink(path.constData());
        ::close(descriptor);
    }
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
    // What a killed download left behind goes now, off the main thread.
    (void)QtConcurrent::run(removeLeftovers, m_settings.downloadFolder);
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
    watcher->setFuture(QtConcurrent::run(
        saveVerified, m_settings.downloadFolder, safeFileName(item.downloadURL), result.body,
        m_settings.verifySignature, m_settings.publicKey, item.signature));
}
