#include "imaging/HeifImageDecoder.h"

#include "imaging/ImageDownsampler.h"

#include <QColorSpace>
#include <QFile>
#include <QThread>

#include <libheif/heif.h>

#include <algorithm>
#include <memory>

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
        heif_color_profile_nclx *nclx = nullptr;
        if (heif_image_handle_get_nclx_color_profile(handle, &nclx).code != heif_error_Ok)
            return {};
        const bool displayP3 = nclx->color_primaries == nclxPrimariesDisplayP3;
        heif_nclx_color_profile_free(nclx);
        return displayP3 ? QColorSpace(QColorSpace::DisplayP3) : QColorSpace();
    }
    default:
        return {};
    }
}

} // namespace

QImage decode(const QString &path, int maximumPixelSize)
{
    return decode(path, maximumPixelSize, QThread::idealThreadCount());
}

QImage decode(const QString &path, int maximumPixelSize, int tileThreads)
{
    std::unique_ptr<heif_context, ContextDeleter> context(heif_context_alloc());
    if (!context)
        return {};
    heif_context_set_max_decoding_threads(context.get(), std::max(0, tileThreads));
    if (heif_context_read_from_file(context.get(), QFile::encodeName(path).constData(), nullptr)
            .code != heif_error_Ok)
        return {};

    heif_image_handle *rawHandle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok)
        return {};
    std::unique_ptr<heif_image_handle, HandleDeleter> handle(rawHandle);

    const bool alpha = heif_image_handle_has_alpha_channel(handle.get());
    heif_image *rawImage = nullptr;
    std::unique_ptr<heif_decoding_options, void (*)(heif_decoding_options *)> options(
        heif_decoding_options_alloc(), heif_decoding_options_free);
    options->convert_hdr_to_8bit = 1; // 10- and 12-bit images as 8 bits per channel
    if (heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB,
                          alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                          options.get())
            .code != heif_error_Ok)
        return {};
    std::unique_ptr<heif_image, ImageDeleter> image(rawImage);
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
    QImage result = fitted == decoded.size()
                        ? decoded.copy()
                        : decoded.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    result.setColorSpace(colorSpaceOf(handle.get()));
    return result;
}

} // namespace HeifImageDecoder
