#pragma once

#include "storage/AnalysisStorageManager.h"

#include <QObject>

#include <functional>
#include <optional>

// The state behind the storage management sheet: the last listing of the
// managed sessions, whether an operation runs, and the text of the last
// failure. Lists, deletes and clears one operation at a time off the main
// thread; a request made while one runs is dropped without a word. Every
// operation protects the analysis remembered as the one loaded last. Main
// thread only.
class AnalysisStorageManagementStore : public QObject
{
    Q_OBJECT
public:
    // Runs one piece of work off the main thread.
    using BackgroundRunner = std::function<void(std::function<void()> work)>;

    struct Environment
    {
        // The analysis to protect; the default resolves "lastAnalysisBookmark".
        std::function<std::optional<QString>()> protectedAnalysisURL;
        // The default asks the desktop's file manager.
        std::function<void(const QString &path)> showInFileManager;
        // The default uses the global thread pool.
        BackgroundRunner runInBackground;
    };

    explicit AnalysisStorageManagementStore(AnalysisStorageManager manager,
                                            Environment environment = {},
                                            QObject *parent = nullptr);

    const AnalysisStorageSnapshot &snapshot() const { return m_snapshot; }
    bool isWorking() const { return m_isWorking; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    // The sheet clears the text when the user dismisses its alert.
    void setErrorMessage(const std::optional<QString> &message);

    void refresh();
    // Deletes the session, then lists afresh; a failed deletion keeps the
    // previous listing.
    void deleteSession(const QString &sessionID);
    void clearRebuildableCache();
    // Selects the path, or its nearest ancestor that still exists, in the file
    // manager. Works while an operation runs.
    void revealInFileManager(const QString &path);

Q_SIGNALS:
    void snapshotChanged();
    void isWorkingChanged(bool working);
    void errorMessageChanged();

private:
    using Operation = std::function<Result<AnalysisStorageSnapshot>(
        const AnalysisStorageManager &, const std::optional<QString> &)>;

    void perform(Operation operation);
    void apply(const Result<AnalysisStorageSnapshot> &result);
    void setSnapshot(const AnalysisStorageSnapshot &snapshot);
    void setWorking(bool working);

    const AnalysisStorageManager m_manager;
    Environment m_environment;
    AnalysisStorageSnapshot m_snapshot;
    bool m_isWorking = false;
    std::optional<QString> m_errorMessage;
};
