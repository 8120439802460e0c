#pragma once

#include "imaging/InspectionRepository.h"
#include "imaging/PhotoInspectionModels.h"

#include <QByteArray>
#include <QImage>

#include <optional>
#include <vector>

// Marks the clipped highlights or shadows of decoded pixels as a PNG mask.
namespace ExposureWarningMaskRenderer {
// Masks are made from the photo fitted within this size, never the full image.
inline constexpr int maximumPixelSize = 1200;
std::optional<ExposureWarningMask> render(const RGBPixelBuffer &pixels, ExposureWarningMode mode);
// Straight (not premultiplied) RGBA bytes, width x 4 per row, as a PNG.
std::optional<QByteArray> pngData(const std::vector<quint8> &bytes, qint64 width, qint64 height);
// What the overlay shows for a mask: its image when it marks at least one pixel.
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

    void mask(const ExposureWarningRequest &request, const QObject *receiver, Done done);
};
