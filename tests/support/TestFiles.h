#pragma once

#include <QByteArray>
#include <QString>

// Writes `contents` to `path`, creating the folders on the way; false when
// the file could not be written whole.
bool writeTestFile(const QString &path, const QByteArray &contents = "x");
