#pragma once

#include <QByteArray>
#include <QString>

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
