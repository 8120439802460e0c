/*
 * Decodes a PNG held in memory with libpng into a full-size 32-bit QImage. decode checks the
 * signature and builds libpng's structures with callbacks that read from a Source cursor and
 * record error text. It then hands them to decodeInto, which caps chunks, reads the header,
 * refuses an oversize picture before allocating it, converts every pixel format to four bytes per
 * pixel, and reads rows while watching the deadline. libpng errors long-jump back to decodeInto's
 * setjmp; decode then reports either the limit's reason or libpng's message, and frees the
 * structures in every case.
 */
#include "helper/PngDecoder.h"

#include <QColorSpace>

#include <png.h>

#include <cstring>

namespace PngDecoder {

namespace {

// A read cursor over the caller's bytes that also holds libpng's last error text; it lives in
// decode's frame, and both callbacks reach it through libpng's pointers.
struct Source
{
    QByteArrayView data;
    qsizetype at = 0;
    char message[160] = {};
};

void onError(png_structp png, png_const_charp message)
{
    auto *source = static_cast<Source *>(png_get_error_ptr(png));
    // Copies at most 159 characters; the zero-initialised array keeps its final terminator.
    std::strncpy(source->message, message, sizeof source->message - 1);
    png_longjmp(png, 1);
}

// A no-op, so libpng's default warning handler, which prints, is not used.
void onWarning(png_structp, png_const_charp) {}

void readBytes(png_structp png, png_bytep out, size_t length)
{
    auto *source = static_cast<Source *>(png_get_io_ptr(png));
    // A request past the end raises a libpng error, which jumps out before memcpy could read
    // beyond the data.
    if (length > size_t(source->data.size() - source->at))
        png_error(png, "truncated PNG data");
    std::memcpy(out, source->data.data() + source->at, length);
    source->at += qsizetype(length);
}

QColorSpace colorSpaceOf(png_structp png, png_infop info)
{
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 length = 0;
    // An embedded ICC profile wins over an sRGB chunk; with neither, the image gets a default,
    // invalid QColorSpace.
    if (png_get_iCCP(png, info, &name, &compression, &profile, &length) && profile)
        return QColorSpace::fromIccProfile(
            QByteArray(reinterpret_cast<const char *>(profile), qsizetype(length)));
    if (png_get_valid(png, info, PNG_INFO_sRGB))
        return QColorSpace(QColorSpace::SRgb);
    return {};
}

// Runs in a frame of its own whose state lives behind pointers only, as
// libpng's errors jump back here.
bool decodeInto(png_structp png, png_infop info, const DecodingLimits *limits,
                const DecodingDeadline *deadline, Decoded *result)
{
    // Returns zero when first called; returns nonzero when an error jumps back, which ends the
    // decode as a failure.
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;
    png_set_chunk_malloc_max(png, chunkMemoryLimit);
    // At most 128 ancillary chunks are stored, on top of the per-chunk byte cap.
    png_set_chunk_cache_max(png, 128);
    static const png_byte textChunks[] = "tEXt\0zTXt\0iTXt";
    // The three NUL-separated four-letter names are the text chunks libpng is told never to keep.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, textChunks, 3);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    // Four bytes per pixel is what the rows below will hold; a non-empty reason means the size is
    // over the limits.
    result->failure = limits->refusalOfSize(width, height, 4);
    if (!result->failure.isEmpty())
        return false;

    // Together these turn palette, grey, low-depth, 16-bit and transparency-keyed pixels into
    // 8-bit blue, green, red order, followed by alpha or a 0xFF filler.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_bgr(png);
    const png_byte colour = png_get_color_type(png, info);
    const bool alpha =
        (colour & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (!alpha)
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // This guards the scanLine writes: each row must be exactly width times 4 bytes, e.g. 4,096
    // bytes for 1,024 pixels.
    if (png_get_rowbytes(png, info) != size_t(width) * 4)
        png_error(png, "unexpected PNG row layout");

    result->image =
        QImage(int(width), int(height), alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (result->image.isNull()) {
        result->failure = QStringLiteral("out of memory");
        return false;
    }
    // An interlaced file gives 7 passes and every row is read in each one, with libpng merging
    // each pass into what the row already holds; otherwise there is 1 pass.
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 y = 0; y < height; ++y) {
            // Checked before every row, so a slow decode stops within one row of the deadline.
            if (deadline->passed()) {
                result->failure = limits->overTime();
                return false;
            }
            png_read_row(png, result->image.scanLine(int(y)), nullptr);
        }
    }
    result->image.setColorSpace(colorSpaceOf(png, info));
    return true;
}

} // namespace

bool isPng(QByteArrayView data)
{
    return data.startsWith(QByteArrayView("\x89PNG\r\n\x1a\n", 8));
}

Decoded decode(QByteArrayView data, const DecodingLimits &limits, const DecodingDeadline &deadline)
{
    Decoded result;
    if (!isPng(data)) {
        result.failure = QStringLiteral("not a PNG file");
        return result;
    }
    Source source{data};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, onError, onWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        result.failure = QStringLiteral("out of memory");
        return result;
    }
    png_set_read_fn(png, &source, readBytes);
    // A limit or deadline reason set in decodeInto is kept; otherwise the failure is libpng's
    // message.
    if (!decodeInto(png, info, &limits, &deadline, &result) && result.failure.isEmpty())
        result.failure = QString::fromLatin1(source.message);
    png_destroy_read_struct(&png, &info, nullptr);
    // A partly read image is discarded, so callers get a null image on any failure.
    if (!result.failure.isEmpty())
        result.image = QImage();
    return result;
}

} // namespace PngDecoder
