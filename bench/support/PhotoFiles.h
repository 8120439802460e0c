#pragma once

#include "support/AnalysisFixtureGenerator.h"

#include <QString>
#include <QStringList>

#include <functional>

// A 6000 x 4000 JPEG with enough detail that decoding it costs what a photo
// costs; made once per process in a temporary folder.
const QString &largeJpeg();

// Copies of `source` that differ only by name (hard links where possible): a
// different cache key each, one file's work each.
QStringList copiesOf(const QString &source, const QStringList &targets);

// Real files for every photo of an analysis that AnalysisFixtureGenerator made with groups of
// `groupSize` photos (group number g holds photos g * groupSize onwards). Each photo of group
// `group` and the first photo of each of the `reach` groups either side, the photos a window
// steps through and reads ahead, get a file of their own: largeJpeg()'s picture with a comment
// segment naming the photo, so that no two share bytes or a decode. Every other photo is a hard
// link to largeJpeg(), or for a camera RAW name to one copy of a real camera RAW file (a RAW
// name among the former gets a copy of that file of its own): real files, for whatever reads
// them, at no cost in disk space. Returns the paths of the files of
// their own; empty when a file could not be made.
QStringList writePhotoFiles(const AnalysisFixtureOptions &options, int groupSize, int group,
                            int reach);

// Runs the event loop until `done` holds; false when it did not within the time.
bool spinUntil(const std::function<bool()> &done, int milliseconds = 20'000);

// A folder of `count` empty photo files side by side, as a card is copied off, with the
// analysis of an earlier run kept in it (whose sizes and times no longer match the files); made
// once per process for each count, in a temporary folder.
const QString &folderOfPhotoFiles(int count);
