#include "ImagingFixtures.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QMutexLocker>
#include <QtEndian>

#include <libheif/heif.h>

QImage cornerMarkedImage(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::gray);
    const int w = size.width() / 3, h = size.height() / 3;
    const auto paint = [&](int x0, int y0, QColor colour) {
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                image.setPixelColor(x, y, colour);
    };
    paint(0, 0, Qt::red);
    paint(size.width() - w, 0, Qt::green);
    paint(0, size.height() - h, Qt::blue);
    paint(size.width() - w, size.height() - h, Qt::white);
    return image;
}

QString cornerColourName(const QImage &image, QPoint point)
{
    const QColor c = image.pixelColor(point);
    const struct
    {
        const char *name;
        QColor colour;
    } corners[] = {{"red", Qt::red},
                   {"green", Qt::green},
                   {"blue", Qt::blue},
                   {"white", Qt::white},
                   {"grey", Qt::gray}};
    QString best;
    int bestDistance = INT_MAX;
    for (const auto &corner : corners) {
        const int d = std::abs(c.red() - corner.colour.red()) +
                      std::abs(c.green() - corner.colour.green()) +
                      std::abs(c.blue() - corner.colour.blue());
        if (d < bestDistance) {
            bestDistance = d;
            best = QString::fromLatin1(corner.name);
        }
    }
    return best;
}

static QByteArray encode(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(95);
    writer.write(image);
    return bytes;
}

QByteArray jpegWithOrientation(const QImage &image, int orientation)
{
    const QByteArray jpeg = encode(image, "jpeg");
    // APP1 "Exif": big-endian TIFF header, one IFD with one SHORT entry.
    QByteArray app1 = QByteArray::fromHex("FFE10022"
                                          "457869660000"
                                          "4D4D002A00000008"
                                          "0001"
                                          "011200030000000100000000"
                                          "00000000");
    app1[2 + 2 + 6 + 8 + 2 + 8] = char(0);
    app1[2 + 2 + 6 + 8 + 2 + 9] = char(orientation);
    return jpeg.left(2) + app1 + jpeg.mid(2);
}

namespace {

struct TiffEntry
{
    quint16 tag;
    quint16 type; // 3 SHORT, 4 LONG
    quint32 value;
};

void appendLE16(QByteArray &out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

void appendLE32(QByteArray &out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

void appendIfd(QByteArray &out, const QList<TiffEntry> &entries, quint32 next)
{
    appendLE16(out, quint16(entries.size()));
    for (const TiffEntry &e : entries) {
        appendLE16(out, e.tag);
        appendLE16(out, e.type);
        appendLE32(out, 1);
        if (e.type == 3) {
            appendLE16(out, quint16(e.value));
            appendLE16(out, 0);
        } else {
            appendLE32(out, e.value);
        }
    }
    appendLE32(out, next);
}

} // namespace

QByteArray tiffRawWithPreview(const QByteArray &previewJpeg, QSize, int orientation)
{
    constexpr int ifd0Entries = 10, ifd1Entries = 3;
    const quint32 ifd0 = 8;
    const quint32 ifd1 = ifd0 + 2 + 12 * ifd0Entries + 4;
    const quint32 strip = ifd1 + 2 + 12 * ifd1Entries + 4;
    const quint32 preview = strip + 64;
    QByteArray out("II*\0", 4);
    appendLE32(out, ifd0);
    appendIfd(out,
              {{0x0100, 3, 8},
               {0x0101, 3, 8},
               {0x0102, 3, 8},
               {0x0103, 3, 1},
               {0x0106, 3, 1},
               {0x0111, 4, strip},
               {0x0112, 3, quint32(orientation)},
               {0x0115, 3, 1},
               {0x0116, 3, 8},
               {0x0117, 4, 64}},
              ifd1);
    appendIfd(out, {{0x0103, 3, 6}, {0x0201, 4, preview}, {0x0202, 4, quint32(previewJpeg.size())}},
              0);
    out.append(QByteArray(64, char(0x80)));
    out.append(previewJpeg);
    return out;
}

QByteArray heicOf(const QImage &source, int orientation)
{
    if (!heif_have_encoder_for_format(heif_compression_HEVC))
        return {};
    const QImage rgb = source.convertToFormat(QImage::Format_RGB888);
    heif_context *context = heif_context_alloc();
    heif_encoder *encoder = nullptr;
    heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder);
    heif_encoder_set_lossy_quality(encoder, 95);
    heif_image *image = nullptr;
    heif_image_create(rgb.width(), rgb.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB,
                      &image);
    heif_image_add_plane(image, heif_channel_interleaved, rgb.width(), rgb.height(), 8);
    int stride = 0;
    uint8_t *plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    for (int y = 0; y < rgb.height(); ++y)
        memcpy(plane + y * stride, rgb.constScanLine(y), size_t(rgb.width()) * 3);
    heif_encoding_options *options = heif_encoding_options_alloc();
    options->image_orientation = heif_orientation(orientation);
    heif_context_encode_image(context, image, encoder, options, nullptr);
    heif_encoding_options_free(options);
    QByteArray bytes;
    heif_writer writer{1, [](heif_context *, const void *data, size_t size, void *userdata) {
                           static_cast<QByteArray *>(userdata)->append(
                               static_cast<const char *>(data), qsizetype(size));
                           return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
                       }};
    heif_context_write(context, &writer, &bytes);
    heif_image_release(image);
    heif_encoder_release(encoder);
    heif_context_free(context);
    return bytes;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

ImageLoadTelemetry LogRecorder::telemetry()
{
    return ImageLoadTelemetry([this](ImageLogLevel, const QString &line) { lines.append(line); },
                              [this] { return nowNs; });
}

QImage GatedDecoder::decode(const QString &path, QSize size)
{
    QMutexLocker lock(&m_mutex);
    m_calls.append(path);
    while (!m_all && !m_open.contains(path))
        m_released.wait(&m_mutex);
    if (m_failing.contains(path))
        return {};
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_RGBA8888);
    image.fill(Qt::darkCyan);
    image.setText(QStringLiteral("path"), path);
    return image;
}

void GatedDecoder::release(const QString &path)
{
    QMutexLocker lock(&m_mutex);
    m_open.insert(path);
    m_released.wakeAll();
}

void GatedDecoder::releaseAll()
{
    QMutexLocker lock(&m_mutex);
    m_all = true;
    m_released.wakeAll();
}

void GatedDecoder::fail(const QString &path)
{
    QMutexLocker lock(&m_mutex);
    m_failing.insert(path);
}

int GatedDecoder::callsFor(const QString &path) const
{
    QMutexLocker lock(&m_mutex);
    return int(m_calls.count(path));
}

QStringList GatedDecoder::calls() const
{
    QMutexLocker lock(&m_mutex);
    return m_calls;
}
