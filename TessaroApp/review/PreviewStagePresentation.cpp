/*
 * Pure functions that map the stage's optional group and photo to what is shown: the mat's and the
 * bottom's content, the status texts and pills, the failure caption, and the star and pick state.
 * None of them keeps state. Each turns an absent group, photo or decision into its neutral answer:
 * nullopt, nothing, a localized placeholder text, or false.
 */
#include "review/PreviewStagePresentation.h"

#include "analysis/PhotoSourceFormat.h"
#include "common/TessaroLocalization.h"
#include "workspace/AnalysisInventoryPresentationController.h"

namespace PreviewStagePresentation {

std::optional<ReviewCollectionKind> emptyCollection(const std::optional<AnalysisGroup> &group,
                                                    const std::optional<AnalysisPhoto> &photo)
{
    // Only a current group with no photo can be empty. fromGroupID then decides which collection
    // the group id names.
    if (!group || photo)
        return std::nullopt;
    return ReviewCollectionKinds::fromGroupID(group->id);
}

BottomContent bottomContent(const std::optional<AnalysisGroup> &group,
                            const std::optional<AnalysisPhoto> &photo)
{
    // With no photo nothing stands below, even in the RAW group.
    if (!photo)
        return BottomContent::nothing;
    // Whatever the decision rules say, RAW previews are never rated here.
    if (group && group->id == AnalysisInventoryPresentationController::rawPreviewGroupID)
        return BottomContent::rawPreviewCaption;
    return BottomContent::reviewControls;
}

QString photoPositionText(const std::optional<AnalysisGroup> &group,
                          const std::optional<AnalysisPhoto> &photo)
{
    if (group && photo) {
        // indexOf finds the photo by equality among the group's photos. A miss gives -1 and falls
        // through to "No photo", while index 0 of 5 gives "1 / 5".
        const qsizetype index = group->photos.indexOf(*photo);
        if (index >= 0) {
            return QString::number(index + 1) + QStringLiteral(" / ") +
                   QString::number(group->photos.size());
        }
    }
    return TessaroLocalization::string(QStringLiteral("No photo"));
}

QString groupTitle(const std::optional<AnalysisGroup> &group)
{
    return group ? group->displayName()
                 : TessaroLocalization::string(QStringLiteral("Select a group"));
}

QString photoName(const std::optional<AnalysisPhoto> &photo)
{
    return photo ? photo->filename
                 : TessaroLocalization::string(QStringLiteral("No Photo Selected"));
}

bool showsRecommendedPill(const std::optional<AnalysisGroup> &group,
                          const std::optional<AnalysisPhoto> &photo)
{
    // The match is by path alone, not by the whole photo.
    return group && photo && group->recommendedPhotoPath() == photo->path;
}

bool showsPreviewOnlyPill(const std::optional<AnalysisGroup> &group)
{
    return group && group->id == AnalysisInventoryPresentationController::rawPreviewGroupID;
}

QString failureCaption(const std::optional<AnalysisPhoto> &photo, bool fileExists)
{
    if (!photo || !fileExists)
        return TessaroLocalization::string(
            QStringLiteral("Preview unavailable. The original file may be missing or corrupt."));
    // With the file present, only the path decides: a camera RAW path gets the development
    // message, and any other path gets the read failure.
    if (PhotoSourceFormat::isCameraRaw(photo->path))
        return TessaroLocalization::string(
            QStringLiteral("Preview unavailable. This RAW file holds no preview that can be shown, "
                           "and its raw data could not be developed."));
    return TessaroLocalization::string(
        QStringLiteral("Preview unavailable. The file is there, but its image could not be read."));
}

bool isStarFilled(const std::optional<ReviewDecision> &decision, int star)
{
    // For example, a rating of 3 fills stars 1 to 3 and leaves star 4 empty; a decision with no
    // rating fills none.
    return decision && decision->rating && star <= *decision->rating;
}

bool isPicked(const std::optional<ReviewDecision> &decision)
{
    return decision && decision->pick;
}

} // namespace PreviewStagePresentation
