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
QImage decodePreview(const QByteArray &bytes, int maximumPixelSize, DecodingMemoryBudget &budget)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(false);
    return ImageDownsampler::readFitted(reader, maximumPixelSize, budget);
}

// The largest embedded preview that decodes, upright; null when none does.
QImage fromLargestPreview(const QString &path, int maximumPixelSize, DecodingMemoryBudget &budget)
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
                maximumPixelSize, budget);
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

// How the raw data is developed within the limits of one photo, from what
// LibRaw knows after reading the headers and before it allocates anything:
// none when even a half-size development does not fit, so a few bytes of
// header declaring a gigapixel sensor cost nothing. While it develops LibRaw
// keeps the raw data (two bytes a pixel for a mosaic, up to eight for full
// colour), the picture it works on (eight bytes a developed pixel) and the
// finished bitmap (three). A half-size development of a mosaic has a quarter
// of the developed pixels; full-colour raw data (LinearRaw) is developed
// whole at either size. A full-size development of a mosaic that does not fit
// is made at half size, as is one whose half size is still large enough to
// show.
struct DevelopmentPlan
{
    bool halfSize = false;
    bool largest = false; // no larger development fits
    qint64 bytes = 0;     // what LibRaw keeps at most
};

std::optional<DevelopmentPlan> planOf(const libraw_data_t &data, bool largeEnoughAtHalf)
{
    const qint64 rawPixels = qint64(data.sizes.raw_width) * qint64(data.sizes.raw_height);
    const qint64 pixels = qint64(data.sizes.width) * qint64(data.sizes.height);
    if (rawPixels <= 0 || pixels <= 0 || rawPixels > PhotoDecodingLimits::maximumPixels ||
        pixels > PhotoDecodingLimits::maximumPixels)
        return std::nullopt;
    const bool mosaic = data.idata.filters != 0;
    const qint64 rawBytes = rawPixels * (mosaic ? 2 : 8);
    const auto needed = [&](bool half) {
        return rawBytes + (half && mosaic ? pixels / 4 : pixels) * 11;
    };
    const bool fullFits = needed(false) <= PhotoDecodingLimits::maximumMemoryBytes;
    if (!mosaic)
        return fullFits ? std::optional(DevelopmentPlan{false, true, needed(false)}) : std::nullopt;
    if (!largeEnoughAtHalf && fullFits)
        return DevelopmentPlan{false, true, needed(false)};
    if (needed(true) <= PhotoDecodingLimits::maximumMemoryBytes)
        return DevelopmentPlan{true, !fullFits, needed(true)};
    return std::nullopt;
}

RawDevelopments::Developed developWithLibRaw(const QString &path, int maximumPixelSize,
                                             DecodingMemoryBudget &budget)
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
    const std::optional<DevelopmentPlan> plan = planOf(raw->imgdata, largeEnoughAtHalf);
    if (!plan)
        return {};
    // Drawn before LibRaw reads the raw data: the raw buffer is its first
    // large allocation.
    auto held = std::make_shared<DecodingMemoryBudget::Reservation>();
    if (std::optional<DecodingMemoryBudget::Reservation> reserved = budget.reserve(plan->bytes))
        *held = std::move(*reserved);
    else
        return {};
    if (plan->halfSize)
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
    // The raw data and the working picture go before the bitmap is copied.
    raw->recycle();
    if (processed->type != LIBRAW_IMAGE_BITMAP || processed->colors != 3 || processed->bits != 8 ||
        processed->width == 0 || processed->height == 0)
        return {};
    RawDevelopments::Developed developed;
    developed.image = QImage(processed->data, processed->width, processed->height,
                             qsizetype(processed->width) * 3, QImage::Format_RGB888)
                          .copy();
    guard.reset();
    if (developed.image.isNull())
        return {};
    developed.largest = plan->largest;
    // What stays: the developed picture, and the images fitted from it, no
    // larger in all than it, until the last request is served.
    held->shrinkTo(developed.image.sizeInBytes() * 2);
    developed.held = std::move(held);
    return developed;
}

} // namespace

RawDevelopments::Developed develop(const QString &path, int maximumPixelSize,
                                   DecodingMemoryBudget &budget)
{
    try {
        return developWithLibRaw(path, maximumPixelSize, budget);
    } catch (...) {
        return {};
    }
}

QImage decode(const QString &path, int maximumPixelSize)
{
    return decode(path, maximumPixelSize, DecodingMemoryBudget::shared());
}

QImage decode(const QString &path, int maximumPixelSize, DecodingMemoryBudget &budget)
{
    const QImage preview = fromLargestPreview(path, maximumPixelSize, budget);
    if (!preview.isNull())
        return preview;
    return RawDevelopments::shared().image(
        path, maximumPixelSize, [&](int maximum) { return develop(path, maximum, budget); });
}

} // namespace CameraRawImageDecoder
