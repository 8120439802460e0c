/*
 * Turns a group and a photo into the immersive review's bar title, status line and badges, and
 * into the size its photo is drawn at. These are free functions with no state of their own. Each
 * result depends only on its arguments and the localized strings.
 */
#include "review/ImmersiveReviewPresentation.h"

#include "common/TessaroLocalization.h"
#include "workspace/AnalysisInventoryPresentationController.h"

#include <algorithm>

namespace ImmersiveReviewPresentation {

QString title(const std::optional<AnalysisGroup> &group)
{
    return group ? group->displayName() : TessaroLocalization::string(QStringLiteral("Review"));
}

QString statusText(const std::optional<AnalysisGroup> &group,
                   const std::optional<AnalysisPhoto> &photo)
{
    if (!photo)
        return TessaroLocalization::string(QStringLiteral("No photo selected"));
    QStringList parts;
    if (group) {
        // The photo is found by equality among the group's photos. If it is not there, no position
        // is shown and the status is the file name alone.
        const qsizetype index = group->photos.indexOf(*photo);
        if (index >= 0) {
            // The position counts from one, so the first photo of twelve reads "1 / 12".
            parts << QString::number(index + 1) + QStringLiteral(" / ") +
                         QString::number(group->photos.size());
        }
    }
    parts << photo->filename;
    return parts.join(TessaroLocalization::string(QStringLiteral(" · ")));
}

Badges badges(const std::optional<AnalysisGroup> &group, const std::optional<AnalysisPhoto> &photo)
{
    // The RAW preview group is checked before the photo, so its bar shows only the preview badge
    // even when no photo is selected.
    if (group && group->id == AnalysisInventoryPresentationController::rawPreviewGroupID)
        return {true, 0, false};
    if (!photo || !photo->decision)
        return {};
    // Ratings are kept within 1...5; anything else the file may hold draws no stars.
    const qint64 rating = photo->decision->rating.value_or(0);
    return {false, rating >= 1 && rating <= 5 ? int(rating) : 0, photo->decision->pick};
}

QSizeF fittedPhotoSize(QSizeF available, const PhotoPreviewLoadState &loadState,
                       const std::optional<AnalysisPhoto> &photo)
{
    if (available.width() <= 0 || available.height() <= 0)
        return available;
    QSizeF source;
    if (loadState.displayedImageSize)
        source = *loadState.displayedImageSize;
    else if (photo && photo->width && photo->height)
        source = QSizeF(double(*photo->width), double(*photo->height));
    else
        return available;
    if (source.width() <= 0 || source.height() <= 0)
        return available;
    // The smaller ratio is used so that both sides fit: a 6000×4000 source in a 1200×1200 area
    // scales by 0.2 to 1200×800.
    const double scale =
        std::min(available.width() / source.width(), available.height() / source.height());
    return source * scale;
}

} // namespace ImmersiveReviewPresentation
