/*
 * Reads a photo's capture metadata with exiv2, from the helper's asset file when it opens, is
 * small enough and decodes as an image, otherwise from the photo's own file. The public number,
 * integer, string, isoValue and flashFired functions turn raw EXIF values into finite, bounded
 * values, and fillFromExif maps EXIF keys through them into a PhotoMetadata. read starts with the
 * format name and file size, adds EXIF, colour profile and pixel size, asks Qt's readers for a
 * size only when exiv2 gave none, and ends by settling the type and a format name informed by it.
 * Failures leave fields empty rather than end the read.
 */
#include "imaging/PhotoMetadataReader.h"

#include "analysis/PhotoSourceFormat.h"
#include "analysis/SessionAssetFiles.h"
#include "imaging/Exiv2Setup.h"
#include "imaging/PhotoMetadataFormatter.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>

#include <exiv2/exiv2.hpp>

#include <charconv>
#include <cmath>
#include <limits>

namespace PhotoMetadataReader {

namespace {

// The largest thumbnail or derivative of the helper's read whole for its
// metadata: its JPEG of a RAW file's largest preview is a few megabytes.
constexpr qint64 maximumAssetBytes = qint64(128) << 20;

// The two exiv2 text kinds; string() and number() accept only these as text.
bool isText(const Exiv2::Value &value)
{
    return value.typeId() == Exiv2::asciiString || value.typeId() == Exiv2::string;
}

// Every kind element() can read as a number; any other kind gives no number.
bool isNumeric(const Exiv2::Value &value)
{
    switch (value.typeId()) {
    case Exiv2::unsignedByte:
    case Exiv2::unsignedShort:
    case Exiv2::unsignedLong:
    case Exiv2::unsignedRational:
    case Exiv2::signedByte:
    case Exiv2::signedShort:
    case Exiv2::signedLong:
    case Exiv2::signedRational:
    case Exiv2::tiffFloat:
    case Exiv2::tiffDouble:
        return true;
    default:
        return false;
    }
}

// Element n of a numeric value; a rational with a zero denominator is no number.
std::optional<double> element(const Exiv2::Value &value, long n)
{
    double result = 0.0;
    switch (value.typeId()) {
    case Exiv2::unsignedRational:
    case Exiv2::signedRational: {
        // A zero denominator is refused before dividing, so 1/0 gives no value instead of an
        // infinity.
        const Exiv2::Rational ratio = value.toRational(n);
        if (ratio.second == 0)
            return std::nullopt;
        result = double(ratio.first) / double(ratio.second);
        break;
    }
    case Exiv2::tiffFloat:
    case Exiv2::tiffDouble:
        result = double(value.toFloat(n));
        break;
    default:
        result = double(value.toLong(n));
        break;
    }
    // A float value can still be infinite or NaN, which is refused like an unreadable rational.
    if (!std::isfinite(result))
        return std::nullopt;
    return result;
}

const Exiv2::Value *find(const Exiv2::ExifData &exif, const char *key)
{
    // An absent tag gives null, which each reader below turns into none.
    const auto found = exif.findKey(Exiv2::ExifKey(key));
    if (found == exif.end())
        return nullptr;
    return &found->value();
}

std::optional<QString> colorProfileName(Exiv2::Image &image)
{
    if (!image.iccProfileDefined())
        return std::nullopt;
    const Exiv2::DataBuf *profile = image.iccProfile();
    // Qt parses the embedded ICC bytes; a profile Qt cannot read, or one with a blank description,
    // gives no name.
    const QColorSpace space = QColorSpace::fromIccProfile(
        QByteArray(reinterpret_cast<const char *>(profile->pData_), profile->size_));
    const QString name = space.description().trimmed();
    if (!space.isValid() || name.isEmpty())
        return std::nullopt;
    return PhotoMetadataFormatter::boundedText(name);
}

std::optional<QString> typeIdentifierOf(const QString &path)
{
    // The name answers without opening the file; the content decides only when
    // the name says nothing.
    const QMimeDatabase database;
    QMimeType type = database.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    // isDefault marks the generic octet-stream type, which says nothing about the file, so it
    // counts as no answer.
    if (!type.isValid() || type.isDefault())
        type = database.mimeTypeForFile(path, QMimeDatabase::MatchContent);
    if (!type.isValid() || type.isDefault())
        return std::nullopt;
    return type.name();
}

void fillFromExif(PhotoMetadata &metadata, const Exiv2::ExifData &exif)
{
    // DateTimeOriginal is the time of capture; the image's DateTime is used only when it is absent
    // or blank.
    metadata.captureTime = string(find(exif, "Exif.Photo.DateTimeOriginal"));
    if (!metadata.captureTime)
        metadata.captureTime = string(find(exif, "Exif.Image.DateTime"));
    metadata.cameraMake = string(find(exif, "Exif.Image.Make"));
    metadata.cameraModel = string(find(exif, "Exif.Image.Model"));
    metadata.lensModel = string(find(exif, "Exif.Photo.LensModel"));
    metadata.exposureTime = number(find(exif, "Exif.Photo.ExposureTime"));
    metadata.aperture = number(find(exif, "Exif.Photo.FNumber"));
    // The older ISO tag decides whenever it is present, even when it holds no usable value.
    if (const Exiv2::Value *ratings = find(exif, "Exif.Photo.ISOSpeedRatings"))
        metadata.iso = isoValue(ratings);
    else
        metadata.iso = isoValue(find(exif, "Exif.Photo.ISOSpeed"));
    metadata.focalLength = number(find(exif, "Exif.Photo.FocalLength"));
    metadata.exposureBias = number(find(exif, "Exif.Photo.ExposureBiasValue"));
    // The whole Flash value is read; flashFired keeps its lowest bit.
    metadata.flashFired = flashFired(number(find(exif, "Exif.Photo.Flash")));
}

} // namespace

std::optional<double> number(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    const char *begin = bytes.constData();
    const char *end = begin + bytes.size();
    // A leading plus is a sign like any other; from_chars only takes the minus.
    if (begin != end && *begin == '+' && end - begin > 1 && begin[1] != '-' && begin[1] != '+')
        ++begin;
    // E.g. "+2.5" skips its plus and reads 2.5, while "+-2", "++2" and a lone "+" keep it and
    // fail.
    double result = 0.0;
    const auto [stop, error] = std::from_chars(begin, end, result);
    // Leading blanks, trailing text such as "2.5 mm", an empty text and out-of-range values all
    // fail here; from_chars ignores the locale, so "2,5" fails too.
    if (error != std::errc() || stop != end || begin == end || !std::isfinite(result))
        return std::nullopt;
    return result;
}

std::optional<double> number(const Exiv2::Value *value)
{
    if (!value || value->count() < 1)
        return std::nullopt;
    // A number stored as text, e.g. "5.6", counts the same as the rational 56/10.
    if (isText(*value)) {
        const std::optional<QString> text = string(value);
        return text ? number(*text) : std::nullopt;
    }
    // A value with several elements gives no number rather than its first.
    if (!isNumeric(*value) || value->count() != 1)
        return std::nullopt;
    return element(*value, 0);
}

std::optional<qint64> integer(std::optional<double> value)
{
    if (!value || !std::isfinite(*value) || *value <= 0.0)
        return std::nullopt;
    const double rounded = std::round(*value);
    // Rounding is half away from zero: 99.5 becomes 100, while 0.4 rounds to 0 and is refused.
    if (rounded > double(std::numeric_limits<qint32>::max()) || rounded < 1.0)
        return std::nullopt;
    return qint64(rounded);
}

std::optional<QString> string(const Exiv2::Value *value)
{
    if (!value || !isText(*value))
        return std::nullopt;
    std::string raw = value->toString();
    // EXIF texts are often padded with zeros; everything from the first zero on is dropped before
    // trimming.
    if (const auto zero = raw.find('\0'); zero != std::string::npos)
        raw.resize(zero);
    const QString trimmed = QString::fromStdString(raw).trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return PhotoMetadataFormatter::boundedText(trimmed);
}

std::optional<qint64> isoValue(const Exiv2::Value *value)
{
    // A numeric list, e.g. ratings [400, 400], gives its first element, unlike number(), which
    // refuses arrays; a text, another kind or null goes through number().
    if (value && isNumeric(*value) && value->count() >= 1)
        return integer(element(*value, 0));
    return integer(number(value));
}

std::optional<bool> flashFired(std::optional<double> value)
{
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    const double rounded = std::round(*value);
    // Negative or oversized values are refused; e.g. 25 has bit 0 set, so the flash fired, while
    // 16 gives false.
    if (rounded < 0.0 || rounded > double(std::numeric_limits<qint32>::max()))
        return std::nullopt;
    return (qint64(rounded) & 1) != 0;
}

QString formatName(const std::optional<QString> &typeIdentifier, const QString &path)
{
    // RAW extensions come first, so a RAW file keeps its extension as its name whatever its type
    // identifier says.
    const QString extension = PhotoSourceFormat::lowercaseExtension(path);
    if (PhotoSourceFormat::cameraRawExtensions().contains(extension))
        return extension.toUpper();
    if (extension == u"jpg" || extension == u"jpeg")
        return QStringLiteral("JPEG");
    if (extension == u"heic" || extension == u"heif")
        return QStringLiteral("HEIC");
    if (extension == u"tif" || extension == u"tiff")
        return QStringLiteral("TIFF");
    if (extension == u"png")
        return QStringLiteral("PNG");
    // The type decides only for an extension none of the above, through its preferred suffix, e.g.
    // "webp" gives "WEBP".
    if (typeIdentifier) {
        const QMimeType type = QMimeDatabase().mimeTypeForName(*typeIdentifier);
        if (type.isValid() && !type.preferredSuffix().isEmpty())
            return type.preferredSuffix().toUpper();
    }
    if (!extension.isEmpty())
        return extension.toUpper();
    return QStringLiteral("-");
}

PhotoMetadata read(const PhotoAssetFingerprint &fingerprint)
{
    PhotoMetadata metadata;
    // Set from the name first so every early return below still carries a format name.
    metadata.formatName = formatName(std::nullopt, fingerprint.sourcePath);
    // The photo's own file, which a RAW file shown only as a preview has no
    // analysis record to give the size of.
    const QFileInfo source(fingerprint.sourcePath);
    // The size is of the photo's own file, even when the metadata comes from the helper's asset.
    if (source.isFile())
        metadata.fileSize = source.size();
    // A file of the helper's is read as the one checked when the session was
    // opened, never through a link put in its place; when it is unusable, the
    // photo's own file is read instead.
    QString path = fingerprint.path;
    QByteArray assetBytes;
    // The asset is read through the handle the open returned, not by its path; the handle is
    // released to the QFile, which then closes it.
    if (std::optional<SessionAssetFiles::Opened> asset = SessionAssetFiles::open(path)) {
        QFile opened;
        if (asset->file.isOpen() &&
            opened.open(asset->file.release(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle) &&
            opened.size() <= maximumAssetBytes)
            assetBytes = opened.readAll();
        QBuffer content(&assetBytes);
        content.open(QIODevice::ReadOnly);
        // Bytes Qt cannot size as an image, including none at all, are dropped and the original
        // path is read instead.
        if (!QImageReader(&content).size().isValid()) {
            assetBytes.clear();
            path = asset->original;
        }
    }
    const QFileInfo file(path);
    // With no bytes, the path must be a readable regular file; otherwise only the format name and
    // file size are returned.
    if (assetBytes.isEmpty() && (!file.isFile() || !file.isReadable()))
        return metadata;

    bool exiv2ReadsIt = false;
    try {
        Exiv2Setup::prepare();
        // Bytes in memory and a path are opened alike; the path reaches exiv2 in the system's
        // file-name encoding.
        const std::unique_ptr<Exiv2::Image> image =
            assetBytes.isEmpty()
                ? Exiv2::ImageFactory::open(std::string(QFile::encodeName(path).constData()))
                : Exiv2::ImageFactory::open(
                      reinterpret_cast<const Exiv2::byte *>(assetBytes.constData()),
                      size_t(assetBytes.size()));
        if (image) {
            image->readMetadata();
            // Set as soon as readMetadata returns, so a later throw still counts the file as read
            // by exiv2.
            exiv2ReadsIt = true;
            fillFromExif(metadata, image->exifData());
            metadata.colorProfile = colorProfileName(*image);
            // integer() drops a zero size, so a file whose header gives none falls to Qt below.
            metadata.pixelWidth = integer(double(image->pixelWidth()));
            metadata.pixelHeight = integer(double(image->pixelHeight()));
        }
    } catch (...) {
        // A damaged or hostile file: what was read before the failure stays; nothing escapes.
    }
    // Qt's readers only where exiv2 has no size: they open the file again, and
    // some parse the whole container to answer.
    if (!metadata.pixelWidth || !metadata.pixelHeight) {
        // Declared outside the branch so it outlives every use by the reader.
        QBuffer buffer(&assetBytes);
        QImageReader reader;
        if (assetBytes.isEmpty()) {
            reader.setFileName(path);
        } else {
            buffer.open(QIODevice::ReadOnly);
            reader.setDevice(&buffer);
        }
        reader.setAutoTransform(false);
        const QSize size = reader.size();
        // A file neither exiv2 nor Qt can read returns without a type identifier; one either of
        // them reads carries on.
        if (!reader.canRead() && !exiv2ReadsIt)
            return metadata;
        if (size.isValid()) {
            metadata.pixelWidth = integer(double(size.width()));
            metadata.pixelHeight = integer(double(size.height()));
        }
    }
    // The type comes from the path actually read, but the format name from the photo's own file
    // name, now with that type to fall back on.
    metadata.typeIdentifier = typeIdentifierOf(path);
    metadata.formatName = formatName(metadata.typeIdentifier, fingerprint.sourcePath);
    return metadata;
}

} // namespace PhotoMetadataReader
