#include "helper/judgement/BurstComparison.h"

#include "helper/judgement/ExposureMeter.h"
#include "helper/judgement/PhotoFeatures.h"

#include <algorithm>
#include <cmath>

namespace {

// Exposure: stops from the burst's median tone that pass unremarked, and the
// cost of each stop beyond; clipping beyond the burst's least, per share of the
// frame (highlights lose detail for good, shadows hold some).
constexpr double allowedStops = 0.3, penaltyPerStop = 0.6;
constexpr double highlightPenalty = 8.0, shadowPenalty = 3.0;
// Noise: levels above the cleanest frame that pass, and the levels that cost a
// factor e.
constexpr double allowedNoise = 1.0, noiseScale = 2.0;
constexpr double sharpnessWeight = 0.6;
// The share of the sharpness comparison the halved scale makes: from the least in
// a clean burst to an equal share once the cleanest frame has this much noise.
constexpr double leastCoarseShare = 0.2, grainyNoise = 1.0;
// Eyes narrower than this share of the burst's most open eyes are closed, and
// cost this factor; below this ratio the most open eyes are not open at all.
constexpr double closedEyeShare = 0.65, closedEyeFactor = 0.5, openEyeAspectRatio = 0.17;
// A frame without the face that at least this many frames show (or one frame
// with an iris in it) costs this factor.
constexpr int facesForMissing = 2;
constexpr double missingFaceFactor = 0.6;
// Eyes within this share of their widest state pass; the factor beyond falls
// with this power of the share.
constexpr double narrowingAllowed = 0.9, narrowingPower = 3.0;
// The share of the iris seen narrows further than the lids' gap for one smile,
// so it costs less per step.
constexpr double irisNarrowingPower = 2.0;

// Tones are in stops from middle grey (ExposureMeter::stopsFromMiddleGrey), the
// exposure a photographer would read as normal. A tone this far under middle grey is under-exposed;
// frames this much darker than the agreed tone disagree with it; a frame this much brighter is
// another exposure, not a small drift.
constexpr double underExposedStops = 0.75, darkerStops = 0.5, brighterStops = 1.0;
// Highlights a brighter frame may clip beyond the burst's least, per share.
constexpr double allowedHighlightClip = 0.005;

double tonalRange(const PhotoFeatures &f)
{
    return double(f.brightLuma) - f.darkLuma;
}

// The tone the frames agree on: the median, or with an even count the middle
// frame nearer middle grey, so an even split is settled by exposure rather than
// by an average that no frame has.
double agreedStops(std::vector<double> stops)
{
    std::sort(stops.begin(), stops.end());
    const std::size_t half = stops.size() / 2;
    if (stops.size() % 2)
        return stops[half];
    return std::abs(stops[half - 1]) < std::abs(stops[half]) ? stops[half - 1] : stops[half];
}

// The tone the burst is judged against. Where the frames agree is normally the
// intent, even far from middle grey: a dark subject bracketed either side. But
// when the agreement is under-exposed and no frame lies below it, nothing says
// the darkness was meant, and a frame a stop or more brighter that keeps more of
// the tonal range without clipping highlights is the one exposed right: most of
// a burst shot too dark must not outvote it.
double referenceStops(const std::vector<const PhotoFeatures *> &frames,
                      const std::vector<double> &stops, double leastHighlight)
{
    const double agreed = agreedStops(stops);
    if (agreed > -underExposedStops ||
        *std::min_element(stops.begin(), stops.end()) < agreed - darkerStops)
        return agreed;
    std::vector<double> ranges;
    for (const PhotoFeatures *f : frames)
        ranges.push_back(tonalRange(*f));
    std::nth_element(ranges.begin(), ranges.begin() + ranges.size() / 2, ranges.end());
    const double agreedRange = ranges[ranges.size() / 2];
    double reference = agreed;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const PhotoFeatures &f = *frames[i];
        if (stops[i] > agreed + brighterStops &&
            f.highlightClip <= leastHighlight + allowedHighlightClip &&
            tonalRange(f) > agreedRange && std::abs(stops[i]) < std::abs(reference))
            reference = stops[i];
    }
    return reference;
}

} // namespace

std::vector<double> BurstComparison::scores(const std::vector<const PhotoFeatures *> &frames)
{
    std::vector<double> result(frames.size(), 0.0);
    if (frames.empty())
        return result;
    double sharpest = 0, coarsest = 0, cleanest = 1e9, leastHighlight = 1, leastShadow = 1,
           widestEyes = 0, darkestEyes = 0;
    std::vector<double> stops;
    int withFace = 0;
    for (const PhotoFeatures *f : frames) {
        withFace += f->faceCount > 0;
        sharpest = std::max(sharpest, double(f->sharpness));
        coarsest = std::max(coarsest, double(f->coarseSharpness));
        cleanest = std::min(cleanest, double(f->noise));
        leastHighlight = std::min(leastHighlight, double(f->highlightClip));
        leastShadow = std::min(leastShadow, double(f->shadowClip));
        widestEyes = std::max(widestEyes, double(f->eyeOpenness));
        darkestEyes = std::max(darkestEyes, double(f->eyeDarkHeight));
        stops.push_back(ExposureMeter::stopsFromMiddleGrey(f->medianLuma));
    }
    const double agreed = referenceStops(frames, stops, leastHighlight);
    // A floor keeps a frame the burst cannot judge for sharpness (all flat) from
    // losing everything on it.
    const auto relative = [](double value, double best) {
        return best > 0 ? std::max(0.02, value / best) : 1.0;
    };
    // The full scale sees a blur of a pixel in a clean frame; under heavy grain,
    // which it reads as detail, the halved one still tells a blur. The grainier
    // the burst, the more the halved one counts, alike for every frame.
    const double coarseShare =
        leastCoarseShare + (0.5 - leastCoarseShare) * std::min(1.0, cleanest / grainyNoise);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const PhotoFeatures &f = *frames[i];
        const double sharpness = std::pow(relative(f.sharpness, sharpest), 1 - coarseShare) *
                                 std::pow(relative(f.coarseSharpness, coarsest), coarseShare);
        double penalty = penaltyPerStop * std::max(0.0, std::abs(stops[i] - agreed) - allowedStops);
        penalty += highlightPenalty * (f.highlightClip - leastHighlight);
        penalty += shadowPenalty * (f.shadowClip - leastShadow);
        penalty += std::max(0.0, f.noise - cleanest - allowedNoise) / noiseScale;
        double score = std::pow(sharpness, sharpnessWeight) * std::exp(-penalty);
        // Eyes narrower than the same face's widest in the burst cost more the
        // narrower they are: a smile a little, a blink the most. Where the burst
        // shows an iris, how much of it each frame shows says so; the landmarks
        // often read a shut lid as barely narrowed, and an open eye in a sharp
        // frame as narrower than in a blurred one. Otherwise (eyes in shadow, too
        // small) the landmarks' aspect ratio is all there is.
        if (f.eyeOpenness > 0) {
            const bool irisSeen = darkestEyes >= openEyeDarkHeight;
            const double share = irisSeen                           ? f.eyeDarkHeight / darkestEyes
                                 : widestEyes >= openEyeAspectRatio ? f.eyeOpenness / widestEyes
                                                                    : 1.0;
            score *= share < (irisSeen ? closedEyeDarkShare : closedEyeShare)
                         ? closedEyeFactor
                         : std::pow(std::min(1.0, share / narrowingAllowed),
                                    irisSeen ? irisNarrowingPower : narrowingPower);
        }
        // Other frames show a face and this one does not: it turned away, was
        // covered or shut its eyes so far the detector lost it. Not the portrait
        // to keep. One detection alone counts only with an iris in it, so that a
        // stray one in a pattern does not.
        if (f.eyesTested && f.faceCount == 0 &&
            (withFace >= facesForMissing || (withFace > 0 && darkestEyes >= openEyeDarkHeight)))
            score *= missingFaceFactor;
        result[i] = score;
    }
    return result;
}

int BurstComparison::best(const std::vector<const PhotoFeatures *> &frames)
{
    const std::vector<double> all = scores(frames);
    int best = -1;
    for (std::size_t i = 0; i < all.size(); ++i)
        if (best < 0 || all[i] > all[best])
            best = int(i);
    return best;
}
