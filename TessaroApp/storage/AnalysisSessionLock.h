#pragma once

#include "platform/FileLock.h"

#include <QString>

#include <optional>

// Says that a window, in this process or another, has a session folder open or
// analyses into it. Every such window holds a shared lock named after the
// folder's real path, so the storage sheet can tell the session is in use
// whatever any bookmark says, and a deletion, which needs the lock for itself,
// is refused while a window holds it; an opening that comes during a deletion
// waits for it to end instead of finding half a session.
//
// The lock files live in a folder of their own, outside every session, so
// that deleting a session never removes the lock a window holds on it.
class AnalysisSessionLock
{
public:
    // "brinvale/sessions" in the user's runtime folder.
    static QString defaultFolder();

    explicit AnalysisSessionLock(QString lockFolder = defaultFolder());

    // Holds `sessionFolder` (it need not exist yet), waiting while it is being
    // deleted; a folder held before is let go once the new one is held. Gives
    // 0, or the errno of the step that failed (nothing is held then).
    int hold(const QString &sessionFolder);
    // Takes `sessionFolder` for a deletion: only when no window holds it, and
    // keeps every opening of it waiting until release(). Gives 0, EWOULDBLOCK
    // while a window holds it, or another errno.
    int takeForDeletion(const QString &sessionFolder);
    void release();
    // The folder held, as it was given.
    const std::optional<QString> &heldFolder() const { return m_folder; }

    // Whether a window holds the folder now.
    static bool isInUse(const QString &sessionFolder, const QString &lockFolder);
    // The folder's path with every link resolved, also where its last parts do
    // not exist yet, so that a folder reached through a link and by its real
    // path are one session.
    static QString realPath(const QString &folder);
    static QString lockFile(const QString &lockFolder, const QString &sessionFolder);

private:
    int take(const QString &sessionFolder, bool wait, bool shared);

    QString m_lockFolder;
    FileLock m_lock;
    std::optional<QString> m_folder;
};
