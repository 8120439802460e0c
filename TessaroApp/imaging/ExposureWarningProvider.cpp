#include "imaging/ExposureWarningProvider.h"

#include "imaging/PhotoHistogramProvider.h"

#include <QImage>

#include <algorithm>
#include <limits>

namespace ExposureWarningMaskRenderer {

namespace {

const QRgb highlightColour = qRgba(255, 52, 52, 190);
const QRgb shadowColour = qRgba(36, 142, 255, 190);

bool isClippedHighlight(const quint8 *pixel)
{
    return std::max({pixel[0], pixel[1], pixel[2]}) >= 250;
}

bool isClippedShadow(const quint8 *pixel)
{
    // Summed in this order in double precision, so the borderline pixels fall
    // on the same side every time.
    const double luma = 0.2126 * pixel[0] + 0.7152 * pixel[1] + 0.0722 * pixel[2];
    return luma <= 5.0;
}

// Sets the bit of every clipped pixel in `mask` (least significant bit first)
// and counts them; the test is a template argument so each mode's loop is
// compiled on its own.
template <bool (*isClipped)(const quint8 *)>
qint64 markClipped(const RGBPixelBuffer &pixels, QImage &mask)
{
    qint64 flagged = 0;
    const quint8 *pixel = pixels.bytes.data();
    for (int y = 0; y < mask.height(); ++y) {
        uchar *bits = mask.scanLine(y);
        for (int x = 0; x < mask.width(); ++x, pixel += 4) {
            if (isClipped(pixel)) {
                bits[x >> 3] |= uchar(1u << (x & 7));
                ++flagged;
            }
        }
    }
    return flagged;
}

} // namespace

std::optional<ExposureWarningMask> render(const RGBPixelBuffer &pixels, ExposureWarningMode mode)
{
    if (mode == ExposureWarningMode::off || pixels.width < 1 || pixels.height < 1)
        return std::nullopt;
    if (pixels.width > std::numeric_limits<int>::max() / 4 ||
        pixels.height > std::numeric_limits<int>::max() ||
        quint64(pixels.bytes.size()) != quint64(pixels.width) * quint64(pixels.height) * 4)
        return std::nullopt;
    const bool highlights = mode == ExposureWarningMode::highlights;
    QImage mask(int(pixels.width), int(pixels.height), QImage::Format_MonoLSB);
    if (mask.isNull())
        return std::nullopt;
    mask.setColorTable({qRgba(0, 0, 0, 0), highlights ? highlightColour : shadowColour});
    mask.fill(0);
    const qint64 flagged = highlights ? markClipped<isClippedHighlight>(pixels, mask)
                                      : markClipped<isClippedShadow>(pixels, mask);
    return ExposureWarningMask{std::move(mask), flagged};
}

QImage maskImage(const std::optional<ExposureWarningMask> &mask)
{
    if (!mask || mask->flaggedPixelCount < 1)
        return {};
    // Straight (not premultiplied) colour, so the marks keep their exact colour and opacity.
    return mask->image.convertToFormat(QImage::Format_ARGB32);
}

} // namespace ExposureWarningMaskRenderer

ExposureWarningRepository::ExposureWarningRepository(qsizetype maxItems, Reader reader,
                                                     InspectionExecutor executor)
    : InspectionRepository(maxItems, true, std::move(reader), std::move(executor))
{}

ExposureWarningRepository &ExposureWarningRepository::shared()
{
    // Never destroyed: renders may still be running when the application ends.
    static auto *const instance = new ExposureWarningRepository;
    return *instance;
}

ExposureWarningRepository::Reader ExposureWarningRepository::defaultReader()
{
    return readerOn(SharedPhotoDecoder::shared());
}

ExposureWarningRepository::Reader ExposureWarningRepository::readerOn(SharedPhotoDecoder &decoder)
{
    return [&decoder](const ExposureWarningRequest &request) -> std::optional<ExposureWarningMask> {
        const std::optional<RGBPixelBuffer> pixels = RGBPixelReader::read(
            request.fingerprint.path, ExposureWarningMaskRenderer::maximumPixelSize, decoder);
        if (!pixels)
            return std::nullopt;
        return ExposureWarningMaskRenderer::render(*pixels, request.mode);
    };
}

void ExposureWarningRepository::mask(const ExposureWarningRequest &request, const QObject *receiver,
                                     Done done)
{
    if (request.mode == ExposureWarningMode::off) {
        done(std::nullopt);
        return;
    }
    this->request(request, receiver, std::move(done));
}
