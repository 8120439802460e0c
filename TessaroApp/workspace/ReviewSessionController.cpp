#include "workspace/ReviewSessionController.h"

#include "common/AppSettings.h"
#include "platform/SettingsStore.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QThreadPool>

#include <utility>

const QString ReviewSessionController::analysisBookmarkKey = QStringLiteral("lastAnalysisBookmark");
const QString ReviewSessionController::sourceDirectoryBookmarkKey =
    QStringLiteral("lastSourceDirectoryBookmark");

namespace {

// A folder path made absolute against the current folder, as a file URL of it would be.
QString directoryPath(const QString &path)
{
    return QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path);
}

// The name of the folder that directly holds a file.
QString parentFolderName(const QString &filePath)
{
    return QFileInfo(QFileInfo(directoryPath(filePath)).path()).fileName();
}

} // namespace

ReviewSessionController::ReviewSessionController(SettingsWriting writeSettings)
    : m_writeSettings(std::move(writeSettings))
{
    if (!m_writeSettings) {
        m_writeSettings = [](const std::function<void(QSettings &)> &write) {
            write(*SettingsStore::open());
        };
    }
}

void ReviewSessionController::writeSettingsInBackground(std::function<void(QSettings &)> write)
{
    // One pool task at a time takes the changes in turn, so they land in the order they were
    // made (and waiting for the shared pool waits for them). The store is the one in force
    // now, not whichever is when the change runs.
    struct Queue
    {
        QMutex mutex;
        QList<std::function<void()>> changes;
        bool draining = false;
    };
    static Queue queue;
    {
        const QMutexLocker lock(&queue.mutex);
        queue.changes.append([location = SettingsStore::location(), write = std::move(write)] {
            write(*SettingsStore::open(location));
        });
        if (std::exchange(queue.draining, true))
            return;
    }
    QThreadPool::globalInstance()->start([] {
        for (;;) {
            std::function<void()> change;
            {
                const QMutexLocker lock(&queue.mutex);
                if (queue.changes.isEmpty()) {
                    queue.draining = false;
                    return;
                }
                change = queue.changes.takeFirst();
            }
            change();
        }
    });
}

void ReviewSessionController::storeBookmark(const QString &key, const QString &path)
{
    m_writeSettings([key, data = SecurityScopedBookmarks::bookmarkData(directoryPath(path))](
                        QSettings &settings) {
        if (data)
            settings.setValue(key, *data);
        else
            settings.remove(key);
    });
}

void ReviewSessionController::setLastSourceDirectory(const std::optional<QString> &directory)
{
    m_lastSourceDirectory =
        directory ? std::optional<QString>(directoryPath(*directory)) : std::nullopt;
}

void ReviewSessionController::holdSession(const QString &sessionFolder)
{
    // A lock that cannot be taken (no runtime folder) must not keep the user
    // from the session; the bookmark still protects the one loaded last.
    m_sessionLock.hold(directoryPath(sessionFolder));
}

void ReviewSessionController::registerLoadedAnalysis(const QString &analysisPath,
                                                     const std::optional<QString> &sourceRoot,
                                                     bool remember)
{
    m_storageMode = parentFolderName(analysisPath) == QLatin1String(".tessaro")
                        ? AnalysisStorageMode::portable
                        : AnalysisStorageMode::managed;
    if (sourceRoot)
        setLastSourceDirectory(sourceRoot);
    if (remember)
        storeBookmark(analysisBookmarkKey, analysisPath);
}

void ReviewSessionController::rememberStorageChoice(const QString &sourceDirectory,
                                                    AnalysisStorageMode storageMode,
                                                    bool rememberAsDefault)
{
    setLastSourceDirectory(sourceDirectory);
    m_storageMode = storageMode;
    storeBookmark(sourceDirectoryBookmarkKey, sourceDirectory);
    if (rememberAsDefault)
        AppSettings::rememberAnalysisStorageMode(storageMode);
}
