#pragma once

#include "imaging/InspectionRepository.h"
#include "imaging/PhotoInspectionModels.h"
#include "imaging/SharedPhotoDecoder.h"

#include <QImage>

#include <optional>

// Marks the clipped highlights or shadows of decoded pixels in a 1-bit mask.
namespace ExposureWarningMaskRenderer {
// Masks are made from the photo fitted within this size, never the full image.
inline constexpr int maximumPixelSize = 1200;
std::optional<ExposureWarningMask> render(const RGBPixelBuffer &pixels, ExposureWarningMode mode);
// What the overlay draws for a mask: its image in colour (ARGB32, not
// premultiplied), null unless it marks at least one pixel.
QImage maskImage(const std::optional<ExposureWarningMask> &mask);
} // namespace ExposureWarningMaskRenderer

// Masks by request (fingerprint and mode), shared by every window. Each mode of
// a photo is its own entry; a request with the mode off is answered with
// nothing at once and never cached.
class ExposureWarningRepository
    : public InspectionRepository<ExposureWarningRequest, ExposureWarningMask>
{
public:
    static constexpr qsizetype defaultMaxItems = 32;

    explicit ExposureWarningRepository(qsizetype maxItems = defaultMaxItems,
                                       Reader reader = defaultReader(),
                                       InspectionExecutor executor = inspectionPoolExecutor());

    static ExposureWarningRepository &shared();
    static Reader defaultReader();
    // Masks made from pixels cut from `decoder`'s decodes.
    static Reader readerOn(SharedPhotoDecoder &decoder);

    void mask(const ExposureWarningRequest &request, const QObject *receiver, Done done);
};
