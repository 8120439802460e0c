#include "analysis/SessionAssetFiles.h"

#include "platform/UntrustedFolder.h"

#include <QFile>
#include <QReadWriteLock>

#include <fcntl.h>
#include <sys/stat.h>

namespace SessionAssetFiles {

namespace {

struct Index
{
    QReadWriteLock lock;
    QHash<QString, Asset> assets;
};

Index &index()
{
    // Never destroyed: loading threads may still use it while the process ends.
    static auto *const shared = new Index;
    return *shared;
}

} // namespace

void remember(const QHash<QString, Asset> &assetsByPath)
{
    if (assetsByPath.isEmpty())
        return;
    Index &shared = index();
    QWriteLocker lock(&shared.lock);
    shared.assets.insert(assetsByPath);
}

std::optional<Opened> open(const QString &path)
{
    Asset asset;
    {
        Index &shared = index();
        QReadLocker lock(&shared.lock);
        const auto found = shared.assets.constFind(path);
        if (found == shared.assets.cend())
            return std::nullopt;
        asset = *found;
    }
    Opened opened{FileDescriptor(), asset.original};
    // Without blocking: a FIFO put in its place must not hold the reading thread.
    FileDescriptor file(::openat(asset.folder->descriptor(),
                                 QFile::encodeName(asset.name).constData(),
                                 O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info;
    if (file.isOpen() && ::fstat(file.get(), &info) == 0 && S_ISREG(info.st_mode))
        opened.file = std::move(file);
    return opened;
}

} // namespace SessionAssetFiles
