#pragma once

#include "analysis/AnalysisStorage.h"
#include "platform/TessaroError.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// One managed session as the storage sheet lists it: the folder name shared by
// its data folder and its cache folder, what it costs on disk, and whether it
// holds the analysis that is open.
struct ManagedAnalysisSession
{
    QString id;
    // The photo folder named by the session's "analysis.json", when readable.
    std::optional<QString> sourceRoot;
    QString analysisDataDirectory;
    QString cacheDirectory;
    // Space on disk (allocated blocks), not file lengths.
    qint64 durableBytes = 0;
    qint64 cacheBytes = 0;
    // The newer of the two folders' own modification times.
    std::optional<QDateTime> modifiedAt;
    bool isCurrent = false;

    bool operator==(const ManagedAnalysisSession &) const = default;
};

struct AnalysisStorageSnapshot
{
    // Newest first; sessions without a date last.
    QList<ManagedAnalysisSession> sessions;

    qint64 totalBytes() const;
    bool operator==(const AnalysisStorageSnapshot &) const = default;
};

class AnalysisStorageManagerError final : public TessaroError
{
public:
    enum class Kind
    {
        invalidSessionIdentifier,
        currentSession
    };

    explicit AnalysisStorageManagerError(Kind kind) : m_kind(kind) {}
    Kind kind() const { return m_kind; }
    QString localizedDescription() const override;

private:
    Kind m_kind;
};

// Lists, sizes and deletes the sessions of the managed storage mode. Holds only
// its resolver and where the locks live, so a copy can run on any thread;
// every call looks at the disk afresh. A session is protected, listed as
// current and never deleted, while any window of any Brinvale process has it
// open or analyses into it (its AnalysisSessionLock), while a helper runs on
// it (the run lock), and when it holds the protected analysis (the one loaded
// last). A deletion holds those locks itself while it removes the folders, so
// neither an opening nor a run can start half-way through it.
//
// Nothing here follows a symbolic link found below a storage root: a link
// where a session folder should be is not a session, sizing counts no file
// behind a link, and deleting removes the link itself, never what it points to.
class AnalysisStorageManager
{
public:
    // Where the locks of open sessions and of running helpers live.
    struct LockFolders
    {
        QString sessions;
        QString runs;
    };
    static LockFolders defaultLockFolders();

    explicit AnalysisStorageManager(AnalysisStorageResolver resolver,
                                    LockFolders lockFolders = defaultLockFolders());

    const AnalysisStorageResolver &resolver() const { return m_resolver; }

    Result<AnalysisStorageSnapshot>
    snapshot(const std::optional<QString> &protectedAnalysisURL) const;

    // Removes the session's data and cache folders, in the current and the
    // older roots. Refuses an identifier that is not one plain folder name,
    // and a session any of whose folders holds the protected analysis.
    VoidResult deleteSession(const QString &sessionID,
                             const std::optional<QString> &protectedAnalysisURL) const;

    // Removes both caches roots whole (every session's cache, the open one's
    // too: caches are rebuilt on the next analysis), then lists afresh.
    Result<AnalysisStorageSnapshot>
    clearRebuildableCache(const std::optional<QString> &protectedAnalysisURL) const;

    static bool isValidSessionIdentifier(const QString &sessionID);
    // Bytes allocated to the regular files below `folder` (hidden ones too);
    // 0 when nothing is there.
    static Result<qint64> allocatedSize(const QString &folder);
    // Removes a file, a link or a whole folder when one is there.
    static VoidResult removeIfPresent(const QString &path);

private:
    bool protects(const QString &sessionID, const std::optional<QString> &protectedFolder) const;
    bool isInUse(const QString &sessionFolder) const;

    AnalysisStorageResolver m_resolver;
    LockFolders m_lockFolders;
};
