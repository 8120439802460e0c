#pragma once

#include "analysis/AnalysisModels.h"
#include "helper/judgement/FaceEyeAssessor.h"
#include "helper/judgement/PhotoFeatures.h"
#include "helper/judgement/PhotoGrouper.h"

#include <QImage>

#include <optional>
#include <vector>

// One photo as the judgement sees it once measured.
struct JudgedPhoto
{
    qint64 captureMsecs = 0;
    QString filename;
    std::optional<PhotoFeatures> features; // none: the photo could not be decoded
};

struct JudgedGroup
{
    std::vector<int> photos; // indexes into the input, in capture order
    double confidence = 1;
    // The best frame when the group's frames are compared (BurstComparison), the
    // earlier on a tie.
    int representative = -1;
};

struct Judgement
{
    std::vector<JudgedGroup> groups; // in capture order; a group of one is an ungrouped photo
    // Per input photo; a grouped photo's score is its share of the recommended
    // frame's (BurstComparison::publishedShares), as the helper publishes it.
    std::vector<std::optional<PhotoQuality>> qualities;
};

// The helper's judgement in two steps: measure() each photo (in parallel, from the
// analysis-size image; the result is what the cache keeps), then judge() the
// whole folder at once.
class PhotoJudge
{
public:
    // Long edge of the luminance the measures work on.
    static constexpr int workingLongEdge = 512;

    explicit PhotoJudge(FaceEyeOptions faces = {});

    // Loads the face detector; returns whether the eye test is available.
    bool prepare() const { return faces.prepare(); }
    // The same on a thread of its own, to be called when a run starts.
    void startLoading() const { faces.startLoading(); }
    // Whether the landmark model's file is there (without loading anything).
    bool eyeTestInstalled() const { return faces.modelInstalled(); }
    // fullScaleBand: PhotoReading::fullScaleBand, where a JPEG's blocks show;
    // saveQuality: PhotoReading::saveQuality, 0 when unknown.
    PhotoFeatures measure(const QImage &analysisImage, const QImage &fullScaleBand = {},
                          int saveQuality = 0) const;
    Judgement judge(const std::vector<JudgedPhoto> &photos,
                    std::chrono::milliseconds maxTimeGap) const;

private:
    FaceEyeAssessor faces;
};
