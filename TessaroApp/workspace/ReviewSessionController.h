#pragma once

#include "common/AnalysisStorageMode.h"
#include "platform/SecurityScopedBookmarks.h"
#include "storage/AnalysisSessionLock.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QSettings;

// What a window remembers of its session between runs: the photo folder last
// chosen, analysed or loaded (Retry analyses it again) with its storage mode,
// and, in the settings store, the bookmarks of the analysis file and the photo
// folder and the default storage mode. Main thread only; no change tracking.
class ReviewSessionController final
{
public:
    static const QString analysisBookmarkKey;        // "lastAnalysisBookmark"
    static const QString sourceDirectoryBookmarkKey; // "lastSourceDirectoryBookmark"

    // Runs one change of the settings store in force when it is called.
    using SettingsWriting = std::function<void(std::function<void(QSettings &)> write)>;
    // Bookmarks are written through `writeSettings`; empty: at once, on the calling thread.
    explicit ReviewSessionController(SettingsWriting writeSettings = {});
    // A SettingsWriting for a window: the changes run one after another on a thread of their
    // own, so that writing the settings file to disk (an fsync) never holds the main thread.
    // Handles on the same file share their contents in the process, but a read meanwhile may
    // still find the value before the change.
    static void writeSettingsInBackground(std::function<void(QSettings &)> write);

    // After an analysis file has loaded: the storage mode follows from the
    // folder holding the file (".tessaro" is a portable session), the document's
    // photo folder becomes the last folder, and with `remember` the file's
    // bookmark is stored (or, when it cannot be made, the old one removed).
    void registerLoadedAnalysis(const QString &analysisPath,
                                const std::optional<QString> &sourceRoot, bool remember);
    // When the user opens or analyses a folder from the storage choice: the
    // folder and mode become the last ones, the folder's bookmark is stored (or
    // removed), and with `rememberAsDefault` the mode becomes the default.
    void rememberStorageChoice(const QString &sourceDirectory, AnalysisStorageMode storageMode,
                               bool rememberAsDefault);

    const std::optional<QString> &lastSourceDirectory() const { return m_lastSourceDirectory; }
    // Starting a run sets these directly, without writing a bookmark.
    void setLastSourceDirectory(const std::optional<QString> &directory);
    AnalysisStorageMode storageMode() const { return m_storageMode; }
    void setStorageMode(AnalysisStorageMode mode) { m_storageMode = mode; }

    // The session folder the window has open or analyses into becomes the one
    // it holds in use (AnalysisSessionLock), so no storage sheet of any window
    // deletes it meanwhile; waits while that folder is being deleted. Called
    // before a run starts and before an analysis file is read.
    void holdSession(const QString &sessionFolder);
    const std::optional<QString> &heldSessionFolder() const { return m_sessionLock.heldFolder(); }

    // Held bookmark accesses; nothing fills them yet.
    const std::shared_ptr<const SecurityScopedResource> &analysisBookmarkAccess() const
    {
        return m_analysisBookmarkAccess;
    }
    const std::shared_ptr<const SecurityScopedResource> &sourceDirectoryBookmarkAccess() const
    {
        return m_sourceDirectoryBookmarkAccess;
    }

private:
    void storeBookmark(const QString &key, const QString &path);

    SettingsWriting m_writeSettings;
    std::shared_ptr<const SecurityScopedResource> m_analysisBookmarkAccess;
    std::shared_ptr<const SecurityScopedResource> m_sourceDirectoryBookmarkAccess;
    std::optional<QString> m_lastSourceDirectory;
    AnalysisSessionLock m_sessionLock;
    AnalysisStorageMode m_storageMode = AnalysisStorageMode::managed;
};
