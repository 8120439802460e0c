#pragma once

#include "analysis/AnalysisModels.h"

#include <QHash>
#include <QString>

// Decides, from the helper's render manifest, which file the views draw for
// the photos of an analysis: a raster derivative the helper made (a conversion
// or preview), a numbered thumbnail, or nothing. Photos the manifest does not
// name keep the render source that decoding gave them.
//
// The manifest is "manifest.json" in the "thumbnails" folder of the folder that
// holds the analysis file, where the helper writes it: an array of entries, or
// an object of entries keyed by their number. Each entry names the photo
// ("path", matched by exact text), the file the helper analysed for it
// ("analysis_path", relative to the output folder) and optionally its number
// ("id"), which names "thumbnails/%06d.jpg". The session may have come from
// someone else, so every file drawn is one of the session's own: a plain name
// in its "derivatives" or "thumbnails" folder, a regular file reached without
// following a link. Every thumbnail found is also told to HelperThumbnails, for
// the views to draw first.
class AnalysisRenderSourceResolver
{
public:
    // Never fails: a missing, unreadable or undecodable manifest gives an
    // empty map, a missing derivative or thumbnail the fallbacks.
    QHash<QString, PhotoRenderSource> renderSources(const QString &analysisFilePath) const;

    // The largest manifest read: the helper's own limit for it. The helper
    // writes about 125 bytes a photo with paths of 85 characters, 12.5 MB for
    // 100,000 photos.
    static constexpr qint64 maximumManifestSize = qint64(256) << 20;
};
