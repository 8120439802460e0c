// libFuzzer target of the header check that runs on every file before it is
// listed, on the same inputs as fuzz_photoreader.
#include "FuzzPhotoFile.h"
#include "helper/PhotoHeaderProbe.h"

#include <cmath>

namespace {

constexpr FuzzPhotoFile::Kind kinds[] = {
    {PhotoKind::jpeg, "photo.jpg"},
    {PhotoKind::heic, "photo.heic"},
    {PhotoKind::cameraRaw, "photo.dng"},
    {PhotoKind::otherRaster, "photo.tif"},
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
    const HeaderProbeResult result = PhotoHeaderProbe::probe(file->path, file->kind);
    // A file that is not taken as a photo says why; a capture time is a number.
    if (result.verdict != HeaderProbeResult::Verdict::photo && result.detail.isEmpty())
        std::abort();
    if (result.captureSeconds && !std::isfinite(*result.captureSeconds))
        std::abort();
    return 0;
}
