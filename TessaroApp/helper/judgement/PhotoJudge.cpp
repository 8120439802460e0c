/*
 * Builds the cached measures of one photo and then judges a whole folder from them. measure()
 * reduces the analysis image to one luminance plane, and every meter reads that plane: noise is
 * estimated first because the sharpness, coarse sharpness and face sharpness measures subtract it.
 * judge() scores each photo on its own, groups the photos by capture time and looks, and inside
 * each group of several frames replaces the scores with the burst comparison's shares and picks
 * the representative.
 */
#include "helper/judgement/PhotoJudge.h"

#include "helper/judgement/BurstComparison.h"
#include "helper/judgement/CompressionMeter.h"
#include "helper/judgement/ExposureMeter.h"
#include "helper/judgement/LuminancePlane.h"
#include "helper/judgement/PhotoDescriptorExtractor.h"
#include "helper/judgement/QualityScorer.h"
#include "helper/judgement/SceneBand.h"
#include "helper/judgement/SharpnessMeter.h"

#include <algorithm>
#include <cmath>

PhotoJudge::PhotoJudge(FaceEyeOptions faces) : faces(std::move(faces)) {}

PhotoFeatures PhotoJudge::measure(const QImage &analysisImage, const QImage &fullScaleBand,
                                  int saveQuality) const
{
    PhotoFeatures features;
    const LuminancePlane luma = LuminancePlane::fromImage(analysisImage, workingLongEdge);
    PhotoDescriptorExtractor::extract(analysisImage, luma, features);
    // Must come before the sharpness calls, which take features.noise as their noise floor.
    features.noise = SharpnessMeter::noise(luma);
    features.sharpness =
        SharpnessMeter::measure(luma, features.noise, &features.detail, nullptr,
                                &features.sharpnessWithNoise, &features.detailNoise);
    features.blockiness = CompressionMeter::blockiness(luma);
    const CompressionMeter::FullScaleBlocks blocks =
        CompressionMeter::fullScaleBlocks(fullScaleBand);
    features.fullScaleBlocks = blocks.strength;
    features.fullScaleBlockStep = blocks.step;
    // Out-of-range qualities are pinned to 0..100 so they fit the byte field.
    features.saveQuality = quint8(std::clamp(saveQuality, 0, 100));
    SceneBand::measure(luma, features);
    features.coarseSharpness = SharpnessMeter::coarseMeasure(luma, &features.directionalSharpness);
    ExposureMeter::measure(luma, features);
    ExposureMeter::measureChannels(analysisImage, features);
    const FaceFindings found = faces.assess(analysisImage, luma);
    features.eyesTested = found.eyesTested;
    // Capped at 255 so the quint8 cast cannot wrap, e.g. 300 faces are stored as 255.
    features.faceCount = quint8(std::min(found.faces, 255));
    features.closedEyeFaces = quint8(std::min(found.closedEyeFaces, 255));
    features.eyeOpenness = float(found.eyeOpenness);
    features.eyeDarkHeight = float(found.eyeDarkHeight);
    features.eyeAcrossEdges = float(found.eyeAcrossEdges);
    std::vector<FaceEyes> measured = found.measured;
    // Largest box first, so the limited face records keep the biggest faces; equal areas keep the
    // detector's order.
    std::stable_sort(measured.begin(), measured.end(), [](const FaceEyes &a, const FaceEyes &b) {
        return a.box.width() * a.box.height() > b.box.width() * b.box.height();
    });
    // Maps a value onto 0..255 as its share of `whole`, e.g. a face centre at x 100 (+0.5 for the
    // pixel's middle) on a 512-wide plane gives 255 × 100.5 / 512 ≈ 50; max(1, whole) avoids
    // dividing by zero on an empty plane.
    const auto share = [](double value, int whole) {
        return quint8(std::clamp(std::lround(255 * value / std::max(1, whole)), 0L, 255L));
    };
    for (const FaceEyes &face : measured) {
        // Faces beyond maxFaceRecords are dropped, and these are the smallest because of the sort.
        if (features.faceRecords >= PhotoFeatures::maxFaceRecords)
            break;
        features.faces[features.faceRecords++] = {share(face.box.center().x() + 0.5, luma.width),
                                                  share(face.box.center().y() + 0.5, luma.height),
                                                  share(face.box.width(), luma.width),
                                                  float(face.openness),
                                                  float(face.darkHeight),
                                                  float(face.acrossEdges),
                                                  float(face.relativeDarkHeight),
                                                  float(face.irisDepth)};
    }
    // The eye box is passed as the excluded region, so the face's sharpness leaves the eyes out.
    features.faceSharpness = SharpnessMeter::regionMeasure(luma, found.largestFace,
                                                           found.largestFaceEyes, features.noise);
    return features;
}

Judgement PhotoJudge::judge(const std::vector<JudgedPhoto> &photos,
                            std::chrono::milliseconds maxTimeGap) const
{
    Judgement judgement;
    // Holds pointers into `photos`' features, valid only for this call.
    std::vector<GroupingPhoto> grouping;
    grouping.reserve(photos.size());
    for (const JudgedPhoto &photo : photos) {
        grouping.push_back(
            {photo.captureMsecs, photo.filename, photo.features ? &*photo.features : nullptr});
        // qualities stays index-aligned with `photos`; an undecoded photo gets no quality.
        judgement.qualities.push_back(
            photo.features ? std::optional(QualityScorer::score(*photo.features)) : std::nullopt);
    }
    PhotoGroupingOptions options;
    options.maxTimeGap = maxTimeGap;
    for (PhotoGroup &group : PhotoGrouper(options).group(grouping)) {
        JudgedGroup judged{std::move(group.photos), group.confidence, -1};
        // Parallel lists: measured[k] belongs to input photo measuredPhotos[k], undecoded photos
        // left out.
        std::vector<const PhotoFeatures *> measured;
        std::vector<int> measuredPhotos;
        for (int photo : judged.photos) {
            if (photos[photo].features) {
                measured.push_back(&*photos[photo].features);
                measuredPhotos.push_back(photo);
            }
        }
        // As the helper publishes them: each grouped photo's score is its share
        // of the recommended frame's.
        const std::vector<double> published = BurstComparison::publishedShares(measured);
        // A group of one keeps its own score; measured photos always have a quality, so the
        // dereference is filled.
        if (judged.photos.size() > 1)
            for (std::size_t k = 0; k < published.size(); ++k)
                judgement.qualities[std::size_t(measuredPhotos[k])]->score = published[k];
        const int best = BurstComparison::best(published);
        // With no best index (for instance every frame undecoded), the group's first photo in
        // capture order stands in.
        judged.representative = best >= 0 ? measuredPhotos[best] : judged.photos.front();
        judgement.groups.push_back(std::move(judged));
    }
    return judgement;
}
