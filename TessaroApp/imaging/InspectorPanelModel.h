#pragma once

#include "imaging/PhotoInspectionModels.h"

#include <QImage>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class PhotoHistogramRepository;
class PhotoMetadataRepository;

// Which of the inspector's four sections are open; kept by the window.
struct InspectorSectionState
{
    bool shooting = true;
    bool histogram = true;
    bool file = false;
    bool location = false;
    friend bool operator==(const InspectorSectionState &, const InspectorSectionState &) = default;
};

// The inspector panel without its widgets: the photo it describes, the
// metadata and histogram it loads for that photo's file, and every text it
// shows. Lives on the main thread. A result that arrives for a file no longer
// shown is dropped twice over: its request was abandoned (a newer one
// replaced it), and the load state refuses a fingerprint other than its own.
class InspectorPanelModel : public QObject
{
    Q_OBJECT
public:
    // What the histogram area shows.
    enum class HistogramArea
    {
        noPhoto,
        histogram,
        unavailable,
        loading
    };

    // Null repositories are the shared ones.
    explicit InspectorPanelModel(PhotoMetadataRepository *metadata = nullptr,
                                 PhotoHistogramRepository *histograms = nullptr,
                                 QObject *parent = nullptr);

    // The photo to describe. A photo whose file is the same as before (a new
    // rating, say) loads nothing again; the rows that read the photo follow it.
    void setPhoto(const std::optional<AnalysisPhoto> &photo);
    const std::optional<AnalysisPhoto> &photo() const { return m_photo; }

    // An image of the photo that is already decoded (the preview's), or a null
    // image; a histogram not cached yet is counted from it instead of reading
    // the file.
    using DecodedImageSource = std::function<QImage(const AnalysisPhoto &photo)>;
    void setDecodedImageSource(DecodedImageSource source) { m_decodedImage = std::move(source); }

    // The histogram is loaded only while its section is open.
    void setHistogramExpanded(bool expanded);
    bool isHistogramExpanded() const { return m_histogramExpanded; }

    const PhotoInspectorLoadState &loadState() const { return m_loadState; }
    const PhotoHistogramLoadState &histogramLoadState() const { return m_histogramLoadState; }

    HistogramArea histogramArea() const;

    // The shown texts; values are verbatim, "-" when missing.
    QString shutterText() const;
    QString apertureText() const;
    QString isoText() const;
    QString focalLengthText() const;
    QString exposureBiasText() const;
    QString capturedText() const;
    QString cameraText() const;
    QString lensText() const;
    QString filenameText() const;
    QString formatText() const;
    QString dimensionsText() const;
    QString fileSizeText() const;
    QString colorProfileText() const;
    QString pathText() const;

Q_SIGNALS:
    // Something shown changed.
    void changed();

private:
    void startMetadataRequest();
    void startHistogramRequest();

    PhotoMetadataRepository *m_metadata;
    PhotoHistogramRepository *m_histograms;
    DecodedImageSource m_decodedImage;
    std::optional<AnalysisPhoto> m_photo;
    bool m_histogramExpanded = true;
    PhotoInspectorLoadState m_loadState;
    PhotoHistogramLoadState m_histogramLoadState;
    // Each new request abandons the one before it: the read is withdrawn, so it
    // is dropped unless it has begun, and an answer that still comes is dropped.
    quint64 m_metadataRequest = 0;
    quint64 m_histogramRequest = 0;
    // The keys asked for and not answered yet.
    std::optional<PhotoAssetFingerprint> m_pendingMetadata;
    std::optional<PhotoAssetFingerprint> m_pendingHistogram;
};
