/*
 * Builds a ReviewStateDocument from JSON bytes by decoding only each photo's decision, within the
 * reader's member limit. Each decision is then wrapped in a ReviewStatePhoto keyed by photo path.
 */
#include "analysis/ReviewStateDocument.h"

#include "analysis/ReviewStateReader.h"

Result<ReviewStateDocument> ReviewStateDocument::decode(QByteArrayView json,
                                                        const std::atomic_bool *stop)
{
    auto photos =
        AnalysisDecoding::decodeReviewStatePhotos(json, stop, ReviewStateReader::maximumMembers);
    // A decoding failure, including one caused by `stop`, is passed back unchanged.
    if (!photos)
        return photos.error();
    ReviewStateDocument document;
    document.photos.reserve(photos.value().size());
    for (auto it = photos.value().cbegin(); it != photos.value().cend(); ++it)
        document.photos.insert(it.key(), ReviewStatePhoto{it.value()});
    return document;
}
