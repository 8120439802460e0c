#include "imaging/ExposureWarningProvider.h"

#include "imaging/PhotoHistogramProvider.h"

#include <QBuffer>
#include <QImage>

#include <algorithm>
#include <array>
#include <limits>

namespace ExposureWarningMaskRenderer {

namespace {

constexpr std::array<quint8, 4> highlightColour{255, 52, 52, 190};
constexpr std::array<quint8, 4> shadowColour{36, 142, 255, 190};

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
    const std::array<quint8, 4> &colour = highlights ? highlightColour : shadowColour;
    std::vector<quint8> output(pixels.bytes.size(), 0);
    qint64 flagged = 0;
    for (size_t i = 0; i < pixels.bytes.size(); i += 4) {
        const quint8 *pixel = pixels.bytes.data() + i;
        if (highlights ? isClippedHighlight(pixel) : isClippedShadow(pixel)) {
            std::copy(colour.begin(), colour.end(), output.begin() + qsizetype(i));
            ++flagged;
        }
    }
    std::optional<QByteArray> png = pngData(output, pixels.width, pixels.height);
    if (!png)
        return std::nullopt;
    return ExposureWarningMask{std::move(*png), flagged};
}

std::optional<QByteArray> pngData(const std::vector<quint8> &bytes, qint64 width, qint64 height)
{
    if (width < 1 || height < 1 || width > std::numeric_limits<int>::max() / 4 ||
        height > std::numeric_limits<int>::max() ||
        quint64(bytes.size()) != quint64(width) * quint64(height) * 4)
        return std::nullopt;
    const QImage image(bytes.data(), int(width), int(height), int(width) * 4,
                       QImage::Format_RGBA8888);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return std::nullopt;
    return data;
}

QImage maskImage(const std::optional<ExposureWarningMask> &mask)
{
    if (!mask || mask->flaggedPixelCount < 1)
        return {};
    return QImage::fromData(mask->pngData, "PNG");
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
    return [](const ExposureWarningRequest &request) -> std::optional<ExposureWarningMask> {
        const std::optional<RGBPixelBuffer> pixels = RGBPixelReader::read(
            request.fingerprint.path, ExposureWarningMaskRenderer::maximumPixelSize);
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
