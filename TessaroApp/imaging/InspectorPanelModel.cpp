/*
 * Holds the selected photo and turns the metadata and histogram read for it into the inspector's
 * display strings and histogram state. setPhoto and setHistogramExpanded start requests to the two
 * repositories. Each request carries a counter value, and its callback drops any result whose
 * counter is no longer current, then updates the matching load state and emits changed. A request
 * still pending is withdrawn before a new one starts. The text accessors read only the photo and
 * the last loaded metadata, and fall back to a dash for anything absent.
 */
#include "imaging/InspectorPanelModel.h"

#include "analysis/PhotoSourceFormat.h"
#include "imaging/PhotoHistogramProvider.h"
#include "imaging/PhotoMetadataFormatter.h"
#include "imaging/PhotoMetadataRepository.h"

namespace {
// Shown wherever a value is absent; apertureText and focalLengthText also compare the formatter's
// output against it.
const QString missing = QStringLiteral("-");
}

// Null repositories fall back to the shared instances, so m_metadata and m_histograms are never
// null afterwards.
InspectorPanelModel::InspectorPanelModel(PhotoMetadataRepository *metadata,
                                         PhotoHistogramRepository *histograms, QObject *parent)
    : QObject(parent), m_metadata(metadata ? metadata : &PhotoMetadataRepository::shared()),
      m_histograms(histograms ? histograms : &PhotoHistogramRepository::shared())
{}

void InspectorPanelModel::setPhoto(const std::optional<AnalysisPhoto> &photo)
{
    const std::optional<PhotoAssetFingerprint> before = PhotoAssetFingerprint::of(m_photo);
    // The metadata counter is still 0 only before the first request, so the first call always
    // starts both requests, even when the new photo matches the empty starting state.
    const bool first = m_metadataRequest == 0;
    m_photo = photo;
    const std::optional<PhotoAssetFingerprint> after = PhotoAssetFingerprint::of(m_photo);
    // Requests restart only when the asset's fingerprint changes; setting the same asset again
    // still emits changed.
    if (first || before != after) {
        m_loadState.selectionDidChange(after);
        m_histogramLoadState.selectionDidChange(after);
        startMetadataRequest();
        startHistogramRequest();
    }
    Q_EMIT changed();
}

void InspectorPanelModel::setHistogramExpanded(bool expanded)
{
    if (expanded == m_histogramExpanded)
        return;
    m_histogramExpanded = expanded;
    // Expanding starts a read. Collapsing goes through the same call, which withdraws the pending
    // read and then returns early.
    startHistogramRequest();
    Q_EMIT changed();
}

void InspectorPanelModel::startMetadataRequest()
{
    // The counter is raised before any early return, so replies to earlier requests are ignored
    // even when no new request follows, as when the photo is cleared.
    const quint64 request = ++m_metadataRequest;
    // std::exchange clears the pending key while handing it to withdraw, so each key is withdrawn
    // at most once.
    if (m_pendingMetadata)
        m_metadata->withdraw(*std::exchange(m_pendingMetadata, std::nullopt), this);
    const std::optional<PhotoAssetFingerprint> fingerprint = PhotoAssetFingerprint::of(m_photo);
    if (!fingerprint)
        return;
    m_pendingMetadata = fingerprint;
    m_metadata->metadata(*fingerprint, this,
                         [this, request, key = *fingerprint](const PhotoMetadata &metadata) {
                             // A reply to an older request, one overtaken by a later setPhoto, is
                             // dropped without touching the load state.
                             if (request != m_metadataRequest)
                                 return;
                             m_pendingMetadata.reset();
                             m_loadState.metadataDidLoad(metadata, key);
                             Q_EMIT changed();
                         });
}

void InspectorPanelModel::startHistogramRequest()
{
    // Collapsing the section abandons the wait; a read that has begun goes on and fills the cache.
    const quint64 request = ++m_histogramRequest;
    if (m_pendingHistogram)
        m_histograms->withdraw(*std::exchange(m_pendingHistogram, std::nullopt), this);
    const std::optional<PhotoAssetFingerprint> fingerprint = PhotoAssetFingerprint::of(m_photo);
    // Nothing is asked for while collapsed or without a fingerprint; the raised counter already
    // voids earlier replies.
    if (!m_histogramExpanded || !fingerprint)
        return;
    m_pendingHistogram = fingerprint;
    // Decodes only when a decoder is set and the repository holds no cached histogram, so a cached
    // photo skips the decode.
    const QImage decoded = m_decodedImage && !m_histograms->isCached(*fingerprint)
                               ? m_decodedImage(*m_photo)
                               : QImage();
    m_histograms->histogram(
        *fingerprint, this,
        [this, request, key = *fingerprint](const std::optional<PhotoHistogram> &histogram) {
            // Drops a reply to a request overtaken by a later photo change or by collapsing.
            if (request != m_histogramRequest)
                return;
            m_pendingHistogram.reset();
            m_histogramLoadState.histogramDidLoad(histogram, key);
            Q_EMIT changed();
        },
        decoded);
}

InspectorPanelModel::HistogramArea InspectorPanelModel::histogramArea() const
{
    if (!m_photo)
        return HistogramArea::noPhoto;
    if (m_histogramLoadState.histogram)
        return HistogramArea::histogram;
    // A photo with nothing to draw has no file to count: waiting would never end.
    if (m_histogramLoadState.isUnavailable || !PhotoAssetFingerprint::of(m_photo))
        return HistogramArea::unavailable;
    return HistogramArea::loading;
}

QString InspectorPanelModel::shutterText() const
{
    const auto &metadata = m_loadState.metadata;
    return PhotoMetadataFormatter::exposureTime(metadata ? metadata->exposureTime : std::nullopt);
}

QString InspectorPanelModel::apertureText() const
{
    const auto &metadata = m_loadState.metadata;
    // The negated "> 0" test also rejects NaN, which a plain "<= 0" test would let through.
    if (!metadata || !metadata->aperture || !(*metadata->aperture > 0))
        return missing;
    const QString number = PhotoMetadataFormatter::compactNumber(*metadata->aperture);
    // Keeps a dash from the formatter as it is, so the tile never shows "f/-".
    return number == missing ? missing : QStringLiteral("f/") + number;
}

QString InspectorPanelModel::isoText() const
{
    const auto &metadata = m_loadState.metadata;
    // Counts below 1 are treated as absent, so ISO 0 shows as a dash.
    if (!metadata || !metadata->iso || *metadata->iso < 1)
        return missing;
    return QStringLiteral("ISO ") + QString::number(*metadata->iso);
}

QString InspectorPanelModel::focalLengthText() const
{
    const auto &metadata = m_loadState.metadata;
    if (!metadata || !metadata->focalLength || !(*metadata->focalLength > 0))
        return missing;
    const QString number = PhotoMetadataFormatter::compactNumber(*metadata->focalLength);
    return number == missing ? missing : number + QStringLiteral(" mm");
}

QString InspectorPanelModel::exposureBiasText() const
{
    const auto &metadata = m_loadState.metadata;
    return PhotoMetadataFormatter::exposureBias(metadata ? metadata->exposureBias : std::nullopt);
}

QString InspectorPanelModel::capturedText() const
{
    return PhotoMetadataFormatter::captureTime(m_photo, m_loadState.metadata);
}

QString InspectorPanelModel::cameraText() const
{
    const auto &metadata = m_loadState.metadata;
    if (!metadata)
        return PhotoMetadataFormatter::camera(std::nullopt, std::nullopt);
    return PhotoMetadataFormatter::camera(metadata->cameraMake, metadata->cameraModel);
}

QString InspectorPanelModel::lensText() const
{
    const auto &metadata = m_loadState.metadata;
    return metadata && metadata->lensModel ? *metadata->lensModel : missing;
}

QString InspectorPanelModel::filenameText() const
{
    return m_photo ? m_photo->filename : missing;
}

QString InspectorPanelModel::formatText() const
{
    // The loaded metadata's format name comes first; before it arrives, the path's extension is
    // shown in upper case.
    if (m_loadState.metadata)
        return m_loadState.metadata->formatName;
    if (!m_photo)
        return missing;
    const QString extension = PhotoSourceFormat::lowercaseExtension(m_photo->path);
    return extension.isEmpty() ? missing : extension.toUpper();
}

QString InspectorPanelModel::dimensionsText() const
{
    return PhotoMetadataFormatter::dimensions(m_photo, m_loadState.metadata);
}

QString InspectorPanelModel::fileSizeText() const
{
    if (!m_photo)
        return missing;
    // The analysis's record first; a photo it holds no record of (a RAW file
    // shown only as a preview) has the size read with its metadata.
    if (m_photo->fileSize && *m_photo->fileSize >= 0)
        return PhotoMetadataFormatter::fileSize(*m_photo->fileSize);
    // Reached when the photo's own size is absent or negative.
    if (m_loadState.metadata && m_loadState.metadata->fileSize)
        return PhotoMetadataFormatter::fileSize(*m_loadState.metadata->fileSize);
    return missing;
}

QString InspectorPanelModel::colorProfileText() const
{
    const auto &metadata = m_loadState.metadata;
    return metadata && metadata->colorProfile ? *metadata->colorProfile : missing;
}

QString InspectorPanelModel::pathText() const
{
    return m_photo ? m_photo->path : missing;
}
