#pragma once

#include "helper/PhotoReader.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <sys/types.h>

// One photo file found by the scan.
struct ScannedPhoto
{
    QString path;     // the folder's path, then the names below it
    QString filename; // the last component
    qint64 fileSize = 0;
    qint64 modifiedNanoseconds = 0; // since 1970
    PhotoKind kind = PhotoKind::jpeg;

    double modifiedSeconds() const { return double(modifiedNanoseconds) / 1e9; }
};

// Walks a photo folder and its subfolders (a folder's entries in the order it
// lists them, then its subfolders in name order), and reports each
// photo file and each entry it will not use with the reason. It never follows
// a symbolic link (a link is reported, never entered), never opens a file
// (only its directory entry and status are looked at, so a FIFO or device
// cannot block it), and skips the listed folders (the run's own output and
// cache when they lie inside the photo folder) and every ".tessaro" folder.
// Hidden entries are walked like the others, and so are names that are not
// UTF-8: the application counts the photo files among them, so each is
// reported, as a photo or as a photo file that cannot be used.
class FolderScanner
{
public:
    struct Callbacks
    {
        std::function<void(ScannedPhoto &&)> photo;
        std::function<void(SkipCategory, const QString &path, const QString &reason)> skipped;
    };

    FolderScanner(QString root, Callbacks callbacks);

    // Folders (by device and inode) that are never entered.
    void excludeFolder(const QString &path);

    // Walks until done or until `stop` becomes true. False when the folder
    // itself cannot be opened (`error()` then says why).
    bool run(const std::atomic<bool> &stop);
    QString error() const { return m_error; }

private:
    void walk(int folderFd, const QString &folderPath, bool validNames, int depth,
              const std::atomic<bool> &stop);
    QString linkReason(int folderFd, const QByteArray &name, const QString &path) const;

    QString m_root;
    QByteArray m_resolvedRoot;
    Callbacks m_callbacks;
    QList<std::pair<dev_t, ino_t>> m_excluded;
    QString m_error;
};
