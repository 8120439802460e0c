/*
 * Keeps a process-wide index of session assets by the path views ask for, filled by remember(). A
 * found asset is reopened by its plain name relative to its checked folder's descriptor, never by
 * path.
 */
#include "analysis/SessionAssetFiles.h"

#include "analysis/SharedPathIndex.h"
#include "platform/UntrustedFolder.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>

namespace SessionAssetFiles {

namespace {

struct AssetTag;
using Index = SharedPathIndex<AssetTag, Asset>;

} // namespace

void remember(const QHash<QString, Asset> &assetsByPath)
{
    Index::remember(assetsByPath);
}

std::optional<Opened> open(const QString &path)
{
    const std::optional<Asset> asset = Index::find(path);
    if (!asset)
        return std::nullopt;
    // An asset that fails to open or is not a regular file still yields its original, with the
    // descriptor left unopened.
    Opened opened{FileDescriptor(), asset->original};
    // Without blocking: a FIFO put in its place must not hold the reading thread.
    FileDescriptor file(::openat(asset->folder->descriptor(),
                                 QFile::encodeName(asset->name).constData(),
                                 O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info;
    if (file.isOpen() && ::fstat(file.get(), &info) == 0 && S_ISREG(info.st_mode))
        opened.file = std::move(file);
    return opened;
}

} // namespace SessionAssetFiles
