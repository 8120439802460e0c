#include "imaging/ImageDownsampler.h"

#include "analysis/PhotoSourceFormat.h"
#include "analysis/SessionAssetFiles.h"
#include "imaging/CameraRawImageDecoder.h"
#include "imaging/HeifImageDecoder.h"

#include <QColorSpace>
#include <QFile>
#include <QImageReader>
#include <QThread>

#include <sys/stat.h>

#include <cmath>
#include <limits>
#include <optional>

namespace ImageDownsampler {

namespace {

int truncatedSide(double side)
{
    if (!std::isfinite(side) || side <= 0)
        return 0;
    if (side >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return int(side);
}

// The pixels a JPEG of `source` pixels is decoded at for an image of
// `fitted` pixels: libjpeg scales by 1/8, 1/4 or 1/2 while decoding, the
// smallest scale that still reaches the fitted size.
qint64 jpegDecodedPixels(QSize source, QSize fitted)
{
    for (int denominator : {8, 4, 2}) {
        const qint64 width = (qint64(source.width()) + denominator - 1) / denominator;
        const qint64 height = (qint64(source.height()) + denominator - 1) / denominator;
        if (width >= fitted.width() && height >= fitted.height())
            return width * height;
    }
    return qint64(source.width()) * source.height();
}

// Four bytes a pixel: the 32-bit formats the readers give and the
// display-ready image is kept in.
constexpr qint64 bytesPerPixel = 4;

// Whether every pixel of a premultiplied ARGB32 image is fully opaque; such an
// image has the bytes of an RGB32 one, which tells painters that it covers
// what lies beneath without their looking at its pixels.
bool isOpaque(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(row[x]) != 255)
                return false;
        }
    }
    return true;
}

bool isHeif(const QString &path)
{
    const QString extension = PhotoSourceFormat::lowercaseExtension(path);
    return extension == u"heic" || extension == u"heif";
}

} // namespace

QSize truncatedPixelSize(QSizeF targetPixelSize)
{
    return {truncatedSide(targetPixelSize.width()), truncatedSide(targetPixelSize.height())};
}

int maximumPixelSize(QSize targetPixelSize)
{
    return std::max({targetPixelSize.width(), targetPixelSize.height(), 1});
}

QSize fittedSize(QSize source, int maximumPixelSize)
{
    const int longer = std::max(source.width(), source.height());
    if (longer <= maximumPixelSize || longer <= 0)
        return source;
    const double scale = double(maximumPixelSize) / double(longer);
    return {std::max(1, int(std::lround(source.width() * scale))),
            std::max(1, int(std::lround(source.height() * scale)))};
}

QImage fittedImage(const QImage &image, int maximumPixelSize)
{
    const QSize fitted = fittedSize(image.size(), maximumPixelSize);
    if (image.isNull() || fitted == image.size())
        return image;
    QImage scaled = image.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (image.colorSpace().isValid())
        scaled.setColorSpace(image.colorSpace());
    return scaled;
}

QImage orientedImage(const QImage &image, int exifOrientation)
{
    switch (exifOrientation) {
    case 2:
        return image.mirrored(true, false);
    case 3:
        return image.mirrored(true, true);
    case 4:
        return image.mirrored(false, true);
    case 5:
        return image.transformed(QTransform().rotate(90)).mirrored(true, false);
    case 6:
        return image.transformed(QTransform().rotate(90));
    case 7:
        return image.transformed(QTransform().rotate(90)).mirrored(false, true);
    case 8:
        return image.transformed(QTransform().rotate(270));
    default:
        return image;
    }
}

QImage displayReadyImage(QImage image)
{
    if (image.isNull())
        return image;
    const QColorSpace space = image.colorSpace();
    if (space.isValid() && space != QColorSpace(QColorSpace::SRgb)) {
        // Colour transforms work on true-colour pixels, unmultiplied (Qt's
        // transform of premultiplied pixels can read outside its tables where
        // alpha is 0); 16-bit sources keep their precision until the final step.
        switch (image.format()) {
        case QImage::Format_RGBA64:
        case QImage::Format_RGBX64:
        case QImage::Format_RGB32:
        case QImage::Format_ARGB32:
        case QImage::Format_RGBA8888:
        case QImage::Format_RGBX8888:
            break;
        case QImage::Format_RGBA64_Premultiplied:
            image.convertTo(QImage::Format_RGBA64);
            break;
        default:
            image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32
                                                                  : QImage::Format_RGB32);
        }
        image.convertToColorSpace(QColorSpace::SRgb);
    }
    image.setColorSpace(QColorSpace::SRgb);
    // The raster engine blends and scales these two formats directly; any
    // other one would be converted again at every paint.
    if (!image.hasAlphaChannel()) {
        if (image.format() != QImage::Format_RGB32)
            image.convertTo(QImage::Format_RGB32);
        return image;
    }
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
    if (isOpaque(image))
        image.reinterpretAsFormat(QImage::Format_RGB32);
    return image;
}

bool isRegularFile(const QString &path)
{
    struct stat info;
    return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &info) == 0 &&
           S_ISREG(info.st_mode);
}

QImage readFitted(QImageReader &reader, int maximumPixelSize, DecodingMemoryBudget &budget)
{
    const QSize source = reader.size();
    std::optional<DecodingMemoryBudget::Reservation> held;
    if (source.isValid()) {
        const QSize fitted = fittedSize(source, maximumPixelSize);
        if (fitted != source)
            reader.setScaledSize(fitted);
        const qint64 decoded = reader.format() == "jpeg" ? jpegDecodedPixels(source, fitted)
                                                         : qint64(source.width()) * source.height();
        held = budget.reserve((decoded + qint64(fitted.width()) * fitted.height()) * bytesPerPixel);
        if (!held)
            return {};
    }
    // A reader that cannot tell the size before reading refuses the file as
    // it reads, before allocating a picture.
    QImage image = reader.read();
    if (image.isNull())
        return {};
    const QSize decoded = image.size();
    const QSize fitted = fittedSize(decoded, maximumPixelSize);
    if (fitted != decoded)
        image = image.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

QImage downsampledImage(const QString &path, QSize targetPixelSize)
{
    return downsampledImageWithin(path, targetPixelSize, DecodingMemoryBudget::shared());
}

namespace {

// A file of the user's, opened by its path.
QImage decodeFile(const QString &path, int maximum, DecodingMemoryBudget &budget)
{
    QImage image;
    if (!isRegularFile(path))
        return {};
    try {
        if (PhotoSourceFormat::isCameraRaw(path)) {
            image = CameraRawImageDecoder::decode(path, maximum, budget);
        } else if (isHeif(path)) {
            // Its planes at full size, up to six bytes a pixel at ten bits
            // and 4:4:4, and the fitted image.
            std::optional<DecodingMemoryBudget::Reservation> held;
            image = HeifImageDecoder::decodeAccepted(
                path, maximum, QThread::idealThreadCount(), [&](QSize size) {
                    const QSize fitted = fittedSize(size, maximum);
                    held = budget.reserve(qint64(size.width()) * size.height() * 6 +
                                          qint64(fitted.width()) * fitted.height() * bytesPerPixel);
                    return held.has_value();
                });
        } else {
            // JPEG, PNG, TIFF, WebP, BMP and whatever else Qt's readers know.
            // The reader applies the EXIF orientation itself, exactly once.
            QImageReader reader(path);
            reader.setAutoTransform(true);
            image = readFitted(reader, maximum, budget);
        }
        return displayReadyImage(std::move(image));
    } catch (...) {
        // A damaged file or an exhausted allocation gives no image, never a crash.
        return {};
    }
}

// A JPEG or PNG file of the helper's, already opened where it was checked.
QImage decodeOpened(FileDescriptor file, int maximum, DecodingMemoryBudget &budget)
{
    QFile device;
    if (!device.open(file.get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return {};
    file.release();
    try {
        QImageReader reader(&device);
        reader.setAutoTransform(true);
        return displayReadyImage(readFitted(reader, maximum, budget));
    } catch (...) {
        return {};
    }
}

} // namespace

QImage downsampledImageWithin(const QString &path, QSize targetPixelSize,
                              DecodingMemoryBudget &budget)
{
    const int maximum = maximumPixelSize(targetPixelSize);
    std::optional<SessionAssetFiles::Opened> asset = SessionAssetFiles::open(path);
    if (!asset)
        return decodeFile(path, maximum, budget);
    if (asset->file.isOpen()) {
        QImage image = decodeOpened(std::move(asset->file), maximum, budget);
        if (!image.isNull())
            return image;
    }
    // The helper's file is gone, damaged or no longer a file of its own: the
    // photo's own file is drawn rather than nothing.
    return asset->original.isEmpty() ? QImage() : decodeFile(asset->original, maximum, budget);
}

} // namespace ImageDownsampler
