#pragma once

#include <QFontMetrics>
#include <QString>

// The one line of a banner that reports something about a file or folder: what it says leads,
// the path follows. When the line is too narrow, the path gives way in its middle and keeps its
// last name (the folder the photos went to, the file that was not written), so that
// "/home/ana/Pictures/wedding_bv_selected" becomes "/home/…/wedding_bv_selected", never
// "…lected". Only when not even "…" and that name fit after the lead does the lead give way,
// at its end, and the path is left to the tooltip and the copied text.
namespace BannerTextLayout {

// `lead` ends with its separator from the path (" • "); `width` in pixels of `metrics`.
QString fit(const QString &lead, const QString &path, const QFontMetrics &metrics, int width);

// The last name of `path` (without a separator it may end with), which `fit` keeps whole.
QString lastName(const QString &path);

} // namespace BannerTextLayout
