/*
 * Implements the cache keys and load states of the photo inspector. Fingerprints and exposure
 * requests are built from an optional photo and hashed in line with their defaulted equality, so
 * they can key hash-based caches. The histogram's largest bin sets the drawing scale, and exposure
 * modes convert to and from fixed strings. Each of the three load states is reset by a change of
 * selection or request, and it keeps a background result only when that result was made for the
 * key it holds when the result arrives.
 */
#include "imaging/PhotoInspectionModels.h"

#include <algorithm>

std::optional<PhotoAssetFingerprint>
PhotoAssetFingerprint::of(const std::optional<AnalysisPhoto> &photo)
{
    if (!photo)
        return std::nullopt;
    const std::optional<QString> renderPath = photo->renderPath();
    // A photo without a render path has nothing to draw, so it has no fingerprint.
    if (!renderPath)
        return std::nullopt;
    return PhotoAssetFingerprint{*renderPath, photo->path, photo->fileSize, photo->modifiedAt};
}

size_t qHash(const PhotoAssetFingerprint &key, size_t seed)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, key.path);
    seed = combine(seed, key.sourcePath);
    // The presence flag is hashed apart from the value because equality tells a missing size from
    // a size of 0, and `value_or` alone would make both hash as 0.
    seed = combine(seed, key.fileSize.has_value());
    seed = combine(seed, key.fileSize.value_or(0));
    seed = combine(seed, key.modifiedAt.has_value());
    // +0.0 and -0.0 compare equal, so they must hash alike.
    seed = combine(seed, key.modifiedAt.value_or(0.0) == 0.0 ? 0.0 : *key.modifiedAt);
    return seed;
}

quint32 PhotoHistogram::maximumCount() const
{
    quint32 largest = 0;
    for (const Channel *channel : {&red, &green, &blue})
        largest = std::max(largest, *std::max_element(channel->begin(), channel->end()));
    return largest;
}

QString ExposureWarningModes::rawValue(ExposureWarningMode mode)
{
    switch (mode) {
    case ExposureWarningMode::highlights:
        return QStringLiteral("highlights");
    case ExposureWarningMode::shadows:
        return QStringLiteral("shadows");
    case ExposureWarningMode::off:
        break;
    }
    // `off`, and any value outside the enum, gives "off".
    return QStringLiteral("off");
}

std::optional<ExposureWarningMode> ExposureWarningModes::fromRawValue(const QString &raw)
{
    // Matching by each mode's own string keeps the two directions in step. The comparison is
    // case-sensitive, so "Highlights" gives none.
    for (ExposureWarningMode mode : all) {
        if (rawValue(mode) == raw)
            return mode;
    }
    return std::nullopt;
}

std::optional<ExposureWarningRequest>
ExposureWarningRequest::of(const std::optional<AnalysisPhoto> &photo, ExposureWarningMode mode)
{
    if (mode == ExposureWarningMode::off)
        return std::nullopt;
    const std::optional<PhotoAssetFingerprint> fingerprint = PhotoAssetFingerprint::of(photo);
    if (!fingerprint)
        return std::nullopt;
    return ExposureWarningRequest{*fingerprint, mode};
}

size_t qHash(const ExposureWarningRequest &key, size_t seed)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, key.fingerprint);
    // The mode is hashed through its string form, which differs for each of the three modes.
    return combine(seed, ExposureWarningModes::rawValue(key.mode));
}

void PhotoInspectorLoadState::selectionDidChange(const std::optional<PhotoAssetFingerprint> &to)
{
    // Selecting the same file again keeps any metadata already loaded.
    if (to == fingerprint)
        return;
    fingerprint = to;
    metadata.reset();
}

void PhotoInspectorLoadState::metadataDidLoad(const PhotoMetadata &loaded,
                                              const PhotoAssetFingerprint &readFor)
{
    // Metadata read for an earlier selection is dropped.
    if (fingerprint == readFor)
        metadata = loaded;
}

void PhotoHistogramLoadState::selectionDidChange(const std::optional<PhotoAssetFingerprint> &to)
{
    if (to == fingerprint)
        return;
    fingerprint = to;
    histogram.reset();
    // Only a real fingerprint starts loading; selecting nothing shows neither loading nor
    // unavailable.
    isLoading = to.has_value();
    isUnavailable = false;
}

void PhotoHistogramLoadState::histogramDidLoad(const std::optional<PhotoHistogram> &loaded,
                                               const PhotoAssetFingerprint &readFor)
{
    if (fingerprint != readFor)
        return;
    histogram = loaded;
    isLoading = false;
    // A read that gave no histogram marks it unavailable, which the view can tell apart from one
    // still loading.
    isUnavailable = !loaded.has_value();
}

void ExposureWarningLoadState::requestDidChange(const std::optional<ExposureWarningRequest> &to)
{
    // An unchanged request keeps its mask; a new mode or a new photo clears it until its own mask
    // arrives.
    if (to == request)
        return;
    request = to;
    mask.reset();
}

void ExposureWarningLoadState::maskDidLoad(const std::optional<ExposureWarningMask> &loaded,
                                           const ExposureWarningRequest &madeFor)
{
    // A mask made for an earlier request is dropped, even one that arrives as none.
    if (request == madeFor)
        mask = loaded;
}
