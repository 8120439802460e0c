/*
 * Builds synthetic images and doubles for imaging tests. Corner-marked pictures let a test read
 * orientation back by colour, and encoders wrap them as JPEG with an EXIF orientation, as
 * hand-laid DNG files, or as HEIC through libheif. GatedDecoder blocks each decode until the test
 * releases its path, and ManualExecutor queues work until runAll. sessionWithChangedThumbnail lays
 * out a session folder and then alters the thumbnail the render resolver picked.
 */
#include "ImagingFixtures.h"

#include "analysis/AnalysisRenderSourceResolver.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QMutexLocker>
#include <QtEndian>

#include <libheif/heif.h>

#include <unistd.h>

// Gray picture with a third-by-third block in each corner; at 90x60, w=30 and h=20, so red covers
// x 0..29, y 0..19 and green covers x 60..89. Below 3 pixels on a side, w or h is 0 and the image
// stays plain gray.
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

// Picks the nearest of five colours by summed absolute RGB difference, so compression noise still
// names the right corner; e.g. (250,10,10) is 5+10+10=25 from red. Ties keep the earlier entry
// because the test is strict.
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

// Encodes into memory at quality 95 and returns whatever the writer put into the buffer.
QByteArray encodedImage(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(95);
    writer.write(image);
    return bytes;
}

namespace {

// EXIF holding only the orientation tag: "Exif\0\0", a big-endian TIFF
// header, one IFD with one SHORT entry.
QByteArray exifWithOrientation(int orientation)
{
    QByteArray exif = QByteArray::fromHex("457869660000"
                                          "4D4D002A00000008"
                                          "0001"
                                          "011200030000000100000000"
                                          "00000000");
    // Offset 24 is the entry's value field: 6 header bytes, 8 TIFF header bytes, the 2-byte entry
    // count, then 8 bytes of tag, type and count. Being big-endian, the SHORT keeps its high byte
    // zero and the orientation in the low byte.
    exif[6 + 8 + 2 + 8] = char(0);
    exif[6 + 8 + 2 + 9] = char(orientation);
    return exif;
}

} // namespace

// Splices the APP1 segment straight after the two-byte start-of-image marker; its length field,
// 0x22, counts itself plus the 32 EXIF bytes.
QByteArray jpegWithOrientation(const QImage &image, int orientation)
{
    const QByteArray jpeg = encodedImage(image, "jpeg");
    const QByteArray app1 = QByteArray::fromHex("FFE10022") + exifWithOrientation(orientation);
    return jpeg.left(2) + app1 + jpeg.mid(2);
}

namespace {

enum TiffType : quint16
{
    Byte = 1,
    Ascii = 2,
    Short = 3,
    Long = 4,
    Rational = 5,
    SRational = 10
};

// count is the number of values, not bytes; value already holds them in file order.
struct TiffEntry
{
    quint16 tag;
    TiffType type;
    quint32 count;
    QByteArray value; // little-endian bytes
};

QByteArray le16(quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    return QByteArray(b, 2);
}

QByteArray le32(quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    return QByteArray(b, 4);
}

TiffEntry shortEntry(quint16 tag, std::initializer_list<quint16> values)
{
    QByteArray bytes;
    for (quint16 v : values)
        bytes += le16(v);
    return {tag, Short, quint32(values.size()), bytes};
}

TiffEntry longEntry(quint16 tag, quint32 value)
{
    return {tag, Long, 1, le32(value)};
}

TiffEntry rationalEntry(quint16 tag, TiffType type, std::initializer_list<qint32> numerators)
{
    QByteArray bytes;
    for (qint32 n : numerators)
        bytes += le32(quint32(n)) + le32(1);
    return {tag, type, quint32(numerators.size()), bytes};
}

TiffEntry asciiEntry(quint16 tag, const QByteArray &text)
{
    return {tag, Ascii, quint32(text.size() + 1), text + '\0'};
}

// Must match what ifdBytes emits, since the next IFD is placed at this size. There is a 2-byte
// count, 12 bytes per entry and a 4-byte next offset, plus every value longer than 4 bytes padded
// to even; one "Test Camera" ASCII entry of 12 bytes gives 2+12+4+12=30.
qsizetype ifdSize(const QList<TiffEntry> &entries)
{
    qsizetype size = 2 + 12 * entries.size() + 4;
    for (const TiffEntry &e : entries)
        if (e.value.size() > 4)
            size += e.value.size() + (e.value.size() & 1);
    return size;
}

// One IFD at `offset`, its long values right after it.
QByteArray ifdBytes(const QList<TiffEntry> &entries, quint32 offset, quint32 next)
{
    QByteArray head = le16(quint16(entries.size()));
    QByteArray tail;
    // First byte after the next-IFD field, where the tail begins.
    quint32 outside = offset + 2 + 12 * quint32(entries.size()) + 4;
    for (const TiffEntry &e : entries) {
        head += le16(e.tag) + le16(e.type) + le32(e.count);
        if (e.value.size() <= 4) {
            head += e.value + QByteArray(4 - e.value.size(), '\0');
        } else {
            head += le32(outside + quint32(tail.size()));
            tail += e.value;
            // Keeps each following out-of-line value on a word boundary, as ifdSize counts it.
            if (e.value.size() & 1)
                tail += '\0';
        }
    }
    return head + le32(next) + tail;
}

constexpr quint32 dngIfd0 = 8;
// Both IFDs and their tails must fit below this; dngHeader pads up to it.
constexpr qsizetype dngRawOffset = 1024; // after both IFDs

} // namespace

qsizetype dngRawDataOffset()
{
    return dngRawOffset;
}

namespace {

// The TIFF structure of dngWithPreview(), padded up to the raw data.
// A LinearRaw one holds three 16-bit samples a pixel where a mosaic holds one.
QByteArray dngHeader(QSize rawSize, const QByteArray &previewJpeg, int orientation,
                     bool linear = false)
{
    const int samples = linear ? 3 : 1;
    // Width times height is taken in 64 bits before narrowing; a 4x3 mosaic gives 24 bytes, so a
    // preview would start at 1048.
    const quint32 rawBytes = quint32(qint64(rawSize.width()) * rawSize.height() * 2 * samples);
    const quint32 previewOffset = quint32(dngRawOffset) + rawBytes;
    QList<TiffEntry> ifd0 = {
        longEntry(0x00FE, 0), // full-resolution image
        longEntry(0x0100, quint32(rawSize.width())),
        longEntry(0x0101, quint32(rawSize.height())),
        linear ? shortEntry(0x0102, {16, 16, 16}) : shortEntry(0x0102, {16}),
        shortEntry(0x0103, {1}),
        shortEntry(0x0106, {quint16(linear ? 34892 : 32803)}), // LinearRaw or colour filter array
        asciiEntry(0x010F, "Brinvale"),
        asciiEntry(0x0110, "Test Camera"),
        longEntry(0x0111, quint32(dngRawOffset)),
        shortEntry(0x0112, {quint16(orientation)}),
        shortEntry(0x0115, {quint16(samples)}),
        longEntry(0x0116, quint32(rawSize.height())),
        longEntry(0x0117, rawBytes),
    };
    if (!linear) {
        ifd0 += shortEntry(0x828D, {2, 2});                                    // CFA repeat pattern
        ifd0 += TiffEntry{0x828E, Byte, 4, QByteArray("\x00\x01\x01\x02", 4)}; // RGGB
    }
    ifd0.append(QList<TiffEntry>{
        {0xC612, Byte, 4, QByteArray("\x01\x04\x00\x00", 4)}, // DNG 1.4
        asciiEntry(0xC614, "Brinvale Test Camera"),
        shortEntry(0xC61D, {4095}), // white level
        rationalEntry(0xC621, SRational, {1, 0, 0, 0, 1, 0, 0, 0, 1}),
        rationalEntry(0xC628, Rational, {1, 1, 1}), // as-shot neutral
        shortEntry(0xC65A, {21}),                   // D65
    });
    QList<TiffEntry> ifd1;
    // With no preview there is no IFD1, and IFD0's next offset stays 0.
    if (!previewJpeg.isEmpty())
        ifd1 = {shortEntry(0x0103, {6}), longEntry(0x0201, previewOffset),
                longEntry(0x0202, quint32(previewJpeg.size()))};
    // IFD1 follows IFD0 and its out-of-line values directly.
    const quint32 ifd1Offset = dngIfd0 + quint32(ifdSize(ifd0));
    QByteArray out = QByteArray("II*\0", 4) + le32(dngIfd0);
    out += ifdBytes(ifd0, dngIfd0, ifd1.isEmpty() ? 0 : ifd1Offset);
    if (!ifd1.isEmpty())
        out += ifdBytes(ifd1, ifd1Offset, 0);
    Q_ASSERT(out.size() <= dngRawOffset);
    // Zero padding puts the raw data exactly at dngRawOffset, where entry 0x0111 points.
    out += QByteArray(dngRawOffset - out.size(), '\0');
    return out;
}

} // namespace

QByteArray dngHeaderOnly(QSize rawSize)
{
    return dngHeader(rawSize, {}, 1);
}

QByteArray linearDngHeaderOnly(QSize size)
{
    return dngHeader(size, {}, 1, true);
}

// Lays out header, then raw samples, then the preview, matching the preview offset dngHeader
// wrote.
QByteArray dngWithPreview(QSize rawSize, const QByteArray &previewJpeg, int orientation)
{
    const quint32 rawBytes = quint32(rawSize.width() * rawSize.height() * 2);
    const QByteArray out = dngHeader(rawSize, previewJpeg, orientation);
    // A mid-grey Bayer mosaic.
    QByteArray raw;
    raw.reserve(rawBytes);
    // Every sample is 1200, below the 4095 white level, so the mosaic is flat gray.
    for (int i = 0; i < rawSize.width() * rawSize.height(); ++i)
        raw += le16(1200);
    return out + raw + previewJpeg;
}

namespace {

// heicOf() with `exif` (from "Exif\0\0" or the TIFF header on), when not
// empty, as the image's metadata.
QByteArray heicWith(const QImage &source, int orientation, int bitDepth, const QByteArray &exif)
{
    // Returns empty bytes when the libheif build has no HEVC encoder, which callers can take as a
    // sign to skip.
    if (!heif_have_encoder_for_format(heif_compression_HEVC))
        return {};
    const bool deep = bitDepth > 8;
    const QImage rgb = source.convertToFormat(deep ? QImage::Format_RGBX64 : QImage::Format_RGB888);
    heif_context *context = heif_context_alloc();
    heif_encoder *encoder = nullptr;
    heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder);
    heif_encoder_set_lossy_quality(encoder, 95);
    heif_image *image = nullptr;
    heif_image_create(rgb.width(), rgb.height(), heif_colorspace_RGB,
                      deep ? heif_chroma_interleaved_RRGGBB_LE : heif_chroma_interleaved_RGB,
                      &image);
    heif_image_add_plane(image, heif_channel_interleaved, rgb.width(), rgb.height(), bitDepth);
    int stride = 0;
    uint8_t *plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    // Rows are copied one at a time because the plane stride may exceed width times 3.
    for (int y = 0; y < rgb.height(); ++y) {
        if (!deep) {
            memcpy(plane + y * stride, rgb.constScanLine(y), size_t(rgb.width()) * 3);
            continue;
        }
        const auto *pixels = reinterpret_cast<const QRgba64 *>(rgb.constScanLine(y));
        auto *out = reinterpret_cast<quint16 *>(plane + y * stride);
        for (int x = 0; x < rgb.width(); ++x) {
            // The 16-bit samples are shifted down to the requested depth; at bitDepth 10 the shift
            // is 6, so 0xFFFF becomes 1023.
            const int shift = 16 - bitDepth;
            out[3 * x] = qToLittleEndian(quint16(pixels[x].red() >> shift));
            out[3 * x + 1] = qToLittleEndian(quint16(pixels[x].green() >> shift));
            out[3 * x + 2] = qToLittleEndian(quint16(pixels[x].blue() >> shift));
        }
    }
    heif_encoding_options *options = heif_encoding_options_alloc();
    options->image_orientation = heif_orientation(orientation);
    heif_image_handle *handle = nullptr;
    heif_context_encode_image(context, image, encoder, options, &handle);
    heif_encoding_options_free(options);
    // EXIF is attached only when an image handle came back and bytes were given.
    if (handle && !exif.isEmpty())
        heif_context_add_exif_metadata(context, handle, exif.constData(), int(exif.size()));
    heif_image_handle_release(handle);
    QByteArray bytes;
    // A version-1 writer whose callback appends each chunk to the QByteArray passed as userdata.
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

} // namespace

QByteArray heicOf(const QImage &source, int orientation, int bitDepth)
{
    return heicWith(source, orientation, bitDepth, {});
}

QByteArray phoneHeicOf(const QImage &image, int orientation)
{
    // Orientation is carried twice, in the HEIF itself and in the attached EXIF block.
    return heicWith(image, orientation, 8, exifWithOrientation(orientation));
}

// True only when the file opened (truncating any old content) and every byte was written.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

ImageLoadTelemetry LogRecorder::telemetry()
{
    // Both lambdas capture this, so the recorder must outlive the telemetry. The level is dropped,
    // and the clock reads nowNs at each call, letting a test move time between log lines.
    return ImageLoadTelemetry([this](ImageLogLevel, const QString &line) { lines.append(line); },
                              [this] { return nowNs; });
}

// Records the call, then blocks until this path or all paths are released, at most gateLimit. A
// timeout records the path and returns a null image, as does a path marked failing. Otherwise it
// returns a darkCyan image of the requested size, at least 1x1, tagged with its path. The loop
// rechecks after every wake because wakeAll also wakes waiters for other paths.
QImage GatedDecoder::decode(const QString &path, QSize size)
{
    QMutexLocker lock(&m_mutex);
    m_calls.append(path);
    const QDeadlineTimer deadline(gateLimit);
    while (!m_all && !m_open.contains(path)) {
        if (!m_released.wait(&m_mutex, deadline)) {
            m_timedOut.append(path);
            return {};
        }
    }
    if (m_failing.contains(path))
        return {};
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    image.setText(QStringLiteral("path"), path);
    return image;
}

void GatedDecoder::release(const QString &path)
{
    QMutexLocker lock(&m_mutex);
    // A release made before decode is called still lets it through, since the set is checked
    // before any wait.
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
    // Takes effect only once decode gets past the gate, so a failing path still needs a release.
    QMutexLocker lock(&m_mutex);
    m_failing.insert(path);
}

int GatedDecoder::callsFor(const QString &path) const
{
    QMutexLocker lock(&m_mutex);
    return int(m_calls.count(path));
}

QStringList GatedDecoder::timedOut() const
{
    QMutexLocker lock(&m_mutex);
    return m_timedOut;
}

QStringList GatedDecoder::calls() const
{
    QMutexLocker lock(&m_mutex);
    return m_calls;
}

InspectionExecutor ManualExecutor::executor()
{
    // Work is only queued here and runs when runAll is called.
    return [this](std::function<void()> work) {
        queued.push_back(std::move(work));
    };
}

void ManualExecutor::runAll()
{
    // Work queued by running work is drained too, since the loop rechecks the queue each time;
    // processEvents then delivers what that work posted.
    while (!queued.empty()) {
        std::function<void()> work = std::move(queued.front());
        queued.pop_front();
        work();
    }
    QCoreApplication::processEvents();
}

// Writes a blue photo, a green picture in a private folder, a red thumbnail and a manifest naming
// it. The distinct colours let a test tell which file was drawn. Returns the thumbnail path after
// the change, or empty if any step fails or the resolver chose another file. An unknown change
// leaves the thumbnail as written.
QString sessionWithChangedThumbnail(const QString &root, const QString &change, QSize photo,
                                    QSize thumbnail, QSize elsewhere)
{
    const auto solid = [](QSize size, QRgb colour) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        return encodedImage(image, "jpeg");
    };
    const QString photoPath = root + QStringLiteral("/photos/a.jpg");
    const QString session = root + QStringLiteral("/session");
    const QString thumbnails = session + QStringLiteral("/thumbnails");
    const QString privateFolder = root + QStringLiteral("/private");
    const QString privatePicture = privateFolder + QStringLiteral("/000001.jpg");
    if (!QDir().mkpath(root + QStringLiteral("/photos")) || !QDir().mkpath(thumbnails) ||
        !QDir().mkpath(privateFolder) || !writeFile(photoPath, solid(photo, qRgb(0, 0, 220))) ||
        !writeFile(privatePicture, solid(elsewhere, qRgb(0, 220, 0))) ||
        !writeFile(thumbnails + QStringLiteral("/000001.jpg"), solid(thumbnail, qRgb(220, 0, 0))) ||
        !writeFile(thumbnails + QStringLiteral("/manifest.json"),
                   QStringLiteral(R"([{"id": 1, "path": "%1", "analysis_path": )"
                                  R"("thumbnails/000001.jpg"}])")
                       .arg(photoPath)
                       .toUtf8()))
        return {};
    const QString drawn = AnalysisRenderSourceResolver()
                              .renderSources(session + QStringLiteral("/analysis.json"))
                              .value(photoPath)
                              .derivativePath();
    // The change must be applied to the very file the resolver draws, or the test would prove
    // nothing.
    if (drawn != thumbnails + QStringLiteral("/000001.jpg"))
        return {};
    const QByteArray file = QFile::encodeName(drawn);
    bool changed = true;
    if (change == QLatin1String("link")) {
        changed = ::unlink(file.constData()) == 0 &&
                  ::symlink(QFile::encodeName(privatePicture).constData(), file.constData()) == 0;
    } else if (change == QLatin1String("folder link")) {
        // After the rename the old path becomes a folder link, so thumbnails/000001.jpg resolves
        // to the private picture.
        changed = QDir().rename(thumbnails, session + QStringLiteral("/checked")) &&
                  ::symlink(QFile::encodeName(privateFolder).constData(),
                            QFile::encodeName(thumbnails).constData()) == 0;
    } else if (change == QLatin1String("damaged")) {
        changed = writeFile(drawn, QByteArray("\xff\xd8\xff not a picture"));
    } else if (change == QLatin1String("removed")) {
        changed = QFile::remove(drawn);
    }
    return changed ? drawn : QString();
}
