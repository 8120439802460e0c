#include "helper/JpegCodec.h"

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>

namespace JpegCodec {

namespace {

// libjpeg reports fatal errors through error_exit, which must not return:
// jump back to the caller's frame with the message kept.
struct ErrorManager
{
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX] = {};
    bool endedEarly = false;
};

void onError(j_common_ptr info)
{
    auto *errors = reinterpret_cast<ErrorManager *>(info->err);
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->jump, 1);
}

void onMessage(j_common_ptr info, int level)
{
    // Level -1 is a warning about the data; the one that matters is data that
    // stops before the image does (libjpeg then fills the rest with grey).
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF)
        reinterpret_cast<ErrorManager *>(info->err)->endedEarly = true;
}

ErrorManager *installErrors(ErrorManager &errors)
{
    jpeg_std_error(&errors.base);
    errors.base.error_exit = onError;
    errors.base.emit_message = onMessage;
    errors.base.output_message = [](j_common_ptr) {
    };
    return &errors;
}

} // namespace

int scaleEighths(QSize stored, int minimumLongEdge)
{
    const int longEdge = std::max(stored.width(), stored.height());
    for (int eighths = 1; eighths < 8; ++eighths) {
        if ((longEdge * eighths + 7) / 8 >= minimumLongEdge)
            return eighths;
    }
    return 8;
}

namespace {

// Each libjpeg session runs in a function of its own whose state lives behind
// pointers only, so nothing that the jump back skips over is left undefined.
bool readHeader(jpeg_decompress_struct *info, ErrorManager *errors, QByteArrayView data)
{
    if (setjmp(errors->jump) != 0)
        return false;
    jpeg_mem_src(info, reinterpret_cast<const unsigned char *>(data.data()),
                 static_cast<unsigned long>(data.size()));
    return jpeg_read_header(info, TRUE) == JPEG_HEADER_OK;
}

// Stops the decoder, through the error manager's jump, once the file has
// more scans than allowed or the photo's time is up. libjpeg calls it before
// each row of coefficients it takes in and each call for output rows.
struct ProgressMonitor
{
    jpeg_progress_mgr base;
    const DecodingLimits *limits = nullptr;
    const DecodingDeadline *deadline = nullptr;
    QString refusal;
};

void onProgress(j_common_ptr common)
{
    auto *monitor = reinterpret_cast<ProgressMonitor *>(common->progress);
    const auto *info = reinterpret_cast<j_decompress_ptr>(common);
    if (info->input_scan_number > monitor->limits->maximumScans)
        monitor->refusal = monitor->limits->tooManyScans();
    else if (monitor->deadline->passed())
        monitor->refusal = monitor->limits->overTime();
    else
        return;
    std::longjmp(reinterpret_cast<ErrorManager *>(common->err)->jump, 1);
}

// Four-channel output turned, in place, into RGB32. Adobe's encoders (the
// only ones that write CMYK JPEGs in practice) store the channels inverted.
void cmykRowToRgb(uchar *row, JDIMENSION width, bool inverted)
{
    auto *out = reinterpret_cast<QRgb *>(row);
    for (JDIMENSION x = 0; x < width; ++x) {
        const uchar *in = row + size_t(x) * 4;
        int c = in[0], m = in[1], y = in[2], k = in[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        out[x] = qRgb(c * k / 255, m * k / 255, y * k / 255);
    }
}

// Whether four-channel samples are stored inverted, when the file carries no
// Adobe marker to say so. Most such files still come from software that
// inverts like Adobe's, but a damaged or stripped marker leaves no word of it.
// A photograph uses little black ink, so the black channel of a picture
// stored the plain way is mostly low, and of one stored inverted mostly high.
bool blackLooksInverted(const QImage &samples)
{
    qint64 sum = 0;
    for (int y = 0; y < samples.height(); ++y) {
        const uchar *row = samples.constScanLine(y);
        for (int x = 0; x < samples.width(); ++x)
            sum += row[size_t(x) * 4 + 3];
    }
    const qint64 count = qint64(samples.width()) * samples.height();
    return count > 0 && sum > count * 127;
}

// What the decoder keeps for the picture at the scale it is read: the output,
// and for a progressive file every coefficient of every component (two bytes
// each), as later scans refine them; otherwise a row of blocks at a time.
qint64 keptBytes(const jpeg_decompress_struct &info, int minimumLongEdge)
{
    const QSize stored(int(info.image_width), int(info.image_height));
    const qint64 eighths = scaleEighths(stored, minimumLongEdge);
    qint64 bytes = ((stored.width() * eighths + 7) / 8) * ((stored.height() * eighths + 7) / 8) * 4;
    int widest = 1;
    int tallest = 1;
    for (int c = 0; c < info.num_components; ++c) {
        widest = std::max(widest, info.comp_info[c].h_samp_factor);
        tallest = std::max(tallest, info.comp_info[c].v_samp_factor);
    }
    for (int c = 0; c < info.num_components; ++c) {
        const jpeg_component_info &component = info.comp_info[c];
        const qint64 width =
            (qint64(stored.width()) * component.h_samp_factor + widest - 1) / widest;
        const qint64 height =
            (qint64(stored.height()) * component.v_samp_factor + tallest - 1) / tallest;
        const qint64 blocksWide = (width + 7) / 8;
        const qint64 blocksHigh = info.progressive_mode ? (height + 7) / 8 : tallest;
        bytes += blocksWide * blocksHigh * 64 * qint64(sizeof(JCOEF));
    }
    return bytes;
}

bool readScaled(jpeg_decompress_struct *info, ErrorManager *errors, int minimumLongEdge,
                Decoded *result)
{
    if (setjmp(errors->jump) != 0)
        return false;
    info->scale_num = unsigned(scaleEighths(result->storedSize, minimumLongEdge));
    info->scale_denom = 8;
    const bool cmyk = info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK;
    info->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRX;
    info->do_fancy_upsampling = FALSE;
    jpeg_start_decompress(info);
    result->image = QImage(int(info->output_width), int(info->output_height), QImage::Format_RGB32);
    if (result->image.isNull()) {
        result->failure = QStringLiteral("out of memory");
        return false;
    }
    while (info->output_scanline < info->output_height) {
        JSAMPROW row = result->image.scanLine(int(info->output_scanline));
        jpeg_read_scanlines(info, &row, 1);
    }
    jpeg_finish_decompress(info);
    if (cmyk) {
        // The samples are all in before their meaning is chosen.
        const bool inverted = info->saw_Adobe_marker || blackLooksInverted(result->image);
        for (int y = 0; y < result->image.height(); ++y)
            cmykRowToRgb(result->image.scanLine(y), info->output_width, inverted);
    }
    return true;
}

// The rows of `region` at full scale, luminance only, cropped to its columns as
// far as whole blocks allow: rows above it are only entropy-decoded, and no
// colour is converted.
bool readLuminanceBand(jpeg_decompress_struct *info, ErrorManager *errors, QRect region,
                       QImage *band)
{
    if (setjmp(errors->jump) != 0)
        return false;
    info->scale_num = 8;
    info->scale_denom = 8;
    info->out_color_space = JCS_GRAYSCALE;
    jpeg_start_decompress(info);
    JDIMENSION left = JDIMENSION(region.left()), width = JDIMENSION(region.width());
    jpeg_crop_scanline(info, &left, &width);
    const auto top = JDIMENSION(region.top());
    if (top > 0)
        jpeg_skip_scanlines(info, top);
    *band = QImage(int(info->output_width), region.height(), QImage::Format_Grayscale8);
    if (band->isNull())
        return false;
    for (int y = 0; y < band->height(); ++y) {
        JSAMPROW row = band->scanLine(y);
        jpeg_read_scanlines(info, &row, 1);
    }
    jpeg_abort_decompress(info);
    return true;
}

bool compress(jpeg_compress_struct *info, ErrorManager *errors, const QImage *image, int quality,
              unsigned char **buffer, unsigned long *size)
{
    if (setjmp(errors->jump) != 0)
        return false;
    jpeg_mem_dest(info, buffer, size);
    info->image_width = JDIMENSION(image->width());
    info->image_height = JDIMENSION(image->height());
    info->input_components = 4;
    info->in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(info);
    jpeg_set_quality(info, quality, TRUE);
    jpeg_start_compress(info, TRUE);
    while (info->next_scanline < info->image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(image->constScanLine(int(info->next_scanline)));
        jpeg_write_scanlines(info, &row, 1);
    }
    jpeg_finish_compress(info);
    return true;
}

// A decompressor that reports its errors to `errors` and reads within the
// limits and the deadline. Without a backing store, an image whose arrays do
// not fit the memory budget fails when they are sized, before they are
// allocated.
void createLimitedDecompress(jpeg_decompress_struct &info, ErrorManager &errors,
                             ProgressMonitor &monitor, const DecodingLimits &limits,
                             const DecodingDeadline &deadline)
{
    info.err = &installErrors(errors)->base;
    jpeg_create_decompress(&info);
    info.mem->max_memory_to_use = long(limits.maximumMemoryBytes);
    monitor.base.progress_monitor = onProgress;
    monitor.limits = &limits;
    monitor.deadline = &deadline;
    info.progress = &monitor.base;
}

// The quality (1-100, on the scale of libjpeg's jpeg_set_quality) of the save
// that wrote the luminance's quantisation table: its steps over those of the
// JPEG standard's example table, which that scale multiplies by 5000 / quality
// under 50 and by 2 - quality / 50 from there. 0 when the header holds no table.
int luminanceQuality(const jpeg_decompress_struct &info)
{
    static constexpr std::array<int, DCTSIZE2> standard{
        16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
        14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
        18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
        49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
    if (info.num_components < 1 || !info.comp_info)
        return 0;
    const int table = info.comp_info[0].quant_tbl_no;
    if (table < 0 || table >= NUM_QUANT_TBLS || !info.quant_tbl_ptrs[table])
        return 0;
    double steps = 0, standardSteps = 0;
    for (int k = 0; k < DCTSIZE2; ++k) {
        steps += info.quant_tbl_ptrs[table]->quantval[k];
        standardSteps += standard[std::size_t(k)];
    }
    const double scale = 100 * steps / standardSteps;
    const double quality = scale <= 100 ? (200 - scale) / 2 : 5000 / scale;
    return std::clamp(int(std::lround(quality)), 1, 100);
}

} // namespace

QSize storedSize(QByteArrayView data)
{
    jpeg_decompress_struct info;
    ErrorManager errors;
    info.err = &installErrors(errors)->base;
    jpeg_create_decompress(&info);
    QSize size;
    if (readHeader(&info, &errors, data))
        size = QSize(int(info.image_width), int(info.image_height));
    jpeg_destroy_decompress(&info);
    return size;
}

Decoded decode(QByteArrayView data, int minimumLongEdge)
{
    const DecodingLimits limits;
    return decode(data, minimumLongEdge, limits, DecodingDeadline(limits));
}

Decoded decode(QByteArrayView data, int minimumLongEdge, const DecodingLimits &limits,
               const DecodingDeadline &deadline)
{
    Decoded result;
    if (data.isEmpty()) {
        result.failure = QStringLiteral("empty file");
        return result;
    }
    jpeg_decompress_struct info;
    ErrorManager errors;
    ProgressMonitor monitor;
    createLimitedDecompress(info, errors, monitor, limits, deadline);
    if (!readHeader(&info, &errors, data)) {
        result.failure = errors.message[0] ? QString::fromLatin1(errors.message)
                                           : QStringLiteral("not a JPEG file");
    } else {
        result.storedSize = QSize(int(info.image_width), int(info.image_height));
        result.saveQuality = luminanceQuality(info);
        if (result.storedSize.isEmpty() || info.image_width > 65500 || info.image_height > 65500)
            result.failure = QStringLiteral("invalid image size");
        else
            result.failure = limits.refusalOfSize(info.image_width, info.image_height, 1);
        if (result.failure.isEmpty())
            result.failure = limits.refusalOfMemory(keptBytes(info, minimumLongEdge));
        if (result.failure.isEmpty() && !readScaled(&info, &errors, minimumLongEdge, &result) &&
            result.failure.isEmpty()) {
            if (!monitor.refusal.isEmpty())
                result.failure = monitor.refusal;
            else if (errors.base.msg_code == JERR_NO_BACKING_STORE)
                result.failure = limits.overMemory();
            else
                result.failure = QString::fromLatin1(errors.message);
        }
    }
    jpeg_destroy_decompress(&info);
    if (result.failure.isEmpty() && errors.endedEarly)
        result.failure = QStringLiteral("truncated JPEG data");
    if (!result.failure.isEmpty())
        result.image = QImage();
    return result;
}

QImage decodeLuminanceBand(QByteArrayView data, QRect region, const DecodingLimits &limits,
                           const DecodingDeadline &deadline)
{
    if (data.isEmpty() || region.isEmpty() || region.left() < 0 || region.top() < 0)
        return {};
    jpeg_decompress_struct info;
    ErrorManager errors;
    ProgressMonitor monitor;
    createLimitedDecompress(info, errors, monitor, limits, deadline);
    QImage band;
    const bool read =
        readHeader(&info, &errors, data) && info.jpeg_color_space != JCS_CMYK &&
        info.jpeg_color_space != JCS_YCCK &&
        QRect(0, 0, int(info.image_width), int(info.image_height)).contains(region) &&
        limits.refusalOfSize(info.image_width, info.image_height, 1).isEmpty() &&
        limits.refusalOfMemory(keptBytes(info, 1) + qint64(region.width() + 32) * region.height())
            .isEmpty() &&
        readLuminanceBand(&info, &errors, region, &band) && !errors.endedEarly;
    jpeg_destroy_decompress(&info);
    return read ? band : QImage();
}

QByteArray encode(const QImage &source, int quality)
{
    const QImage image = source.format() == QImage::Format_RGB32
                             ? source
                             : source.convertToFormat(QImage::Format_RGB32);
    if (image.isNull())
        return {};
    jpeg_compress_struct info;
    ErrorManager errors;
    info.err = &installErrors(errors)->base;
    jpeg_create_compress(&info);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    QByteArray out;
    if (compress(&info, &errors, &image, quality, &buffer, &size))
        out = QByteArray(reinterpret_cast<const char *>(buffer), qsizetype(size));
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

} // namespace JpegCodec
