/*
 * Lets the storage sheet list, delete and clear analysis sessions without blocking the main
 * thread. Each public operation goes through perform, which marks the store busy, clears the last
 * error, reads the protected analysis URL, runs the work in the background on a copy of the
 * manager, and posts the result back to the main thread. There apply stores either the new
 * snapshot or the error text, then marks the store idle. The setters emit their signal only when
 * the value actually changes.
 */
#include "storage/AnalysisStorageManagementStore.h"

#include "platform/FileManagerReveal.h"
#include "platform/FilePaths.h"
#include "platform/SecurityScopedBookmarks.h"
#include "platform/SettingsStore.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>

namespace {

// Gives the URL of the remembered bookmark, or nothing when it no longer resolves.
std::optional<QString> rememberedAnalysis()
{
    const auto settings = SettingsStore::open();
    // Resolving may drop a stale bookmark; the path is used at once and the
    // access it stands for is given back straight away.
    if (const auto resource =
            SecurityScopedBookmarks::resolveURL(QStringLiteral("lastAnalysisBookmark"), *settings))
        return resource->url();
    return std::nullopt;
}

AnalysisStorageManagementStore::Environment
withDefaults(AnalysisStorageManagementStore::Environment environment)
{
    // Only hooks the caller left empty get a default; any hook the caller supplied is kept as
    // given.
    if (!environment.protectedAnalysisURL)
        environment.protectedAnalysisURL = &rememberedAnalysis;
    if (!environment.showInFileManager)
        environment.showInFileManager = &FileManagerReveal::showItem;
    if (!environment.runInBackground) {
        environment.runInBackground = [](std::function<void()> work) {
            QThreadPool::globalInstance()->start(std::move(work));
        };
    }
    return environment;
}

} // namespace

AnalysisStorageManagementStore::AnalysisStorageManagementStore(AnalysisStorageManager manager,
                                                               Environment environment,
                                                               QObject *parent)
    : QObject(parent), m_manager(std::move(manager)),
      m_environment(withDefaults(std::move(environment)))
{}

void AnalysisStorageManagementStore::setErrorMessage(const std::optional<QString> &message)
{
    // Equal values return early, so clearing an error that is already empty emits nothing.
    if (message == m_errorMessage)
        return;
    m_errorMessage = message;
    Q_EMIT errorMessageChanged();
}

void AnalysisStorageManagementStore::setSnapshot(const AnalysisStorageSnapshot &snapshot)
{
    if (snapshot == m_snapshot)
        return;
    m_snapshot = snapshot;
    Q_EMIT snapshotChanged();
}

void AnalysisStorageManagementStore::setWorking(bool working)
{
    if (working == m_isWorking)
        return;
    m_isWorking = working;
    Q_EMIT isWorkingChanged(working);
}

void AnalysisStorageManagementStore::refresh()
{
    perform([](const AnalysisStorageManager &manager, const std::optional<QString> &protectedURL) {
        return manager.snapshot(protectedURL);
    });
}

void AnalysisStorageManagementStore::deleteSession(const QString &sessionID)
{
    perform(
        [sessionID](const AnalysisStorageManager &manager,
                    const std::optional<QString> &protectedURL) -> Result<AnalysisStorageSnapshot> {
            // A failed deletion returns before listing, so apply keeps the previous snapshot and
            // only sets the error.
            VoidResult deleted = manager.deleteSession(sessionID, protectedURL);
            if (!deleted)
                return deleted.error();
            return manager.snapshot(protectedURL);
        });
}

void AnalysisStorageManagementStore::clearRebuildableCache()
{
    perform([](const AnalysisStorageManager &manager, const std::optional<QString> &protectedURL) {
        return manager.clearRebuildableCache(protectedURL);
    });
}

void AnalysisStorageManagementStore::perform(Operation operation)
{
    // A second request while one is running returns here with no signal and no error.
    if (m_isWorking)
        return;
    setWorking(true);
    setErrorMessage(std::nullopt);
    // Read on the calling thread before the work starts, then passed by value into the background
    // task.
    const std::optional<QString> protectedURL = m_environment.protectedAnalysisURL();
    // A store closed with its sheet still lets the work finish; only the result is dropped.
    QPointer<AnalysisStorageManagementStore> self(this);
    m_environment.runInBackground(
        [manager = m_manager, protectedURL, operation = std::move(operation), self] {
            Result<AnalysisStorageSnapshot> result = operation(manager, protectedURL);
            // Queued to the application object so apply runs on the main thread's event loop, not
            // on the worker.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, result = std::move(result)] {
                    // The pointer is null once the store has been destroyed, and then the result
                    // is discarded.
                    if (self)
                        self->apply(result);
                },
                Qt::QueuedConnection);
        });
}

void AnalysisStorageManagementStore::apply(const Result<AnalysisStorageSnapshot> &result)
{
    if (result)
        setSnapshot(result.value());
    else
        setErrorMessage(result.error()->localizedDescription());
    // Cleared last, so listeners of isWorkingChanged already see the new snapshot or error.
    setWorking(false);
}

void AnalysisStorageManagementStore::revealInFileManager(const QString &path)
{
    QString target = FilePaths::standardized(path);
    // Walks up through parents until one exists: for a missing "/a/b/c" under an existing "/a",
    // "/a" is shown. It stops at "/" even when nothing along the way exists.
    while (!QFileInfo::exists(target) && target != QLatin1String("/"))
        target = FilePaths::standardized(QFileInfo(target).path());
    m_environment.showInFileManager(target);
}
