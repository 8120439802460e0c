#pragma once

#include "imaging/InspectionRepository.h"
#include "imaging/PhotoInspectionModels.h"

// Capture metadata by fingerprint, shared by every window. Reading never
// fails (a file that cannot be read gives its format name alone), so every
// result is cached and there are no failures to remember.
class PhotoMetadataRepository : public InspectionRepository<PhotoAssetFingerprint, PhotoMetadata>
{
public:
    static constexpr qsizetype defaultMaxItems = 256;

    explicit PhotoMetadataRepository(qsizetype maxItems = defaultMaxItems,
                                     Reader reader = defaultReader(),
                                     InspectionExecutor executor = inspectionPoolExecutor());

    static PhotoMetadataRepository &shared();
    static Reader defaultReader();

    void metadata(const PhotoAssetFingerprint &fingerprint, const QObject *receiver,
                  std::function<void(const PhotoMetadata &)> done);
};
