#include "imaging/EmbeddedJpegPreview.h"

#include "imaging/ImageDownsampler.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>

namespace EmbeddedJpegPreview {

namespace {

// A preview larger than this is no camera's EXIF thumbnail.
constexpr int largestPreviewSide = 1024;
// IFD entries read at most: a camera's IFD0 has a few dozen.
constexpr int mostEntries = 512;
// How far the shapes of preview and photo may differ before the bars are
// taken for letterboxing: 3:2 and 16:9 photos in a 4:3 preview.
constexpr double widestLetterbox = 1.4;
// Mean grey level below which a band is a black bar.
constexpr int barLevel = 24;

// What the segments before the picture data say.
struct Head
{
    QByteArray tiff; // the EXIF block's TIFF structure
    std::map<int, QByteArray> iccChunks;
    int iccChunkCount = 0;
    QSize size; // of the photo, as stored (before its orientation)
};

int bigEndian16(const uchar *at)
{
    return (at[0] << 8) | at[1];
}

bool isFrameHeader(uchar marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

std::optional<Head> scan(const QByteArray &bytes)
{
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype size = bytes.size();
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return std::nullopt;
    Head head;
    qsizetype at = 2;
    while (at + 4 <= size) {
        if (data[at] != 0xFF)
            break;
        const uchar marker = data[at + 1];
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        at += 2;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8))
            continue;
        if (marker == 0xD9 || marker == 0xDA) // the end, or the picture data
            break;
        const int length = bigEndian16(data + at);
        if (length < 2 || at + length > size)
            break;
        const uchar *body = data + at + 2;
        const int bodyLength = length - 2;
        if (marker == 0xE1 && head.tiff.isEmpty() && bodyLength > 6 &&
            std::memcmp(body, "Exif\0\0", 6) == 0) {
            head.tiff = QByteArray(reinterpret_cast<const char *>(body) + 6, bodyLength - 6);
        } else if (marker == 0xE2 && bodyLength > 14 &&
                   std::memcmp(body, "ICC_PROFILE\0", 12) == 0) {
            head.iccChunkCount = body[13];
            head.iccChunks[body[12]] =
                QByteArray(reinterpret_cast<const char *>(body) + 14, bodyLength - 14);
        } else if (isFrameHeader(marker) && bodyLength >= 5) {
            head.size = QSize(bigEndian16(body + 3), bigEndian16(body + 1));
            break; // the frame header follows every segment that matters here
        }
        at += length;
    }
    if (head.size.isEmpty())
        return std::nullopt;
    return head;
}

// Reads a TIFF structure with bounds checked at every step.
class Tiff
{
public:
    explicit Tiff(const QByteArray &bytes)
        : m_data(reinterpret_cast<const uchar *>(bytes.constData())), m_size(bytes.size())
    {
        m_valid = m_size >= 8 && ((m_data[0] == 'I' && m_data[1] == 'I') ||
                                  (m_data[0] == 'M' && m_data[1] == 'M'));
        m_little = m_valid && m_data[0] == 'I';
        m_valid = m_valid && u16(2) == 42;
    }

    bool valid() const { return m_valid; }
    bool has(qint64 at, qint64 length) const
    {
        return at >= 0 && length >= 0 && at <= m_size && length <= m_size - at;
    }
    quint32 u16(qint64 at) const
    {
        if (!has(at, 2))
            return 0;
        return m_little ? m_data[at] | (m_data[at + 1] << 8) : (m_data[at] << 8) | m_data[at + 1];
    }
    quint32 u32(qint64 at) const
    {
        if (!has(at, 4))
            return 0;
        const quint32 low = u16(at + (m_little ? 0 : 2));
        const quint32 high = u16(at + (m_little ? 2 : 0));
        return (high << 16) | low;
    }
    const uchar *data() const { return m_data; }

    // The value of each entry of the IFD at `offset` (SHORT or LONG, one of them), by tag; the
    // offset of the next IFD, 0 for none.
    std::map<quint32, quint32> entries(quint32 offset, quint32 *next) const
    {
        std::map<quint32, quint32> values;
        *next = 0;
        if (!has(offset, 2))
            return values;
        const int count = std::min<int>(int(u16(offset)), mostEntries);
        for (int i = 0; i < count; ++i) {
            const qint64 entry = qint64(offset) + 2 + 12 * qint64(i);
            if (!has(entry, 12))
                return values;
            const quint32 type = u16(entry + 2);
            if (u32(entry + 4) != 1)
                continue;
            if (type == 3)
                values[u16(entry)] = u16(entry + 8);
            else if (type == 4)
                values[u16(entry)] = u32(entry + 8);
        }
        const qint64 after = qint64(offset) + 2 + 12 * qint64(count);
        *next = has(after, 4) ? u32(after) : 0;
        return values;
    }

private:
    const uchar *m_data;
    qint64 m_size;
    bool m_valid = false;
    bool m_little = false;
};

// Mean grey level of `rows` (or columns) of `image`.
int meanLevel(const QImage &image, QRect band)
{
    band &= image.rect();
    if (band.isEmpty())
        return 0;
    qint64 sum = 0;
    for (int y = band.top(); y <= band.bottom(); ++y) {
        for (int x = band.left(); x <= band.right(); ++x)
            sum += qGray(image.pixel(x, y));
    }
    return int(sum / (qint64(band.width()) * band.height()));
}

// The preview cut (or, without black bars, stretched) to the photo's own shape; null when the
// shapes differ too much for letterboxing.
QImage inPhotoShape(const QImage &preview, QSize photo)
{
    const double photoAspect = double(photo.width()) / photo.height();
    const double previewAspect = double(preview.width()) / preview.height();
    const double ratio = photoAspect / previewAspect;
    if (std::abs(ratio - 1.0) < 0.02)
        return preview;
    if (ratio > widestLetterbox || ratio < 1.0 / widestLetterbox)
        return {};
    QSize content = preview.size();
    if (ratio > 1.0)
        content.setHeight(std::max(1, int(std::lround(preview.width() / photoAspect))));
    else
        content.setWidth(std::max(1, int(std::lround(preview.height() * photoAspect))));
    const QRect kept((preview.width() - content.width()) / 2,
                     (preview.height() - content.height()) / 2, content.width(), content.height());
    const QRect before = ratio > 1.0 ? QRect(0, 0, preview.width(), kept.top())
                                     : QRect(0, 0, kept.left(), preview.height());
    const QRect after =
        ratio > 1.0 ? QRect(0, kept.bottom() + 1, preview.width(), preview.height() - kept.bottom())
                    : QRect(kept.right() + 1, 0, preview.width() - kept.right(), preview.height());
    if (meanLevel(preview, before) < barLevel && meanLevel(preview, after) < barLevel)
        return preview.copy(kept);
    // Squeezed into the preview's shape rather than letterboxed.
    const QSize stretched = ratio > 1.0 ? QSize(preview.width(), content.height())
                                        : QSize(content.width(), preview.height());
    return preview.scaled(stretched, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

QImage fromHead(const QByteArray &bytes, int maximumSide)
{
    try {
        const std::optional<Head> head = scan(bytes);
        if (!head || head->tiff.isEmpty())
            return {};
        const Tiff tiff(head->tiff);
        if (!tiff.valid())
            return {};
        quint32 ifd1 = 0;
        const std::map<quint32, quint32> ifd0 = tiff.entries(tiff.u32(4), &ifd1);
        if (ifd1 == 0)
            return {};
        quint32 unused = 0;
        const std::map<quint32, quint32> thumbnail = tiff.entries(ifd1, &unused);
        const auto offset = thumbnail.find(0x0201);
        const auto length = thumbnail.find(0x0202);
        if (offset == thumbnail.end() || length == thumbnail.end() ||
            !tiff.has(offset->second, length->second) || length->second < 4)
            return {};
        QByteArray jpeg(reinterpret_cast<const char *>(tiff.data()) + offset->second,
                        qsizetype(length->second));
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "jpeg");
        reader.setAutoTransform(false);
        const QSize stored = reader.size();
        if (!stored.isValid() || stored.width() > largestPreviewSide ||
            stored.height() > largestPreviewSide)
            return {};
        QImage preview = reader.read();
        if (preview.isNull())
            return {};
        preview = inPhotoShape(preview, head->size);
        if (preview.isNull())
            return {};
        const auto orientation = ifd0.find(0x0112);
        preview = ImageDownsampler::orientedImage(
            preview, orientation == ifd0.end() ? 1 : int(orientation->second));
        // In the photo's colour space, as its own image is read.
        if (head->iccChunkCount > 0 && int(head->iccChunks.size()) == head->iccChunkCount) {
            QByteArray profile;
            for (const auto &[sequence, chunk] : head->iccChunks)
                profile += chunk;
            const QColorSpace space = QColorSpace::fromIccProfile(profile);
            if (space.isValid())
                preview.setColorSpace(space);
        }
        return ImageDownsampler::displayReadyImage(
            ImageDownsampler::fittedImage(preview, std::max(1, maximumSide)));
    } catch (...) {
        return {};
    }
}

QImage read(const QString &path, int maximumSide)
{
    if (!ImageDownsampler::isRegularFile(path))
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return fromHead(file.read(headBytes), maximumSide);
}

} // namespace EmbeddedJpegPreview
