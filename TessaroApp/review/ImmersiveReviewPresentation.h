#pragma once

#include "analysis/AnalysisModels.h"
#include "review/PhotoPreviewLoadState.h"

#include <QSizeF>
#include <QString>

#include <optional>

// What the immersive review shows for the values it is handed: the heads-up
// bar's texts and badges, and the size the photo is drawn at.
namespace ImmersiveReviewPresentation {

// The group's name, or "Review" without a group.
QString title(const std::optional<AnalysisGroup> &group);
// "3 / 12 · DSC_0042.JPG"; the file name alone for a photo not found in its
// group; "No photo selected" without a photo.
QString statusText(const std::optional<AnalysisGroup> &group,
                   const std::optional<AnalysisPhoto> &photo);

// The badges after the title, in their order.
struct Badges
{
    bool previewOnly = false; // RAW previews: only "Preview only", never stars or pick
    int stars = 0;
    bool picked = false;

    bool operator==(const Badges &) const = default;
};
Badges badges(const std::optional<AnalysisGroup> &group, const std::optional<AnalysisPhoto> &photo);

// The largest size with the photo's proportions that fits `available`: those of
// the image on screen (whichever photo it belongs to, so the frame keeps its
// shape while the next photo loads), else the photo's recorded size, else the
// whole available space.
QSizeF fittedPhotoSize(QSizeF available, const PhotoPreviewLoadState &loadState,
                       const std::optional<AnalysisPhoto> &photo);

} // namespace ImmersiveReviewPresentation
