#pragma once

#include "platform/FileDescriptor.h"

#include <QHash>
#include <QString>

#include <memory>
#include <optional>

class UntrustedFolder;

// The helper's files of the sessions opened in this process (derivatives and
// numbered thumbnails), by the path the views ask for, each with the folder
// it was checked in. Whoever can write in a session kept with the photos can
// replace such a file with a link once the session is open; so each is opened
// again relative to the descriptor of the folder that was checked, without
// following a link, and only as a regular file, never by its path.
// Thread-safe: sessions are loaded off the main thread and read on many.
namespace SessionAssetFiles {

struct Asset
{
    std::shared_ptr<const UntrustedFolder> folder; // held open while the asset is known
    QString name;                                  // a plain name in that folder
    QString original; // the photo's own file, drawn when the asset is unusable
};

// Adds (or replaces) the assets named.
void remember(const QHash<QString, Asset> &assetsByPath);

struct Opened
{
    FileDescriptor file; // not open when the asset is gone or is not a regular file
    QString original;
};
// None when `path` is no session asset (then it is opened as any file is).
std::optional<Opened> open(const QString &path);

} // namespace SessionAssetFiles
