#include "helper/judgement/PhotoJudge.h"

#include "helper/judgement/ExposureMeter.h"
#include "helper/judgement/LuminancePlane.h"
#include "helper/judgement/PhotoDescriptorExtractor.h"
#include "helper/judgement/QualityScorer.h"
#include "helper/judgement/SharpnessMeter.h"

#include <algorithm>

PhotoJudge::PhotoJudge(FaceEyeOptions faces) : faces(std::move(faces)) {}

PhotoFeatures PhotoJudge::measure(const QImage &analysisImage) const
{
    PhotoFeatures features;
    const LuminancePlane luma = LuminancePlane::fromImage(analysisImage, workingLongEdge);
    PhotoDescriptorExtractor::extract(analysisImage, luma, features);
    features.sharpness = SharpnessMeter::measure(luma);
    ExposureMeter::measure(luma, features);
    const FaceFindings found = faces.assess(analysisImage, luma);
    features.eyesTested = found.eyesTested;
    features.faceCount = quint8(std::min(found.faces, 255));
    features.closedEyeFaces = quint8(std::min(found.closedEyeFaces, 255));
    return features;
}

Judgement PhotoJudge::judge(const std::vector<JudgedPhoto> &photos,
                            std::chrono::milliseconds maxTimeGap) const
{
    Judgement judgement;
    std::vector<GroupingPhoto> grouping;
    grouping.reserve(photos.size());
    for (const JudgedPhoto &photo : photos) {
        grouping.push_back(
            {photo.captureMsecs, photo.filename, photo.features ? &*photo.features : nullptr});
        judgement.qualities.push_back(
            photo.features ? std::optional(QualityScorer::score(*photo.features)) : std::nullopt);
    }
    PhotoGroupingOptions options;
    options.maxTimeGap = maxTimeGap;
    for (PhotoGroup &group : PhotoGrouper(options).group(grouping)) {
        JudgedGroup judged{std::move(group.photos), group.confidence, -1};
        double best = -1;
        for (int photo : judged.photos) {
            const double score =
                judgement.qualities[photo] ? judgement.qualities[photo]->score : -1;
            if (score > best || judged.representative < 0) {
                best = score;
                judged.representative = photo;
            }
        }
        judgement.groups.push_back(std::move(judged));
    }
    return judgement;
}
