#pragma once

#include "analysis/AnalysisModels.h"

#include <QList>
#include <QString>

// The photos the helper has found so far, sent while it still scans, so the
// window can show and rate them before the analysis ends. A plain value (the
// lists are shared, not copied, when the batch is handed across threads).
struct AnalysisHelperInventoryBatch
{
    // The photo folder, as the helper names it.
    QString sourceRoot;
    // The review-state file that belongs to the folder (a path).
    QString stateURL;
    QList<AnalysisPhoto> photos;
    // Camera RAW files that can only be shown as a preview.
    QList<SkippedImageSample> rawPreviewSamples;
    qint64 current = 0;
    qint64 total = 0;
    bool isComplete = false;

    bool operator==(const AnalysisHelperInventoryBatch &) const = default;
};
