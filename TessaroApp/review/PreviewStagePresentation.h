#pragma once

#include "analysis/AnalysisModels.h"
#include "analysis/ReviewCollectionKind.h"

#include <QString>

#include <optional>

// What the preview stage and its bars show for the values they are handed:
// which view fills the photo mat, what stands below it, the status line's texts
// and pills, and the look of the stars and the Pick button.
namespace PreviewStagePresentation {

// The Picked or Rated collection whose empty view fills the mat: only when that
// collection is current and has no photo left.
std::optional<ReviewCollectionKind> emptyCollection(const std::optional<AnalysisGroup> &group,
                                                    const std::optional<AnalysisPhoto> &photo);

enum class BottomContent
{
    nothing,
    rawPreviewCaption,
    reviewControls
};
BottomContent bottomContent(const std::optional<AnalysisGroup> &group,
                            const std::optional<AnalysisPhoto> &photo);

// "3 / 12" for the third of twelve photos (never localized); "No photo" when
// the photo is not among the group's photos.
QString photoPositionText(const std::optional<AnalysisGroup> &group,
                          const std::optional<AnalysisPhoto> &photo);
QString groupTitle(const std::optional<AnalysisGroup> &group);
QString photoName(const std::optional<AnalysisPhoto> &photo);
// The photo is the one the analysis recommends for its group.
bool showsRecommendedPill(const std::optional<AnalysisGroup> &group,
                          const std::optional<AnalysisPhoto> &photo);
bool showsPreviewOnlyPill(const std::optional<AnalysisGroup> &group);

// The words under a photo whose preview cannot be drawn. Only a file that was
// not there when it was read may be missing; a file that is there but gives no
// image says so, and a camera RAW file says what was tried.
QString failureCaption(const std::optional<AnalysisPhoto> &photo, bool fileExists);

// Star n (1...5) is filled up to the rating.
bool isStarFilled(const std::optional<ReviewDecision> &decision, int star);
bool isPicked(const std::optional<ReviewDecision> &decision);

} // namespace PreviewStagePresentation
