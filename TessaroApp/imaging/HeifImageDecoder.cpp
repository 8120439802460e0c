#include "imaging/HeifImageDecoder.h"

#include "imaging/ImageDownsampler.h"

#include <QColorSpace>
#include <QFile>
#include <QThread>

#include <libheif/heif.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace HeifImageDecoder {

namespace {

struct ContextDeleter
{
    void operator()(heif_context *context) const { heif_context_free(context); }
};
struct HandleDeleter
{
    void operator()(heif_image_handle *handle) const { heif_image_handle_release(handle); }
};
struct ImageDeleter
{
    void operator()(heif_image *image) const { heif_image_release(image); }
};
struct NclxDeleter
{
    void operator()(heif_color_profile_nclx *nclx) const { heif_nclx_color_profile_free(nclx); }
};
using HeifImage = std::unique_ptr<heif_image, ImageDeleter>;
using DecodingOptions = std::unique_ptr<heif_decoding_options, void (*)(heif_decoding_options *)>;

// The nclx primaries value of SMPTE EG 432-1, the Display P3 of phone cameras.
constexpr int nclxPrimariesDisplayP3 = 12;

QColorSpace colorSpaceOf(heif_image_handle *handle)
{
    switch (heif_image_handle_get_color_profile_type(handle)) {
    case heif_color_profile_type_prof:
    case heif_color_profile_type_rICC: {
        QByteArray icc(qsizetype(heif_image_handle_get_raw_color_profile_size(handle)),
                       Qt::Uninitialized);
        if (icc.isEmpty() ||
            heif_image_handle_get_raw_color_profile(handle, icc.data()).code != heif_error_Ok)
            return {};
        return QColorSpace::fromIccProfile(icc);
    }
    case heif_color_profile_type_nclx: {
        heif_color_profile_nclx *rawNclx = nullptr;
        const heif_error read = heif_image_handle_get_nclx_color_profile(handle, &rawNclx);
        // libheif hands over the profile it allocated even when it refuses a
        // value in the box (primaries it does not know), so it is ours to free
        // on every path.
        const std::unique_ptr<heif_color_profile_nclx, NclxDeleter> nclx(rawNclx);
        if (read.code != heif_error_Ok || !nclx)
            return {};
        return nclx->color_primaries == nclxPrimariesDisplayP3 ? QColorSpace(QColorSpace::DisplayP3)
                                                               : QColorSpace();
    }
    default:
        return {};
    }
}

DecodingOptions decodingOptions()
{
    DecodingOptions options(heif_decoding_options_alloc(), heif_decoding_options_free);
    options->convert_hdr_to_8bit = 1; // 10- and 12-bit images as 8 bits per channel
    return options;
}

// The whole picture as libheif converts it to RGB, fitted with Qt's smooth
// scaling. Used where the planar path below does not apply.
QImage decodedAsRgb(heif_image_handle *handle, int maximumPixelSize)
{
    const bool alpha = heif_image_handle_has_alpha_channel(handle);
    heif_image *rawImage = nullptr;
    if (heif_decode_image(handle, &rawImage, heif_colorspace_RGB,
                          alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                          decodingOptions().get())
            .code != heif_error_Ok)
        return {};
    const HeifImage image(rawImage);
    if (heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved) != 8)
        return {};

    int stride = 0;
    const uint8_t *pixels =
        heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    if (!pixels || width <= 0 || height <= 0)
        return {};

    // Wraps libheif's buffer; scaled() or copy() detaches before it is freed.
    const QImage decoded(pixels, width, height, stride,
                         alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    const QSize fitted = ImageDownsampler::fittedSize(decoded.size(), maximumPixelSize);
    return fitted == decoded.size()
               ? decoded.copy()
               : decoded.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// One 8-bit plane of a decoded image.
struct Plane
{
    const uint8_t *pixels = nullptr;
    int stride = 0;
    int width = 0;
    int height = 0;
};

std::optional<Plane> planeOf(const heif_image *image, heif_channel channel)
{
    Plane plane;
    plane.pixels = heif_image_get_plane_readonly(image, channel, &plane.stride);
    plane.width = heif_image_get_width(image, channel);
    plane.height = heif_image_get_height(image, channel);
    if (!plane.pixels || plane.width <= 0 || plane.height <= 0 ||
        heif_image_get_bits_per_pixel_range(image, channel) != 8)
        return std::nullopt;
    return plane;
}

// `plane` shrunk by whole factors: each output sample is the mean of a
// `factorX` by `factorY` block (fewer at the right and bottom edges), so the
// result has ceil(width / factorX) by ceil(height / factorY) samples.
std::vector<uint8_t> boxReduced(const Plane &plane, int factorX, int factorY, int outWidth,
                                int outHeight)
{
    std::vector<uint8_t> out(size_t(outWidth) * size_t(outHeight));
    std::vector<uint32_t> columnSums(size_t(plane.width));
    for (int oy = 0; oy < outHeight; ++oy) {
        const int top = oy * factorY;
        const int rows = std::min(factorY, plane.height - top);
        std::fill(columnSums.begin(), columnSums.end(), 0u);
        for (int y = top; y < top + rows; ++y) {
            const uint8_t *row = plane.pixels + qsizetype(y) * plane.stride;
            for (int x = 0; x < plane.width; ++x)
                columnSums[size_t(x)] += row[x];
        }
        uint8_t *target = out.data() + size_t(oy) * size_t(outWidth);
        for (int ox = 0; ox < outWidth; ++ox) {
            const int left = ox * factorX;
            const int columns = std::min(factorX, plane.width - left);
            uint32_t sum = 0;
            for (int x = left; x < left + columns; ++x)
                sum += columnSums[size_t(x)];
            const uint32_t count = uint32_t(rows * columns);
            target[ox] = uint8_t((sum + count / 2) / count);
        }
    }
    return out;
}

// libheif turns 8-bit YCbCr into RGB as BT.601 samples over the full 0-255
// range, whatever matrix an nclx box names; so does this decoder, so that its
// pictures match libheif's own full-size ones.
constexpr double lumaOfRed = 0.299;
constexpr double lumaOfBlue = 0.114;

uint8_t clampedByte(double value)
{
    return uint8_t(std::clamp(std::lround(value), 0l, 255l));
}

// Three planes of equal size turned into an opaque RGB32 image.
QImage rgbOf(const std::vector<uint8_t> &luma, const std::vector<uint8_t> &blue,
             const std::vector<uint8_t> &red, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    constexpr double kg = 1.0 - lumaOfRed - lumaOfBlue;
    constexpr double crToR = 2.0 * (1.0 - lumaOfRed);
    constexpr double cbToB = 2.0 * (1.0 - lumaOfBlue);
    constexpr double cbToG = 2.0 * lumaOfBlue * (1.0 - lumaOfBlue) / kg;
    constexpr double crToG = 2.0 * lumaOfRed * (1.0 - lumaOfRed) / kg;
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        const size_t row = size_t(y) * size_t(size.width());
        for (int x = 0; x < size.width(); ++x) {
            const size_t at = row + size_t(x);
            const double l = luma[at];
            const double cb = blue[at] - 128.0;
            const double cr = red[at] - 128.0;
            line[x] = qRgb(clampedByte(l + crToR * cr), clampedByte(l - cbToG * cb - crToG * cr),
                           clampedByte(l + cbToB * cb));
        }
    }
    return image;
}

// The picture fitted within `maximumPixelSize` from libheif's YCbCr planes:
// the planes are averaged down by a whole factor first, so only that much
// smaller picture is turned into RGB and then smoothly scaled to its exact
// size. None when the image is not plain 8-bit YCbCr that shrinks at least
// by half, or libheif cannot decode it so.
std::optional<QImage> decodedByPlanes(heif_image_handle *handle, int maximumPixelSize)
{
    if (heif_image_handle_has_alpha_channel(handle))
        return std::nullopt;
    const QSize source(heif_image_handle_get_width(handle), heif_image_handle_get_height(handle));
    const QSize fitted = ImageDownsampler::fittedSize(source, maximumPixelSize);
    if (fitted.isEmpty())
        return std::nullopt;
    // An even factor keeps each block whole in 4:2:0 and 4:2:2 chroma too.
    const int factor =
        std::min(source.width() / fitted.width(), source.height() / fitted.height()) & ~1;
    if (factor < 2)
        return std::nullopt;

    heif_image *rawImage = nullptr;
    if (heif_decode_image(handle, &rawImage, heif_colorspace_YCbCr, heif_chroma_420,
                          decodingOptions().get())
            .code != heif_error_Ok)
        return std::nullopt;
    const HeifImage image(rawImage);
    const std::optional<Plane> luma = planeOf(image.get(), heif_channel_Y);
    const std::optional<Plane> blue = planeOf(image.get(), heif_channel_Cb);
    const std::optional<Plane> red = planeOf(image.get(), heif_channel_Cr);
    if (!luma || !blue || !red)
        return std::nullopt;
    // Transforms may have turned the picture: the planes give its upright size.
    const int width = luma->width, height = luma->height;
    const int chromaX = (width + blue->width - 1) / blue->width;
    const int chromaY = (height + blue->height - 1) / blue->height;
    if (chromaX > 2 || chromaY > 2 || red->width != blue->width || red->height != blue->height)
        return std::nullopt;

    const QSize reduced((width + factor - 1) / factor, (height + factor - 1) / factor);
    const std::vector<uint8_t> y =
        boxReduced(*luma, factor, factor, reduced.width(), reduced.height());
    const std::vector<uint8_t> cb =
        boxReduced(*blue, factor / chromaX, factor / chromaY, reduced.width(), reduced.height());
    const std::vector<uint8_t> cr =
        boxReduced(*red, factor / chromaX, factor / chromaY, reduced.width(), reduced.height());
    const QImage rgb = rgbOf(y, cb, cr, reduced);
    const QSize upright = ImageDownsampler::fittedSize(QSize(width, height), maximumPixelSize);
    if (rgb.isNull() || rgb.size() == upright)
        return rgb;
    return rgb.scaled(upright, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

QImage decode(const QString &path, int maximumPixelSize)
{
    return decode(path, maximumPixelSize, QThread::idealThreadCount());
}

namespace {

QImage decodePrimary(heif_context *context, int maximumPixelSize,
                     const std::function<bool(QSize)> &accept)
{
    heif_image_handle *rawHandle = nullptr;
    if (heif_context_get_primary_image_handle(context, &rawHandle).code != heif_error_Ok)
        return {};
    std::unique_ptr<heif_image_handle, HandleDeleter> handle(rawHandle);
    if (accept && !accept(QSize(heif_image_handle_get_width(handle.get()),
                                heif_image_handle_get_height(handle.get()))))
        return {};

    std::optional<QImage> planar = decodedByPlanes(handle.get(), maximumPixelSize);
    QImage result = planar ? std::move(*planar) : decodedAsRgb(handle.get(), maximumPixelSize);
    if (!result.isNull())
        result.setColorSpace(colorSpaceOf(handle.get()));
    return result;
}

std::unique_ptr<heif_context, ContextDeleter> contextWith(int tileThreads)
{
    std::unique_ptr<heif_context, ContextDeleter> context(heif_context_alloc());
    if (context)
        heif_context_set_max_decoding_threads(context.get(), std::max(0, tileThreads));
    return context;
}

} // namespace

QImage decode(const QString &path, int maximumPixelSize, int tileThreads)
{
    return decodeAccepted(path, maximumPixelSize, tileThreads, {});
}

QImage decodeAccepted(const QString &path, int maximumPixelSize, int tileThreads,
                      const std::function<bool(QSize)> &accept)
{
    const auto context = contextWith(tileThreads);
    if (!context ||
        heif_context_read_from_file(context.get(), QFile::encodeName(path).constData(), nullptr)
                .code != heif_error_Ok)
        return {};
    return decodePrimary(context.get(), maximumPixelSize, accept);
}

QImage decode(QByteArrayView bytes, int maximumPixelSize, int tileThreads,
              const std::function<bool(QSize)> &accept)
{
    const auto context = contextWith(tileThreads);
    if (!context || heif_context_read_from_memory_without_copy(context.get(), bytes.data(),
                                                               size_t(bytes.size()), nullptr)
                            .code != heif_error_Ok)
        return {};
    return decodePrimary(context.get(), maximumPixelSize, accept);
}

} // namespace HeifImageDecoder
