#include "workspace/ReviewSessionController.h"

#include "common/AppSettings.h"
#include "platform/SettingsStore.h"

#include <QDir>
#include <QFileInfo>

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

void storeBookmark(const QString &key, const QString &path)
{
    const auto settings = SettingsStore::open();
    if (const auto data = SecurityScopedBookmarks::bookmarkData(directoryPath(path)))
        settings->setValue(key, *data);
    else
        settings->remove(key);
}

} // namespace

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
