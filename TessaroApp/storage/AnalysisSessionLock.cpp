/*
 * Names one lock file per session folder, from a hash of the folder's real path, inside the lock
 * folder, and takes it through FileLock. Windows take it shared and wait; a deletion takes it
 * exclusive and does not wait. hold keeps the lock it has when the same real folder is asked for
 * again, and isInUse probes with a throwaway deletion attempt.
 */
#include "storage/AnalysisSessionLock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <unistd.h>

QString AnalysisSessionLock::defaultFolder()
{
    // Read directly: the lookup of the standard paths warns on every call
    // where the variable is missing.
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // An unset runtime variable, or one that is not a folder, falls back to a folder of the user's
    // own under the temporary folder, named with the user id.
    if (runtime.isEmpty() || !QFileInfo(runtime).isDir())
        runtime = QDir::tempPath() + QStringLiteral("/brinvale-%1").arg(::getuid());
    return runtime + QStringLiteral("/brinvale/sessions");
}

AnalysisSessionLock::AnalysisSessionLock(QString lockFolder) : m_lockFolder(std::move(lockFolder))
{}

QString AnalysisSessionLock::realPath(const QString &folder)
{
    QString path = QDir::cleanPath(
        QDir::isAbsolutePath(folder) ? folder : QDir::current().absoluteFilePath(folder));
    QStringList missing;
    // Walks up until realpath succeeds, keeping the names that did not resolve: for
    // /a/link/new/sub where only /a/link exists, it resolves /a/link and appends new/sub. If even
    // the root fails, the cleaned input is returned as given.
    for (;;) {
        char resolved[PATH_MAX];
        if (::realpath(QFile::encodeName(path).constData(), resolved)) {
            QString real = QFile::decodeName(resolved);
            for (const QString &part : std::as_const(missing))
                real = QDir::cleanPath(real + QLatin1Char('/') + part);
            return real;
        }
        const QString parent = QFileInfo(path).path();
        if (parent == path)
            return QDir::cleanPath(folder);
        missing.prepend(QFileInfo(path).fileName());
        path = parent;
    }
}

QString AnalysisSessionLock::lockFile(const QString &lockFolder, const QString &sessionFolder)
{
    // The hex hash gives a fixed-length file name, so every path that resolves to one folder
    // shares one lock file.
    const QByteArray name = QCryptographicHash::hash(QFile::encodeName(realPath(sessionFolder)),
                                                     QCryptographicHash::Sha256)
                                .toHex();
    return lockFolder + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".lock");
}

int AnalysisSessionLock::take(const QString &sessionFolder, bool wait, bool shared)
{
    // A lock folder that cannot be made is reported as EACCES.
    if (!QDir().mkpath(m_lockFolder))
        return EACCES;
    FileLock lock;
    if (const int error = lock.acquire(lockFile(m_lockFolder, sessionFolder), wait, shared))
        return error;
    // The new one is held before the old one goes, so a window moving from
    // one session to another never leaves a moment with neither protected.
    m_lock = std::move(lock);
    m_folder = sessionFolder;
    return 0;
}

int AnalysisSessionLock::hold(const QString &sessionFolder)
{
    // Same real folder with the lock still held: only the remembered spelling changes, and no
    // second lock is taken.
    if (m_folder && realPath(*m_folder) == realPath(sessionFolder) && m_lock.isHeld()) {
        m_folder = sessionFolder;
        return 0;
    }
    return take(sessionFolder, true, true);
}

int AnalysisSessionLock::takeForDeletion(const QString &sessionFolder)
{
    return take(sessionFolder, false, false);
}

void AnalysisSessionLock::release()
{
    m_lock.release();
    m_folder.reset();
}

bool AnalysisSessionLock::isInUse(const QString &sessionFolder, const QString &lockFolder)
{
    AnalysisSessionLock probe(lockFolder);
    // A non-waiting exclusive attempt gives EWOULDBLOCK only while a shared holder exists; any
    // other result counts as not in use.
    return probe.takeForDeletion(sessionFolder) == EWOULDBLOCK;
}
