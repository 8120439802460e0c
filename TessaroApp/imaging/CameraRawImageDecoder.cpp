#include "imaging/CameraRawImageDecoder.h"

#include "imaging/Exiv2Setup.h"
#include "imaging/ImageDownsampler.h"
#include "imaging/PhotoDecodingLimits.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <exiv2/exiv2.hpp>
#include <libraw/libraw.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace CameraRawImageDecoder {

namespace {

// The preview's own orientation tag, if any, is ignored: the RAW file's
// orientation is the one that describes the shot.
QImage decodePreview(const QByteArray &bytes, int maximumPixelSize)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(false);
    const QSize source = reader.size();
    if (source.isValid()) {
        const QSize fitted = ImageDownsampler::fittedSize(source, maximumPixelSize);
        if (fitted != source)
            reader.setScaledSize(fitted);
    }
    QImage image = reader.read();
    if (image.isNull())
        return {};
    const QSize fitted = ImageDownsampler::fittedSize(image.size(), maximumPixelSize);
    if (fitted != image.size())
        image = image.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

// The largest embedded preview that decodes, upright; null when none does.
QImage fromLargestPreview(const QString &path, int maximumPixelSize)
{
    try {
        Exiv2Setup::prepare();
        auto image = Exiv2::ImageFactory::open(std::string(QFile::encodeName(path).constData()));
        if (!image.get())
            return {};
        image->readMetadata();
        const Exiv2::ExifData &exif = image->exifData();
        int orientation = 1;
        const auto tag = Exiv2::orientation(exif);
        if (tag != exif.end() && tag->count() > 0)
            orientation = int(tag->toLong());

        Exiv2::PreviewManager manager(*image);
        Exiv2::PreviewPropertiesList properties = manager.getPreviewProperties();
        std::stable_sort(properties.begin(), properties.end(), [](const auto &a, const auto &b) {
            return quint64(a.width_) * a.height_ > quint64(b.width_) * b.height_;
        });
        for (const auto &property : properties) {
            const Exiv2::PreviewImage preview = manager.getPreviewImage(property);
            if (preview.size() == 0)
                continue;
            const QImage decoded = decodePreview(
                QByteArray::fromRawData(reinterpret_cast<const char *>(preview.pData()),
                                        qsizetype(preview.size())),
                maximumPixelSize);
            if (!decoded.isNull())
                return ImageDownsampler::orientedImage(decoded, orientation);
        }
    } catch (...) {
        // exiv2 throws on damaged files: treated as a file without a preview.
    }
    return {};
}

// A file whose raw data lies partly outside it (truncated, or offsets that
// point past its end) develops in LibRaw into a black or false picture without
// an error. Watching the reads of the raw data tells such a file apart; a few
// bytes of over-read at the end of a bit stream are normal.
class ShortReadCountingStream : public LibRaw_file_datastream
{
public:
    using LibRaw_file_datastream::LibRaw_file_datastream;

    int read(void *buffer, size_t size, size_t count) override
    {
        const int got = LibRaw_file_datastream::read(buffer, size, count);
        if (got >= 0 && size_t(got) < count)
            m_missing += qint64(count - size_t(got)) * qint64(size);
        return got;
    }
    int get_char() override
    {
        const int c = LibRaw_file_datastream::get_char();
        if (c < 0)
            ++m_missing;
        return c;
    }
    int seek(INT64 offset, int whence) override
    {
        const INT64 target = whence == SEEK_SET   ? offset
                             : whence == SEEK_CUR ? tell() + offset
                                                  : size() + offset;
        if (target > size())
            m_seekedPastEnd = true;
        return LibRaw_file_datastream::seek(offset, whence);
    }

    // Parsing probes offsets freely; only reading the raw data must stay inside.
    void startCounting()
    {
        m_missing = 0;
        m_seekedPastEnd = false;
    }
    bool lostData() const { return m_seekedPastEnd || m_missing > 64 * 1024; }

private:
    qint64 m_missing = 0;
    bool m_seekedPastEnd = false;
};

// Whether developing the raw data fits the limits of one photo, and at which
// size, from what LibRaw knows after reading the headers and before it
// allocates anything: none when even a half-size development does not fit, so
// a few bytes of header declaring a gigapixel sensor cost nothing. While it
// develops LibRaw keeps the raw data (two bytes a pixel for a mosaic, eight
// for full colour), the picture it works on (eight bytes a developed pixel)
// and the finished bitmap (three); a half-size development has a quarter of
// the developed pixels. A full-size development that does not fit is made at
// half size, as is one whose half size is still large enough to show.
std::optional<bool> developmentAtHalfSize(const libraw_data_t &data, bool largeEnoughAtHalf)
{
    const qint64 rawPixels = qint64(data.sizes.raw_width) * qint64(data.sizes.raw_height);
    const qint64 pixels = qint64(data.sizes.width) * qint64(data.sizes.height);
    if (rawPixels <= 0 || pixels <= 0 || rawPixels > PhotoDecodingLimits::maximumPixels ||
        pixels > PhotoDecodingLimits::maximumPixels)
        return std::nullopt;
    const qint64 rawBytes = rawPixels * (data.idata.filters ? 2 : 8);
    const auto needed = [&](bool half) {
        return rawBytes + (half ? pixels / 4 : pixels) * 11;
    };
    if (!largeEnoughAtHalf && needed(false) <= PhotoDecodingLimits::maximumMemoryBytes)
        return false;
    if (needed(true) <= PhotoDecodingLimits::maximumMemoryBytes)
        return true;
    return std::nullopt;
}

QImage developWithLibRaw(const QString &path, int maximumPixelSize)
{
    ShortReadCountingStream stream(QFile::encodeName(path).constData());
    if (!stream.valid())
        return {};
    auto raw = std::make_unique<LibRaw>();
    // LibRaw's own guard on the raw buffer, below its default of 2 GB.
    raw->imgdata.params.max_raw_memory_mb = unsigned(PhotoDecodingLimits::maximumMemoryBytes >> 20);
    if (raw->open_datastream(&stream) != LIBRAW_SUCCESS)
        return {};
    const auto &sizes = raw->imgdata.sizes;
    // Half-size development is four times cheaper and still large enough.
    const bool largeEnoughAtHalf = std::max(sizes.width, sizes.height) / 2 >= maximumPixelSize;
    const std::optional<bool> halfSize = developmentAtHalfSize(raw->imgdata, largeEnoughAtHalf);
    if (!halfSize)
        return {};
    if (*halfSize)
        raw->imgdata.params.half_size = 1;
    raw->imgdata.params.use_camera_wb = 1;
    raw->imgdata.params.output_bps = 8;
    raw->imgdata.params.output_color = 1; // sRGB
    stream.startCounting();
    if (raw->unpack() != LIBRAW_SUCCESS || stream.lostData() ||
        raw->dcraw_process() != LIBRAW_SUCCESS)
        return {};
    int error = 0;
    libraw_processed_image_t *processed = raw->dcraw_make_mem_image(&error);
    if (!processed)
        return {};
    std::unique_ptr<libraw_processed_image_t, void (*)(libraw_processed_image_t *)> guard(
        processed, [](libraw_processed_image_t *p) { LibRaw::dcraw_clear_mem(p); });
    if (processed->type != LIBRAW_IMAGE_BITMAP || processed->colors != 3 || processed->bits != 8 ||
        processed->width == 0 || processed->height == 0)
        return {};
    const QImage developed(processed->data, processed->width, processed->height,
                           qsizetype(processed->width) * 3, QImage::Format_RGB888);
    const QSize fitted = ImageDownsampler::fittedSize(developed.size(), maximumPixelSize);
    return fitted == developed.size()
               ? developed.copy()
               : developed.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

QImage decode(const QString &path, int maximumPixelSize)
{
    const QImage preview = fromLargestPreview(path, maximumPixelSize);
    if (!preview.isNull())
        return preview;
    try {
        return developWithLibRaw(path, maximumPixelSize);
    } catch (...) {
        return {};
    }
}

} // namespace CameraRawImageDecoder
