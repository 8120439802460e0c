#pragma once

#include "analysis/AnalysisModels.h"

#include <QByteArray>
#include <QHashFunctions>
#include <QImage>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// The identity of the file shown for a photo: the file decoded (its render
// path), the photo's own file, and the size and time the analysis recorded.
// It keys the metadata, histogram and exposure-mask caches. The file system
// is never consulted, so a file rewritten in place keeps its cached results
// until its photo record changes.
struct PhotoAssetFingerprint
{
    QString path;
    QString sourcePath;
    std::optional<qint64> fileSize;
    std::optional<double> modifiedAt;

    // None without a photo or for a photo that has nothing to draw.
    static std::optional<PhotoAssetFingerprint> of(const std::optional<AnalysisPhoto> &photo);

    friend bool operator==(const PhotoAssetFingerprint &, const PhotoAssetFingerprint &) = default;
};
size_t qHash(const PhotoAssetFingerprint &key, size_t seed = 0);

// What the inspector shows of a file's capture metadata; every field but the
// format name may be missing.
struct PhotoMetadata
{
    std::optional<QString> typeIdentifier;
    QString formatName;
    std::optional<qint64> pixelWidth;
    std::optional<qint64> pixelHeight;
    std::optional<QString> captureTime;
    std::optional<QString> cameraMake;
    std::optional<QString> cameraModel;
    std::optional<QString> lensModel;
    std::optional<double> exposureTime;
    std::optional<double> aperture;
    std::optional<qint64> iso;
    std::optional<double> focalLength;
    std::optional<double> exposureBias;
    std::optional<bool> flashFired;
    std::optional<QString> colorProfile;
    // Bytes of the photo's own file when it was read (not of the file drawn).
    std::optional<qint64> fileSize;

    friend bool operator==(const PhotoMetadata &, const PhotoMetadata &) = default;
};

// Pixel counts per byte value of each channel.
struct PhotoHistogram
{
    using Channel = std::array<quint32, 256>;
    Channel red{};
    Channel green{};
    Channel blue{};
    qint64 sampleCount = 0;

    // The largest bin over the three channels: the common scale of the drawing.
    quint32 maximumCount() const;

    friend bool operator==(const PhotoHistogram &, const PhotoHistogram &) = default;
};

enum class ExposureWarningMode
{
    off,
    highlights,
    shadows
};

namespace ExposureWarningModes {
// In the order the inspector's picker shows them.
inline constexpr std::array<ExposureWarningMode, 3> all{
    ExposureWarningMode::off, ExposureWarningMode::highlights, ExposureWarningMode::shadows};
QString rawValue(ExposureWarningMode mode);
// Exactly "off", "highlights" or "shadows"; anything else is none.
std::optional<ExposureWarningMode> fromRawValue(const QString &raw);
} // namespace ExposureWarningModes

// The key of an exposure mask: which file, which test.
struct ExposureWarningRequest
{
    PhotoAssetFingerprint fingerprint;
    ExposureWarningMode mode = ExposureWarningMode::off;

    // None while the mode is off or the photo has nothing to draw.
    static std::optional<ExposureWarningRequest> of(const std::optional<AnalysisPhoto> &photo,
                                                    ExposureWarningMode mode);

    friend bool operator==(const ExposureWarningRequest &,
                           const ExposureWarningRequest &) = default;
};
size_t qHash(const ExposureWarningRequest &key, size_t seed = 0);

// Which pixels are clipped, at the size of the pixels it was made from: one bit
// a pixel, 0 transparent and 1 the mode's colour in the colour table, so the
// cache stays small; the overlay colours it once when it arrives. And how many
// pixels it marks.
struct ExposureWarningMask
{
    QImage image;
    qint64 flaggedPixelCount = 0;

    friend bool operator==(const ExposureWarningMask &, const ExposureWarningMask &) = default;
};

// Decoded pixels: width x height pixels of red, green, blue, alpha bytes, rows
// from the top, sRGB, premultiplied; fully transparent areas are all 0.
struct RGBPixelBuffer
{
    qint64 width = 0;
    qint64 height = 0;
    std::vector<quint8> bytes;
};

// The three load states below decide, on the main thread, whether a result
// that arrives in the background still belongs to what is on screen.

struct PhotoInspectorLoadState
{
    std::optional<PhotoAssetFingerprint> fingerprint;
    std::optional<PhotoMetadata> metadata;

    void selectionDidChange(const std::optional<PhotoAssetFingerprint> &to);
    // Kept only when read for the fingerprint on screen.
    void metadataDidLoad(const PhotoMetadata &loaded, const PhotoAssetFingerprint &readFor);

    friend bool operator==(const PhotoInspectorLoadState &,
                           const PhotoInspectorLoadState &) = default;
};

struct PhotoHistogramLoadState
{
    std::optional<PhotoAssetFingerprint> fingerprint;
    std::optional<PhotoHistogram> histogram;
    bool isLoading = false;
    bool isUnavailable = false;

    void selectionDidChange(const std::optional<PhotoAssetFingerprint> &to);
    void histogramDidLoad(const std::optional<PhotoHistogram> &loaded,
                          const PhotoAssetFingerprint &readFor);

    friend bool operator==(const PhotoHistogramLoadState &,
                           const PhotoHistogramLoadState &) = default;
};

struct ExposureWarningLoadState
{
    std::optional<ExposureWarningRequest> request;
    std::optional<ExposureWarningMask> mask;

    void requestDidChange(const std::optional<ExposureWarningRequest> &to);
    void maskDidLoad(const std::optional<ExposureWarningMask> &loaded,
                     const ExposureWarningRequest &madeFor);

    friend bool operator==(const ExposureWarningLoadState &,
                           const ExposureWarningLoadState &) = default;
};
