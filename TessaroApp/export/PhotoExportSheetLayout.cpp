/*
 * Works out, from plain values, what the export sheet shows: which controls are enabled or
 * visible, how many thumbnail columns fit and how wide they are, and the localized summary,
 * progress and alert texts. Every function is free of state, so the sheet can call them again on
 * each input change and get the same answer.
 */
#include "export/PhotoExportSheetLayout.h"

#include "common/TessaroLocalization.h"

#include <algorithm>
#include <cmath>

PhotoExportSheetControls PhotoExportSheetControls::of(PhotoExportMode mode, qsizetype photoCount,
                                                      bool hasDestination, bool hasProgress,
                                                      bool isCopying)
{
    const bool copying = mode == PhotoExportMode::copy;
    PhotoExportSheetControls controls;
    controls.closeEnabled = !isCopying;
    controls.pickersEnabled = !isCopying;
    controls.changeShown = copying;
    controls.changeEnabled = !isCopying;
    controls.parentPathShown = copying && hasDestination;
    controls.emptyStateShown = photoCount == 0;
    // Progress wins only in copy mode; otherwise the ready count shows whenever there is a photo,
    // and nothing shows for an empty match.
    controls.footerStatus = copying && hasProgress ? PhotoExportFooterStatus::progress
                            : photoCount > 0       ? PhotoExportFooterStatus::readyCount
                                                   : PhotoExportFooterStatus::none;
    controls.cancelEnabled = !isCopying;
    // Only copying needs a folder: with 3 photos, no destination and no copy running, AirDrop mode
    // is enabled and copy mode is not.
    controls.primaryEnabled = photoCount > 0 && !isCopying && (!copying || hasDestination);
    return controls;
}

namespace PhotoExportSheetLayout {

int columnCount(double contentWidth)
{
    // Each column but the last brings a gap, so one gap is added to the width before dividing. For
    // 740: (740 + 12) / (142 + 12) = 4.88, giving 4 columns. For 100 the floor is 0, raised to 1.
    return std::max(1,
                    int(std::floor((contentWidth + columnGap) / (minimumColumnWidth + columnGap))));
}

double columnWidth(double contentWidth)
{
    const int columns = columnCount(contentWidth);
    // For 740 and 4 columns: (740 − 3 × 12) / 4 = 176, inside the 142 to 178 range. A lone column
    // in 100 points is still clamped up to 142.
    const double shared = (contentWidth - columnGap * (columns - 1)) / columns;
    return std::min<double>(maximumColumnWidth, std::max<double>(minimumColumnWidth, shared));
}

QString matchSummary(qint64 matchCount, qint64 totalCount, qint64 ratedCount)
{
    using namespace TessaroLocalization;
    return QStringList{plural(QStringLiteral("photo.match.count"), matchCount),
                       plural(QStringLiteral("total.count"), totalCount),
                       plural(QStringLiteral("rated.count"), ratedCount)}
        .join(string(QStringLiteral(" · ")));
}

QString progressText(const PhotoCopyExportProgress &progress)
{
    using namespace TessaroLocalization;
    QStringList counts{plural(QStringLiteral("copied.count"), progress.copied)};
    // A zero skipped count is left out, so a clean run reads "1 copied" alone.
    if (progress.skipped > 0)
        counts.append(plural(QStringLiteral("skipped.count"), progress.skipped));
    QStringList parts{format(QStringLiteral("%lld of %lld"), {progress.processed, progress.total}),
                      counts.join(string(QStringLiteral(", ")))};
    if (progress.currentFilename)
        parts.append(*progress.currentFilename);
    return parts.join(string(QStringLiteral(" · ")));
}

double progressFraction(const PhotoCopyExportProgress &progress)
{
    // A total below one would divide by zero, so it shows an empty bar.
    return progress.total < 1 ? 0.0 : double(progress.processed) / double(progress.total);
}

QString alertMessage(const std::optional<QString> &error)
{
    return error ? *error
                 : TessaroLocalization::string(QStringLiteral("Unknown KDE Connect error"));
}

} // namespace PhotoExportSheetLayout
