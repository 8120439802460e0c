#pragma once

#include "analysis/AnalysisHelperInventoryBatch.h"

#include <QByteArray>
#include <QList>
#include <QString>

// Synthetic "analysis.json" documents shaped like the helper's: groups of
// similar shots, ungrouped photos, qualities, some decisions, a few RAW files
// and scan diagnostics. Deterministic for a given seed.
struct AnalysisFixtureOptions
{
    int photoCount = 1000;
    int groupCount = -1;         // -1: one group per eight photos
    double ungroupedShare = 0.1; // photos that belong to no group
    double decidedShare = 0.3;   // photos that carry a decision
    double rawShare = 0.1;       // photos with a camera RAW extension
    QString sourceRoot = QStringLiteral("/home/photographer/Pictures/2026-06-14 Wedding Alder");
    quint32 seed = 1;
};

namespace AnalysisFixtureGenerator {

QByteArray analysisJson(const AnalysisFixtureOptions &options = {});

// Writes <folder>/analysis.json and returns its path; empty on failure.
QString writeAnalysis(const QString &folder, const AnalysisFixtureOptions &options = {});

// Writes the analysis where a run kept in the photo folder leaves it,
// <sourceRoot>/.tessaro/analysis.json, beside the review-state file the
// document names; returns its path, empty on failure.
QString writeKeptAnalysis(const AnalysisFixtureOptions &options);

// The path the document gives photo number index (0-based).
QString photoPath(const AnalysisFixtureOptions &options, int index);

// The helper's inventory batches while it lists photos number `first` to
// `first + count - 1` of options.sourceRoot, `photosPerBatch` photos a batch,
// each photo a bare record (path, name, size); the announced total is
// options.photoCount.
QList<AnalysisHelperInventoryBatch> inventoryBatches(const AnalysisFixtureOptions &options,
                                                     int first, int count,
                                                     int photosPerBatch = 100);

} // namespace AnalysisFixtureGenerator
