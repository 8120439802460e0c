#include "helper/PhotoReader.h"

#include "analysis/PhotoSourceFormat.h"
#include "helper/ExifReader.h"
#include "helper/JpegCodec.h"
#include "helper/PngDecoder.h"
#include "imaging/DecodingMemoryBudget.h"
#include "imaging/Exiv2Setup.h"
#include "imaging/HeifImageDecoder.h"
#include "imaging/ImageDownsampler.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace PhotoReader {

namespace {

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A photo file, opened without following a link, without blocking on a FIFO
// and only when it is a regular file, and closed with this.
class PhotoFile
{
public:
    explicit PhotoFile(const QString &path)
        : m_fd(::open(QFile::encodeName(path).constData(),
                      O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC))
    {
        if (m_fd < 0) {
            m_failure = QStringLiteral("cannot be read: ") + systemText(errno);
            return;
        }
        struct stat info
        {};
        if (::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode))
            m_failure = QStringLiteral("not a regular file");
        else if (info.st_size > maximumFileSize)
            m_failure = QStringLiteral("file too large: %1 MiB (photos of at most %2 MiB are read)")
                            .arg(info.st_size >> 20)
                            .arg(maximumFileSize >> 20);
        else if (info.st_size == 0)
            m_failure = QStringLiteral("empty file");
        m_size = info.st_size;
        if (m_failure.isEmpty())
            ::posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    PhotoFile(const PhotoFile &) = delete;
    PhotoFile &operator=(const PhotoFile &) = delete;
    ~PhotoFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    // Empty when the file may be read.
    const QString &failure() const { return m_failure; }
    qint64 size() const { return m_size; }

    // The whole file (never more than its size when opened: a file that
    // grows meanwhile is cut there); none with a reason when it cannot be read.
    std::optional<QByteArray> read(QString &failure) const
    {
        QByteArray bytes(qsizetype(m_size), Qt::Uninitialized);
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t got =
                ::pread(m_fd, bytes.data() + done, size_t(bytes.size() - done), off_t(done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                failure = QStringLiteral("cannot be read: ") + systemText(errno);
                return std::nullopt;
            }
            if (got == 0)
                break;
            done += got;
        }
        bytes.truncate(done);
        if (bytes.isEmpty()) {
            failure = QStringLiteral("empty file");
            return std::nullopt;
        }
        return bytes;
    }

private:
    int m_fd = -1;
    qint64 m_size = 0;
    QString m_failure;
};

bool swapsSides(int orientation)
{
    return orientation >= 5 && orientation <= 8;
}

void setUprightSize(PhotoReading &reading, QSize stored, int orientation)
{
    reading.width = swapsSides(orientation) ? stored.height() : stored.width();
    reading.height = swapsSides(orientation) ? stored.width() : stored.height();
}

void setCapture(PhotoReading &reading, const CaptureFacts &facts)
{
    // The text goes into the analysis as it is: a file's arbitrarily long
    // value is not a capture time.
    if (facts.captureText.size() > maximumCaptureTextLength)
        return;
    if (const std::optional<double> seconds = facts.captureSeconds()) {
        reading.captureText = facts.captureText;
        reading.captureSeconds = seconds;
    }
}

// What one reading may spend, from its start.
struct Budget
{
    const DecodingLimits &limits;
    DecodingDeadline deadline;
};

// The full-scale band of a JPEG that shows its compression: fullScaleBandRows
// rows and at most fullScaleBandColumns columns where the scaled decode `image`
// (of `stored` size) has the most detail, there being little to see in a white
// sky, its top within the first fullScaleBandSearchRows rows: every row above
// the band is entropy-decoded again, which for a large file would cost about as
// much as the whole scaled decode does were the band at the bottom, and a top
// within the first band's height keeps that to at most two bands' rows. Cut
// from the picture itself when it was decoded at full scale.
QImage fullScaleBand(QByteArrayView bytes, const QImage &image, QSize stored, const Budget &budget)
{
    const int rows = std::min(fullScaleBandRows, stored.height());
    const int columns = std::min(fullScaleBandColumns, stored.width());
    if (image.isNull() || rows < 16 || columns < 16)
        return {};
    // Detail per row and per column of the scaled picture (its green, near enough
    // to luminance for this, on every other pixel), then the window of each with
    // the most.
    const double scale = double(image.width()) / stored.width();
    // The detail of row y, on every other pixel, from its first pixel `first`.
    const auto rowDetail = [&image](int y, int first, const auto &add) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        const auto *below = reinterpret_cast<const QRgb *>(image.constScanLine(y + 1));
        for (int x = first; x + 1 < image.width(); x += 2)
            add(x, std::abs(qGreen(line[x + 1]) - qGreen(line[x])) +
                       std::abs(qGreen(below[x]) - qGreen(line[x])));
    };
    const int searchedRows =
        std::min(image.height(), int((fullScaleBandSearchRows + rows) * scale) + 2);
    std::vector<double> perRow(std::size_t(searchedRows), 0.0);
    for (int y = 0; y + 1 < searchedRows; ++y)
        rowDetail(y, y % 2, [&](int, int detail) { perRow[std::size_t(y)] += detail; });
    const auto bestWindow = [](const std::vector<double> &values, int length) {
        length = std::clamp(length, 1, int(values.size()));
        double sum = 0;
        for (int i = 0; i < length; ++i)
            sum += values[std::size_t(i)];
        double best = sum;
        int start = 0;
        for (int i = length; i < int(values.size()); ++i) {
            sum += values[std::size_t(i)] - values[std::size_t(i - length)];
            if (sum > best) {
                best = sum;
                start = i - length + 1;
            }
        }
        return start;
    };
    const int scaledRows = std::max(1, int(rows * scale));
    const int firstRow = bestWindow(perRow, scaledRows);
    std::vector<double> perColumn(std::size_t(image.width()), 0.0);
    for (int y = firstRow; y + 1 < std::min(image.height(), firstRow + scaledRows + 1); ++y)
        rowDetail(y, y % 2, [&](int x, int detail) { perColumn[std::size_t(x)] += detail; });
    const int firstColumn = bestWindow(perColumn, std::max(1, int(columns * scale)));
    // On the block grid, within the picture.
    const int top = std::clamp(int(firstRow / scale) / 16 * 16, 0, stored.height() - rows);
    const int left = std::clamp(int(firstColumn / scale) / 16 * 16, 0, stored.width() - columns);
    const QRect region(left, top, columns, rows);
    if (image.size() == stored)
        return image.copy(region).convertToFormat(QImage::Format_Grayscale8);
    return JpegCodec::decodeLuminanceBand(bytes, region, budget.limits, budget.deadline);
}

// Decodes a JPEG held in memory to the analysis image, and with `band` to its
// full-scale band too.
bool analyseJpeg(QByteArrayView bytes, int orientation, PhotoReading &reading, bool setSize,
                 const Budget &budget, bool band = false)
{
    JpegCodec::Decoded decoded =
        JpegCodec::decode(bytes, analysisLongEdge, budget.limits, budget.deadline);
    if (decoded.image.isNull()) {
        reading.failure = decoded.failure;
        return false;
    }
    if (setSize)
        setUprightSize(reading, decoded.storedSize, orientation);
    if (band) {
        reading.fullScaleBand = fullScaleBand(bytes, decoded.image, decoded.storedSize, budget);
        if (!reading.fullScaleBand.isNull())
            reading.saveQuality = decoded.saveQuality;
    }
    reading.analysisImage =
        ImageDownsampler::orientedImage(fitted(decoded.image, analysisLongEdge), orientation);
    return true;
}

PhotoReading readJpeg(const QByteArray &bytes, const Budget &budget)
{
    PhotoReading reading;
    const CaptureFacts facts = ExifReader::readJpeg(bytes);
    setCapture(reading, facts);
    analyseJpeg(bytes, facts.orientation, reading, true, budget, true);
    return reading;
}

PhotoReading readPng(const QByteArray &bytes, const Budget &budget)
{
    PhotoReading reading;
    const PngDecoder::Decoded decoded = PngDecoder::decode(bytes, budget.limits, budget.deadline);
    if (decoded.image.isNull()) {
        reading.failure = decoded.failure;
        return reading;
    }
    reading.width = decoded.image.width();
    reading.height = decoded.image.height();
    reading.analysisImage =
        ImageDownsampler::displayReadyImage(fitted(decoded.image, analysisLongEdge));
    return reading;
}

PhotoReading readOtherRaster(const QByteArray &bytes, const Budget &budget)
{
    PhotoReading reading;
    if (bytes.startsWith("II*") || bytes.startsWith("MM\0*"))
        setCapture(reading, ExifReader::readTiff(bytes));
    else if (bytes.startsWith("RIFF"))
        setCapture(reading, ExifReader::readWebp(bytes));
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(int(budget.limits.maximumMemoryBytes >> 20));
    const QSize stored = reader.size();
    if (stored.isValid()) {
        reading.failure = budget.limits.refusalOfSize(stored.width(), stored.height(), 4);
        if (!reading.failure.isEmpty())
            return reading;
        const QSize target = ImageDownsampler::fittedSize(stored, analysisLongEdge);
        if (target != stored)
            reader.setScaledSize(target);
    }
    const QImage image = reader.read();
    if (image.isNull()) {
        reading.failure = reader.errorString();
        return reading;
    }
    const bool turned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
    const QSize full = stored.isValid() ? stored : image.size();
    reading.width = turned ? full.height() : full.width();
    reading.height = turned ? full.width() : full.height();
    reading.analysisImage = fitted(ImageDownsampler::displayReadyImage(image), analysisLongEdge);
    return reading;
}

QString exifText(const Exiv2::ExifData &exif, const char *key)
{
    const auto found = exif.findKey(Exiv2::ExifKey(key));
    if (found == exif.end())
        return {};
    return QString::fromStdString(found->toString()).trimmed();
}

CaptureFacts captureFactsOf(const Exiv2::ExifData &exif)
{
    CaptureFacts facts;
    facts.captureText = exifText(exif, "Exif.Photo.DateTimeOriginal");
    facts.subSeconds = exifText(exif, "Exif.Photo.SubSecTimeOriginal");
    if (facts.captureText.isEmpty())
        facts.captureText = exifText(exif, "Exif.Image.DateTime");
    return facts;
}

// The APP1 segment of a derivative: the original's standard EXIF directories
// (camera, lens, exposure, GPS), which the application's inspector shows,
// with the orientation of the derivative's own pixels. Maker notes and
// thumbnails are left out: large, private to each make, and of no use on a
// derivative. Empty when there is nothing to carry or it does not fit a segment.
QByteArray exifSegment(const Exiv2::ExifData &exif, int orientation)
{
    Exiv2::ExifData kept;
    for (const Exiv2::Exifdatum &datum : exif) {
        const std::string group = datum.groupName();
        if (group == "Image" || group == "Photo" || group == "GPSInfo" || group == "Iop")
            kept.add(datum);
    }
    if (kept.empty() && orientation == 1)
        return {};
    kept["Exif.Image.Orientation"] = uint16_t(orientation);
    Exiv2::Blob tiff;
    try {
        Exiv2::ExifParser::encode(tiff, Exiv2::littleEndian, kept);
    } catch (...) {
        return {};
    }
    const QByteArray payload =
        QByteArray("Exif\0\0", 6) +
        QByteArray(reinterpret_cast<const char *>(tiff.data()), qsizetype(tiff.size()));
    const qsizetype length = payload.size() + 2;
    if (tiff.empty() || length > 0xFFFF)
        return {};
    QByteArray segment("\xFF\xE1", 2);
    segment.append(char(length >> 8));
    segment.append(char(length & 0xFF));
    return segment + payload;
}

// The JPEG with `segment` as its only EXIF; the pixels are kept as they are.
QByteArray withExifSegment(const QByteArray &jpeg, const QByteArray &segment)
{
    if (jpeg.size() < 4 || uchar(jpeg[0]) != 0xFF || uchar(jpeg[1]) != 0xD8)
        return {};
    QByteArray out = jpeg.first(2) + segment;
    qsizetype at = 2;
    // Drop the JPEG's own EXIF segments; keep everything else.
    while (at + 4 <= jpeg.size() && uchar(jpeg[at]) == 0xFF) {
        const uchar marker = uchar(jpeg[at + 1]);
        if (marker == 0xDA || marker == 0xD9 || marker < 0xC0)
            break;
        const qsizetype length = qsizetype(uchar(jpeg[at + 2])) << 8 | uchar(jpeg[at + 3]);
        if (length < 2 || at + 2 + length > jpeg.size())
            break;
        const bool exif = marker == 0xE1 && length >= 8 && jpeg.mid(at + 4, 4) == "Exif";
        if (!exif)
            out.append(jpeg.constData() + at, 2 + length);
        at += 2 + length;
    }
    out.append(jpeg.constData() + at, jpeg.size() - at);
    return out;
}

// The metadata of a file held in memory; null when exiv2 cannot read it. The
// library hands the image over in a deprecated std::auto_ptr, which is never
// named here: its pointer moves at once into a unique_ptr.
std::unique_ptr<Exiv2::Image> metadataOf(const QByteArray &bytes)
{
    Exiv2Setup::prepare();
    std::unique_ptr<Exiv2::Image> image(
        Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte *>(bytes.data()),
                                  long(bytes.size()))
            .release());
    if (image)
        image->readMetadata();
    return image;
}

PhotoReading readHeic(const QByteArray &bytes, const Budget &budget)
{
    PhotoReading reading;
    Exiv2::ExifData exif;
    try {
        std::unique_ptr<Exiv2::Image> image = metadataOf(bytes);
        if (image.get()) {
            exif = image->exifData();
            setCapture(reading, captureFactsOf(exif));
        }
    } catch (...) {
        // Metadata is optional; the picture decides whether the file is usable.
    }
    // libheif orients while decoding; tiles on this thread only, as every
    // core already decodes a photo of its own. Its planes and the decoded
    // picture keep about three bytes a pixel.
    const QImage decoded = HeifImageDecoder::decode(bytes, 1 << 16, 0, [&](QSize size) {
        reading.failure = budget.limits.refusalOfSize(size.width(), size.height(), 3);
        return reading.failure.isEmpty();
    });
    if (decoded.isNull()) {
        if (reading.failure.isEmpty())
            reading.failure = QStringLiteral("HEIC image could not be decoded");
        return reading;
    }
    const QImage upright = ImageDownsampler::displayReadyImage(decoded);
    reading.width = upright.width();
    reading.height = upright.height();
    reading.derivativeJpeg = withExifSegment(JpegCodec::encode(upright, 90), exifSegment(exif, 1));
    reading.analysisImage = fitted(upright, analysisLongEdge);
    if (reading.derivativeJpeg.isEmpty())
        reading.failure = QStringLiteral("HEIC image could not be converted");
    return reading;
}

PhotoReading readCameraRaw(const QByteArray &bytes, const Budget &budget)
{
    PhotoReading reading;
    try {
        std::unique_ptr<Exiv2::Image> image = metadataOf(bytes);
        if (!image.get()) {
            reading.failure = QStringLiteral("not a readable camera RAW file");
            return reading;
        }
        const Exiv2::ExifData &exif = image->exifData();
        int orientation = 1;
        const auto tag = Exiv2::orientation(exif);
        if (tag != exif.end() && tag->count() > 0) {
            const long value = tag->toLong();
            if (value >= 1 && value <= 8)
                orientation = int(value);
        }
        setCapture(reading, captureFactsOf(exif));

        Exiv2::PreviewManager manager(*image);
        Exiv2::PreviewPropertiesList properties = manager.getPreviewProperties();
        std::stable_sort(properties.begin(), properties.end(), [](const auto &a, const auto &b) {
            return quint64(a.width_) * a.height_ > quint64(b.width_) * b.height_;
        });
        for (const auto &property : properties) {
            const Exiv2::PreviewImage preview = manager.getPreviewImage(property);
            if (preview.size() == 0)
                continue;
            const QByteArray previewBytes(reinterpret_cast<const char *>(preview.pData()),
                                          qsizetype(preview.size()));
            PhotoReading attempt = reading;
            if (QByteArray(preview.mimeType().c_str()) == "image/jpeg") {
                // The preview lies as the sensor saw it: its EXIF turns it.
                if (!analyseJpeg(previewBytes, orientation, attempt, true, budget))
                    continue;
                attempt.derivativeJpeg =
                    withExifSegment(previewBytes, exifSegment(exif, orientation));
            } else {
                const QImage decoded = QImage::fromData(previewBytes);
                if (decoded.isNull())
                    continue;
                const QImage upright = ImageDownsampler::orientedImage(
                    ImageDownsampler::displayReadyImage(decoded), orientation);
                attempt.width = upright.width();
                attempt.height = upright.height();
                attempt.analysisImage = fitted(upright, analysisLongEdge);
                attempt.derivativeJpeg =
                    withExifSegment(JpegCodec::encode(upright, 90), exifSegment(exif, 1));
            }
            if (attempt.derivativeJpeg.isEmpty())
                continue;
            const QSize sensor(image->pixelWidth(), image->pixelHeight());
            if (sensor.width() > 0 && sensor.height() > 0)
                setUprightSize(attempt, sensor, orientation);
            attempt.failure.clear();
            return attempt;
        }
        reading.failure = QStringLiteral("no embedded preview");
    } catch (const std::exception &) {
        reading.failure = QStringLiteral("not a readable camera RAW file");
    } catch (...) {
        reading.failure = QStringLiteral("not a readable camera RAW file");
    }
    return reading;
}

enum class Content : quint8
{
    jpeg,
    png,
    other,
};

// What the bytes hold, for the formats that have a decoder of their own;
// the rest goes to Qt's readers, which judge the bytes themselves. Bytes that
// no reader recognises go to the decoder that the name names, whose reason
// then says what is wrong with them.
Content contentOf(const QByteArray &bytes, PhotoKind kind)
{
    if (bytes.startsWith("\xFF\xD8\xFF"))
        return Content::jpeg;
    if (PngDecoder::isPng(bytes))
        return Content::png;
    if (kind == PhotoKind::jpeg) {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        if (QImageReader::imageFormat(&buffer).isEmpty())
            return Content::jpeg;
    }
    return Content::other;
}

// One reading of the file's bytes by the decoder its kind and content choose.
PhotoReading readBytes(const QByteArray &bytes, PhotoKind kind, const Budget &budget)
{
    if (kind == PhotoKind::heic)
        return readHeic(bytes, budget);
    if (kind == PhotoKind::cameraRaw)
        return readCameraRaw(bytes, budget);
    // A picture drawn from the original is judged by its bytes, as the
    // application's reader judges it: a PNG named .jpg is still a PNG.
    switch (contentOf(bytes, kind)) {
    case Content::jpeg:
        return readJpeg(bytes, budget);
    case Content::png:
        return readPng(bytes, budget);
    case Content::other:
        break;
    }
    return readOtherRaster(bytes, budget);
}

} // namespace

PhotoKind kindOf(const QString &path)
{
    const QString extension = PhotoSourceFormat::lowercaseExtension(path);
    if (extension == QLatin1String("jpg") || extension == QLatin1String("jpeg"))
        return PhotoKind::jpeg;
    if (extension == QLatin1String("heic") || extension == QLatin1String("heif"))
        return PhotoKind::heic;
    if (PhotoSourceFormat::cameraRawExtensions().contains(extension))
        return PhotoKind::cameraRaw;
    return PhotoKind::otherRaster;
}

SkipCategory categoryOf(PhotoKind kind)
{
    switch (kind) {
    case PhotoKind::heic:
        return SkipCategory::heic;
    case PhotoKind::cameraRaw:
        return SkipCategory::cameraRaw;
    default:
        return SkipCategory::corrupt;
    }
}

bool hasCameraRawPreview(const QByteArray &bytes)
{
    try {
        std::unique_ptr<Exiv2::Image> image = metadataOf(bytes);
        // Unreadable metadata: the reader gives the reason when it reads the file.
        if (!image.get())
            return true;
        return !Exiv2::PreviewManager(*image).getPreviewProperties().empty();
    } catch (...) {
        return true;
    }
}

QImage fitted(const QImage &image, int longEdge)
{
    const QSize target = ImageDownsampler::fittedSize(image.size(), longEdge);
    if (target == image.size())
        return image;
    return image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

PhotoReading read(const QString &path, PhotoKind kind)
{
    return read(path, kind, DecodingLimits());
}

PhotoReading read(const QString &path, PhotoKind kind, const DecodingLimits &limits)
{
    return read(path, kind, limits, nullptr);
}

PhotoReading read(const QString &path, PhotoKind kind, const DecodingLimits &limits,
                  DecodingMemoryBudget *memory)
{
    const PhotoFile file(path);
    PhotoReading reading;
    if (!file.failure().isEmpty()) {
        reading.failure = file.failure();
    } else {
        // The file's bytes are held first; what a decoder asks for beside
        // them is taken while the shared memory has it, and otherwise the
        // reading lets go of everything, waits for all it asked for, and
        // starts again. Nothing is held while waiting, so readings cannot
        // wait on each other for ever; and every try asks for more than the
        // last, up to the whole budget.
        DecodingLimits attempt = limits;
        qint64 decoding = 0;
        qint64 wanted = 0;
        std::optional<DecodingMemoryBudget::Reservation> held;
        if (memory) {
            attempt.admit = [&](qint64 bytes) {
                if (wanted == 0 && held->tryGrowTo(file.size() + bytes))
                    return true;
                wanted = std::max(wanted, bytes);
                return false;
            };
        }
        for (;;) {
            if (memory) {
                held.reset();
                held = memory->reserve(file.size() + decoding);
                if (!held) {
                    reading = PhotoReading();
                    reading.failure = limits.overMemory();
                    break;
                }
                wanted = 0;
            }
            try {
                reading = PhotoReading();
                if (const std::optional<QByteArray> bytes = file.read(reading.failure))
                    reading = readBytes(*bytes, kind, Budget{attempt, DecodingDeadline(limits)});
            } catch (const std::bad_alloc &) {
                reading = PhotoReading();
                reading.failure = QStringLiteral("out of memory");
            }
            if (wanted == 0)
                break;
            decoding = std::max(decoding, wanted);
        }
    }
    if (!reading.failure.isEmpty()) {
        reading.failureCategory = categoryOf(kind);
        reading.analysisImage = QImage();
        reading.derivativeJpeg.clear();
    }
    return reading;
}

} // namespace PhotoReader
