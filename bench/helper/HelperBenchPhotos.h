#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

// Benchmark shoots made from real photographs: the camera photographs that
// Debian's lomiri-wallpapers-16.04 package installs under /usr/share/backgrounds
// (scripts/bootstrap.sh installs it), named one by one so that every machine
// makes the same shoot whatever else lies there. Each frame is a shifted crop
// of one of them enlarged to cover the camera size, with its exposure stepped
// and sensor-like grain added, written as a JPEG with an EXIF capture time
// (bursts of five two seconds apart, a minute between bursts, one photograph
// a burst). Frames already on disk are kept.
namespace HelperBenchPhotos {

// The source photographs installed; empty when the package is not.
QStringList sourcePhotographs();

// Writes `count` frames named shot_00000.jpg... into `folder`: the first
// `unique` made as above, the rest further names (hard links) of those, so a
// large shoot costs what its readers pay for it, not hours to make; false on failure.
bool writeJpegShoot(const QString &folder, int count, int unique, QSize size);

// A 12-megapixel HEIC made with heif-enc from one frame; false on failure.
bool writeHeic(const QString &path, QSize size);

// Fills `folder` with `count` names (hard links) of the originals in turn
// (a file takes at most 65,000 names).
bool linkNames(const QStringList &originals, const QString &folder, int count,
               const QString &suffix);

} // namespace HelperBenchPhotos
