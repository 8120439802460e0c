#pragma once

#include <QByteArray>
#include <QImage>

// The `embed` stage: what the grouping compares photos by. It sees each photo
// once, as its analysis-size image (upright, about 512 pixels on the longer
// side, decoded at a reduced scale) and for a JPEG a band of it at full scale
// (PhotoReading::fullScaleBand, null otherwise) with the quality of the save that
// wrote it (PhotoReading::saveQuality, 0 when unknown), and returns an opaque record that the
// cache keeps and the clusterer receives back; nothing else reads it.
class PhotoEmbedder
{
public:
    virtual ~PhotoEmbedder() = default;
    // Changes whenever the records it makes change meaning: cached records
    // made under another version are made again.
    virtual QByteArray version() const = 0;
    // Thread-safe: called on every worker thread at once.
    virtual QByteArray describe(const QImage &analysisImage, const QImage &fullScaleBand,
                                int saveQuality) const = 0;
};
