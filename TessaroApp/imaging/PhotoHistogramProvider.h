#pragma once

#include "imaging/InspectionRepository.h"
#include "imaging/PhotoInspectionModels.h"
#include "imaging/SharedPhotoDecoder.h"

#include <QImage>
#include <QString>

#include <optional>

// Decodes a photo into a small upright sRGB bitmap for the histogram and the
// exposure masks. Synchronous and blocking: background threads only.
namespace RGBPixelReader {
// The photo fitted within `maximumPixelSize` on its longer side, premultiplied;
// none when the size is below 1 or the file gives no image. The pixels are
// scaled from what the preview of the photo already decoded when there is
// such a decode; otherwise the file is read at about the size asked for (a
// decode of the preview's under way is joined), never at the preview's sharp
// size, so looking at a photo adds no large read to the preview's.
std::optional<RGBPixelBuffer> read(const QString &path, int maximumPixelSize,
                                   SharedPhotoDecoder &decoder);
std::optional<RGBPixelBuffer> read(const QString &path, int maximumPixelSize);
// The pixels of an image already decoded, fitted likewise; none for a null image.
std::optional<RGBPixelBuffer> fromImage(const QImage &image, int maximumPixelSize);
} // namespace RGBPixelReader

namespace PhotoHistogramReader {
// The largest side the histogram is counted at: enough for its shape, and
// small enough that no 32-bit bin can overflow.
inline constexpr int maximumPixelSize = 512;
// Counts every pixel that is not fully transparent; none when there is none.
std::optional<PhotoHistogram> count(const RGBPixelBuffer &pixels);
std::optional<PhotoHistogram> read(const PhotoAssetFingerprint &fingerprint,
                                   SharedPhotoDecoder &decoder);
std::optional<PhotoHistogram> read(const PhotoAssetFingerprint &fingerprint);
// Counted from an image of the photo already decoded, fitted as a read would be.
std::optional<PhotoHistogram> count(const QImage &decoded);
} // namespace PhotoHistogramReader

// Histograms by fingerprint, shared by every window; files that gave none are
// remembered as such.
class PhotoHistogramRepository : public InspectionRepository<PhotoAssetFingerprint, PhotoHistogram>
{
public:
    static constexpr qsizetype defaultMaxItems = 128;

    explicit PhotoHistogramRepository(qsizetype maxItems = defaultMaxItems,
                                      Reader reader = defaultReader(),
                                      InspectionExecutor executor = inspectionPoolExecutor());

    // Created on first use on the main thread; lives for the rest of the process.
    static PhotoHistogramRepository &shared();
    static Reader defaultReader();
    // Histograms counted from pixels cut from `decoder`'s decodes.
    static Reader readerOn(SharedPhotoDecoder &decoder);

    // `decoded`, when not null, is an image of the photo the caller already
    // holds (the preview's): a histogram not cached yet is counted from it
    // instead of reading the file.
    void histogram(const PhotoAssetFingerprint &fingerprint, const QObject *receiver, Done done,
                   const QImage &decoded = {});
};
