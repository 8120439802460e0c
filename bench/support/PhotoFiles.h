#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// A 6000 x 4000 JPEG with enough detail that decoding it costs what a photo
// costs; made once per process in a temporary folder.
const QString &largeJpeg();

// Copies of `source` that differ only by name (hard links where possible): a
// different cache key each, one file's work each.
QStringList copiesOf(const QString &source, const QStringList &targets);

// Runs the event loop until `done` holds; false when it did not within the time.
bool spinUntil(const std::function<bool()> &done, int milliseconds = 20'000);

// A folder of `count` empty photo files side by side, as a card is copied off, with the
// analysis of an earlier run kept in it (whose sizes and times no longer match the files); made
// once per process for each count, in a temporary folder.
const QString &folderOfPhotoFiles(int count);
