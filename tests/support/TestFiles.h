#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

// Writes `contents` to `path`, creating the folders on the way; false when
// the file could not be written whole.
bool writeTestFile(const QString &path, const QByteArray &contents = "x");

// The path of what the open descriptor `fd` names; empty when it names nothing.
QString pathOfDescriptor(int fd);

// Writes the analysis of a run kept in `photoFolder` (<photoFolder>/.tessaro/analysis.json):
// `groupCount` groups of one photo each (IMG_0.JPG, ...) and one ungrouped photo (IMG_9.JPG),
// none of them on disk; `damaged` writes a file cut short instead. Returns its path, empty
// when it could not be written.
QString writeKeptAnalysis(const QString &photoFolder, int groupCount, bool damaged = false);

// Every entry below `root` (links not followed) with what it holds: the
// contents of a file, the target of a link, "folder" for a folder; so that a
// folder that must stay as it was can be compared byte for byte.
QMap<QString, QByteArray> folderSnapshot(const QString &root);

// The names of the entries of `folder` that were opened while `work` ran, as
// the system reports them (inotify); the folder itself is not counted.
QStringList entriesOpenedIn(const QString &folder, const std::function<void()> &work);
