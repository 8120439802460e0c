/*
 * Decides whether a photo's decision meets an export rule. Pick rules test the flag, rating rules
 * compare the rating with 3 or 4, and combined rules need both.
 */
#include "export/PhotoExportMatching.h"

namespace PhotoExportRules {

bool matches(PhotoExportRule rule, const AnalysisPhoto &photo)
{
    const qint64 rating = photo.decision ? photo.decision->rating.value_or(0) : 0;
    const bool picked = photo.decision && photo.decision->pick;
    switch (rule) {
    case PhotoExportRule::picks:
        return picked;
    case PhotoExportRule::ratingThreePlus:
        return rating >= 3;
    case PhotoExportRule::ratingFourPlus:
        return rating >= 4;
    case PhotoExportRule::picksAndRatingThreePlus:
        return picked && rating >= 3;
    case PhotoExportRule::picksAndRatingFourPlus:
        return picked && rating >= 4;
    }
    // Reached only for a value outside the listed rules.
    return false;
}

} // namespace PhotoExportRules
