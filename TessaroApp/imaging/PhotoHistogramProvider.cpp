/*
 * Turns a photo into per-channel histogram counts and caches them by fingerprint. `RGBPixelReader`
 * gets an image from the shared decoder, fits it and copies it into a tightly packed RGBA buffer.
 * `PhotoHistogramReader` counts that buffer's bytes into bins. `PhotoHistogramRepository` wraps
 * these readers as the reader of an `InspectionRepository`, and it swaps in a one-off reader when
 * the caller already holds a decoded image of the photo.
 */
#include "imaging/PhotoHistogramProvider.h"

#include "imaging/ImageDownsampler.h"
#include "imaging/SharedPhotoDecoder.h"

#include <cstring>

namespace RGBPixelReader {

std::optional<RGBPixelBuffer> read(const QString &path, int maximumPixelSize,
                                   SharedPhotoDecoder &decoder)
{
    // Sizes below 1 are refused before any decode is asked for.
    if (maximumPixelSize < 1)
        return std::nullopt;
    QImage image;
    try {
        image = decoder.decodedImage(path, maximumPixelSize);
        // A null result means there is no decode to reuse. The file is then read within a square
        // of the size asked for, so either side of the photo fits.
        if (image.isNull())
            image = decoder.image(path, QSize(maximumPixelSize, maximumPixelSize));
    } catch (...) {
        // A decode that throws is treated like a file that gives no image.
        return std::nullopt;
    }
    return fromImage(image, maximumPixelSize);
}

std::optional<RGBPixelBuffer> fromImage(const QImage &decoded, int maximumPixelSize)
{
    if (maximumPixelSize < 1 || decoded.isNull() || decoded.width() < 1 || decoded.height() < 1)
        return std::nullopt;
    // Converting to RGBA8888 premultiplied fixes each pixel's bytes as red, green, blue, alpha
    // whatever the source format was; `count` relies on this order.
    const QImage image = ImageDownsampler::fittedImage(decoded, maximumPixelSize)
                             .convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull())
        return std::nullopt;
    RGBPixelBuffer pixels;
    pixels.width = image.width();
    pixels.height = image.height();
    // A photo fitted to 512 x 341 gives rows of 2048 bytes and a buffer of 698,368 bytes.
    const size_t rowBytes = size_t(image.width()) * 4;
    pixels.bytes.resize(rowBytes * size_t(image.height()));
    // Rows of a QImage may be padded; the buffer's rows are exactly width x 4 bytes.
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(pixels.bytes.data() + rowBytes * size_t(y), image.constScanLine(y), rowBytes);
    return pixels;
}

std::optional<RGBPixelBuffer> read(const QString &path, int maximumPixelSize)
{
    return read(path, maximumPixelSize, SharedPhotoDecoder::shared());
}

} // namespace RGBPixelReader

namespace PhotoHistogramReader {

std::optional<PhotoHistogram> count(const RGBPixelBuffer &pixels)
{
    PhotoHistogram histogram;
    const quint8 *byte = pixels.bytes.data();
    // The end is rounded down to whole pixels, so trailing bytes that do not make up four are
    // never read.
    const quint8 *const end = byte + (pixels.bytes.size() / 4) * 4;
    for (; byte != end; byte += 4) {
        // Fully transparent pixels are skipped. Being premultiplied, their colour bytes are 0 and
        // would otherwise pile up in bin 0.
        if (byte[3] == 0)
            continue;
        ++histogram.red[byte[0]];
        ++histogram.green[byte[1]];
        ++histogram.blue[byte[2]];
        ++histogram.sampleCount;
    }
    // An empty buffer or an all-transparent one both end here.
    if (histogram.sampleCount == 0)
        return std::nullopt;
    return histogram;
}

std::optional<PhotoHistogram> read(const PhotoAssetFingerprint &fingerprint,
                                   SharedPhotoDecoder &decoder)
{
    const std::optional<RGBPixelBuffer> pixels =
        RGBPixelReader::read(fingerprint.path, maximumPixelSize, decoder);
    if (!pixels)
        return std::nullopt;
    return count(*pixels);
}

std::optional<PhotoHistogram> read(const PhotoAssetFingerprint &fingerprint)
{
    return read(fingerprint, SharedPhotoDecoder::shared());
}

std::optional<PhotoHistogram> count(const QImage &decoded)
{
    const std::optional<RGBPixelBuffer> pixels =
        RGBPixelReader::fromImage(decoded, maximumPixelSize);
    if (!pixels)
        return std::nullopt;
    return count(*pixels);
}

} // namespace PhotoHistogramReader

PhotoHistogramRepository::PhotoHistogramRepository(qsizetype maxItems, Reader reader,
                                                   InspectionExecutor executor)
    : InspectionRepository(maxItems, true, std::move(reader), std::move(executor))
{}

PhotoHistogramRepository::Reader PhotoHistogramRepository::defaultReader()
{
    return readerOn(SharedPhotoDecoder::shared());
}

PhotoHistogramRepository::Reader PhotoHistogramRepository::readerOn(SharedPhotoDecoder &decoder)
{
    // The reader holds `decoder` by reference, so the decoder must outlive every copy of the
    // reader.
    return [&decoder](const PhotoAssetFingerprint &fingerprint) {
        return PhotoHistogramReader::read(fingerprint, decoder);
    };
}

void PhotoHistogramRepository::histogram(const PhotoAssetFingerprint &fingerprint,
                                         const QObject *receiver, Done done, const QImage &decoded)
{
    if (decoded.isNull()) {
        // Without an image, the request goes through the repository's own reader.
        request(fingerprint, receiver, std::move(done));
        return;
    }
    // This reader replaces the file read for this request only. It ignores the fingerprint it is
    // handed, since `decoded` is already an image of that photo.
    request(fingerprint, receiver, std::move(done), [decoded](const PhotoAssetFingerprint &) {
        return PhotoHistogramReader::count(decoded);
    });
}

PhotoHistogramRepository &PhotoHistogramRepository::shared()
{
    // Never destroyed: reads may still be running when the application ends.
    static auto *const instance = new PhotoHistogramRepository;
    return *instance;
}
