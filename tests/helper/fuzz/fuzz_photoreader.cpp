// libFuzzer target of the helper's photo reading: each input's file is read
// as its kind.
#include "FuzzPhotoFile.h"
#include "helper/PhotoReader.h"

#include <algorithm>

namespace {

constexpr FuzzPhotoFile::Kind kinds[] = {
    {PhotoKind::jpeg, "photo.jpg"},
    {PhotoKind::heic, "photo.heic"},
    {PhotoKind::cameraRaw, "photo.cr3"},
    {PhotoKind::otherRaster, "photo.png"},
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzPhotoFile::prepare(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto file = FuzzPhotoFile::write(kinds, data, size);
    if (!file)
        return 0;
    const PhotoReading reading = PhotoReader::read(file->path, file->kind);
    // A reading either failed or gave a picture within the analysis size.
    if (reading.failure.isEmpty() &&
        (reading.analysisImage.isNull() ||
         std::max(reading.analysisImage.width(), reading.analysisImage.height()) >
             PhotoReader::analysisLongEdge))
        std::abort();
    return 0;
}
