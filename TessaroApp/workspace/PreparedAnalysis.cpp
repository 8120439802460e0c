/*
 * Works out an opened document's review photos, its collections with no pending removals, and the
 * summary's picked and rated counts, then keeps the document itself.
 */
#include "workspace/PreparedAnalysis.h"

#include "workspace/AnalysisInventoryPresentationController.h"
#include "workspace/ReviewCollectionPresentationController.h"

PreparedAnalysis PreparedAnalysis::of(AnalysisDocument document)
{
    PreparedAnalysis prepared;
    prepared.reviewPhotos =
        AnalysisInventoryPresentationController().allPhotos(document.groups, document.ungrouped);
    const ReviewCollectionPresentationController noRemovals;
    prepared.collections =
        ReviewCollectionGroups::build(prepared.reviewPhotos, noRemovals.membership());
    prepared.summary = document.summary;
    // Counts come from the photos' decisions, not the document: a photo is picked when pick is
    // set, and rated only with a rating above zero.
    prepared.summary.pickedCount = 0;
    prepared.summary.ratedCount = 0;
    for (const AnalysisPhoto &photo : std::as_const(prepared.reviewPhotos)) {
        prepared.summary.pickedCount += photo.decision && photo.decision->pick ? 1 : 0;
        prepared.summary.ratedCount +=
            photo.decision && photo.decision->rating && *photo.decision->rating > 0 ? 1 : 0;
    }
    // Moved last because everything above was read from the document's lists.
    prepared.document = std::move(document);
    return prepared;
}
