#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

// Benchmark shoots made from real photographs (the JPEG wallpapers that
// Debian's gnome-backgrounds and ukui-wallpapers packages install under
// /usr/share/backgrounds): each frame a slightly shifted crop of one of them,
// scaled to the camera size, with its exposure stepped and sensor-like grain
// added, written as a JPEG with an EXIF capture time (bursts two seconds
// apart, a minute between bursts). Frames already on disk are kept.
namespace HelperBenchPhotos {

// The source photographs found; empty when none is installed.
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
