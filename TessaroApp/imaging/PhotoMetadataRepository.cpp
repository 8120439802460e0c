/*
 * Connects the shared cache of capture metadata to PhotoMetadataReader: the constructor hands a
 * size, a reader and an executor to InspectionRepository, and metadata sends a request through it,
 * turning its optional result into a PhotoMetadata for the caller.
 */
#include "imaging/PhotoMetadataRepository.h"

#include "imaging/PhotoMetadataReader.h"

PhotoMetadataRepository::PhotoMetadataRepository(qsizetype maxItems, Reader reader,
                                                 InspectionExecutor executor)
    : InspectionRepository(maxItems, false, std::move(reader), std::move(executor))
{}

PhotoMetadataRepository &PhotoMetadataRepository::shared()
{
    // Never destroyed: reads may still be running when the application ends.
    static auto *const instance = new PhotoMetadataRepository;
    return *instance;
}

PhotoMetadataRepository::Reader PhotoMetadataRepository::defaultReader()
{
    // Wraps each read in the optional the base's Reader returns; since read returns a value, this
    // reader's result is never empty.
    return [](const PhotoAssetFingerprint &fingerprint) {
        return std::optional<PhotoMetadata>(PhotoMetadataReader::read(fingerprint));
    };
}

void PhotoMetadataRepository::metadata(const PhotoAssetFingerprint &fingerprint,
                                       const QObject *receiver,
                                       std::function<void(const PhotoMetadata &)> done)
{
    // The fingerprint is copied into the callback so the fallback can still name the source file's
    // format when the result arrives.
    request(fingerprint, receiver,
            [fingerprint, done = std::move(done)](const std::optional<PhotoMetadata> &result) {
                if (result) {
                    done(*result);
                    return;
                }
                // Only a reader that broke its promise gets here: show the file's format at least.
                PhotoMetadata fallback;
                fallback.formatName =
                    PhotoMetadataReader::formatName(std::nullopt, fingerprint.sourcePath);
                done(fallback);
            });
}
