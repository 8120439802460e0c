#pragma once

#include "analysis/AnalysisModels.h"
#include "workspace/ReviewCollectionGroups.h"

#include <QList>

// An opened analysis with what the window shows of it first: the review's photos in order, the
// Picked and Rated collections and the summary with the review's counts. Each of them walks
// every photo, so they are worked out where the file is decoded, off the main thread, and a
// workspace only takes them over when it shows the analysis. They are what a workspace given
// just these lists builds itself (no helper run listing photos, no photo leaving a collection).
struct PreparedAnalysis
{
    // Any thread.
    static PreparedAnalysis of(AnalysisDocument document);

    AnalysisDocument document;
    // The document's summary with the picked and rated photos counted.
    WorkspaceSummary summary;
    // The groups' photos, then the ungrouped ones.
    QList<AnalysisPhoto> reviewPhotos;
    ReviewCollectionGroups collections;
};
