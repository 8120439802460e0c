#include "helper/judgement/BurstComparison.h"

#include "helper/judgement/ExposureMeter.h"
#include "helper/judgement/PhotoFeatures.h"
#include "helper/judgement/SceneBand.h"
#include "helper/judgement/SharpnessMeter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

namespace {

// Exposure: stops from the burst's median tone that pass unremarked, and the
// cost of each stop beyond; clipping beyond the least that a frame sharp enough
// to keep shows (for shadows, one exposed brighter), per share of the frame
// (highlights lose detail for good, shadows hold some).
constexpr double allowedStops = 0.3, penaltyPerStop = 0.6;
constexpr double highlightPenalty = 8.0, shadowPenalty = 3.0;
// Noise: levels above the cleanest frame as sharp that pass, and the levels that
// cost a factor e. A frame grainier than that is also no sharper than that frame:
// grain adds to what the sharpness measures read, at either scale.
constexpr double allowedNoise = 0.8, noiseScale = 2.0;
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
// A pupil lies at least this share of the skin's level below the eye's typical
// column (FaceEyeAssessor::irisDepth); an eye reaching under this share of the
// deepest that the same face shows in the burst is shut. A narrowed or blurred
// open eye keeps well over half of it; a lid's lashes, an even line, barely any.
constexpr double pupilDepth = 0.15, shutPupilShare = 0.6;

// Clipping is weighed against the least that a frame sharp enough to keep shows
// (a blur spreads a blown window's edge into grey), beyond this share of it. That
// least is read near white, not at white: a pale surface at the white level that a
// colour cast or a recompression moved a few levels down is the same surface, no
// better kept, and must not make its siblings look clipped.
constexpr double sharpEnoughToKeep = 0.75, clipShareAllowed = 0.25;
// A frame whose noise exceeds a frame as sharp as itself (at the halved scale,
// where grain weighs little) pays for it; a blurred sibling's lower "noise" is
// fine texture the blur took away.
constexpr double asSharpForNoise = 0.85;
// Heavy grain lifts even the halved scale's and the region's detail: per level of
// noise beyond the first above the other frame, a frame is taken as sharp as a
// grainier one with this much less.
constexpr double grainFree = 1.0, grainInflation = 0.1;
// The region where the frames differ: cells whose detail differs across the burst
// by more than this factor, weighted by how much more. It counts for this share of
// the sharpness comparison.
// When more than this share of the cells differ, the frames differ as a whole
// (a blur of the whole frame, grain) and the whole frame is compared.
constexpr double cellSpreadAllowed = 1.25, regionShare = 0.5, localRegionShare = 0.5;
// The share of the sharpness comparison that a face's own sharpness makes.
constexpr double faceShare = 0.5;
// A motion blur takes detail away along its own direction and leaves what runs
// with it: a streak along a scene's lines (rails, a horizon, planks) keeps most
// of the frame's detail, and grain or a light smeared into a long crisp-sided
// trail can make it read sharper than the frame that held still. A focus blur,
// grain or an exposure step move every direction alike. So a frame's sharpness
// is also held down by how much more it lost in one direction than across it
// (directionalLoss), with this power.
constexpr double directionalPower = 0.4;
// Colour balance (natural log of the channel ratios) that passes unremarked away
// from the burst's agreed balance, and the cost per unit beyond.
constexpr double allowedCast = 0.04, castPenalty = 4.0;
// Block structure up to this factor over the least that a frame as sharp shows
// passes (a blur smooths away a scene's own repeating detail with its edges); the
// cost per unit of the logarithm beyond. Recompression at quality 16-25 shows
// four to eight times a camera's own.
constexpr double allowedBlockFactor = 2.0, blockPenalty = 1.5, leastBlocks = 0.02;
// Where every frame has its blocks measured at full scale, the least that counts:
// a camera's own JPEG of a sharp scene shows about 0.1-0.3 there (grain hides its
// blocks, so a grainy frame shows less, and it is no cleaner for that).
constexpr double leastFullScaleBlocks = 0.25;
// Recompression at quality 16-25 shows four to eight times a camera's own blocks.
constexpr double heavySaveBlocks = 4.0;
// Block edges read as detail: a frame recompressed reads up to about this many
// times as sharp at full scale as a frame without its blocks. A frame sharper
// than that over one with fewer blocks is sharper in its scene, whose own fine,
// regular detail shows at full scale as steps that a blur smoothed away in the
// other.
constexpr double blockEdgeDetail = 1.4;
// The energy grain puts in a cell varies from cell to cell around what the
// frame's noise estimate says, and the estimate reads noise that scaling and
// compression correlated at less than it is: twice a frame's excess is taken
// out of each cell, so that no cell of a grainier frame holds grain alone.
constexpr double noiseTakenOut = 2.0;

// Noise falls alike on a flat cell and on a detailed one; a sharper focus or a
// steadier hand adds energy in proportion to the detail already there. So a
// frame's surplus over a sibling is noise when, the surplus of its flattest
// cells taken out, its detailed cells hold no more than the sibling's (within
// this share). On a texture even all over (grass, gravel), flat and detailed
// cells differ too little for the two to be told apart.
constexpr double noiseHoldsNoDetail = 0.15, tellableEvenness = 0.5;
// At the halved scale, where four pixels averaged leave noise a quarter of its
// energy, a frame only noisier than its sibling reads as sharp as that one,
// where a blur still shows: the sibling must read at least this share of it.
constexpr double asSharpHalved = 0.95;
// A subject sharper in one frame than in the other lifts a few cells far above
// the sibling's: beyond this share of the sibling's energy and twice the
// noise's in the twentieth of the detailed half lifted most, the surplus is
// detail, not noise.
constexpr double noiseSpread = 1.5;
// What noise adds to the square of the halved scale's detail, as a share of
// what it adds to the square of the frame's noise: white noise barely any,
// grain of 2 px the most (up to about 0.7 over the tuning photographs' noise
// of 1.5 to 10 levels).
constexpr double grainReachHalved = 0.7;
// A frame noisier than a sibling whose detail it only adds noise to pays at
// least this much, so that the published scores (three decimals) tell them.
constexpr double leastGrainPenalty = 0.005;
// Scores within this share of each other publish alike (three decimals).
constexpr double publishedStep = 0.001;
// The noise measure reads a scene's fine texture too: of a frame and its copy
// with a little grain added, the copy reads up to half a per cent less noise on
// a textured scene. Twice that is read as no difference.
constexpr double noiseReadAlike = 0.01;

// What frame `noisier` holds over frame `cleaner` cell by cell of the detail
// grid, in energy (the square of a cell's detail).
struct Surplus
{
    double flat = 0;        // the surplus the flatter half of the cells holds nearly all over
    double detailed = 1;    // the most detailed quarter's energy, `flat` taken out, over cleaner's
    double spread = 1;      // the same share (over cleaner's and twice `flat`) in the detailed
                            // half's cells lifted most
    double evenness = 1;    // cleaner's flattest quarter's energy over its most detailed quarter's
    double flatTypical = 0; // the surplus of the flatter half's median cell
};

Surplus surplusOver(const PhotoFeatures &noisier, const PhotoFeatures &cleaner)
{
    const std::size_t cells = noisier.detail.size();
    struct Cell
    {
        double noisier, cleaner;
    };
    std::vector<Cell> energies;
    energies.reserve(cells);
    for (std::size_t c = 0; c < cells; ++c) {
        const double a = SharpnessMeter::decodeDetail(noisier.detail[c]);
        const double b = SharpnessMeter::decodeDetail(cleaner.detail[c]);
        energies.push_back({a * a, b * b});
    }
    // Ranked by the cleaner frame's own detail: its flattest and its most
    // detailed quarters.
    std::sort(energies.begin(), energies.end(),
              [](const Cell &x, const Cell &y) { return x.cleaner < y.cleaner; });
    const std::size_t quarter = std::max<std::size_t>(1, cells / 4);
    const auto median = [](std::vector<double> values) {
        if (values.empty())
            return 0.0;
        const std::size_t at = values.size() / 2;
        std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(at), values.end());
        return values[at];
    };
    std::vector<double> flatSurplus, flatEnergy, detailedShare, detailedEnergy;
    for (std::size_t k = 0; k < cells / 2; ++k) {
        flatSurplus.push_back(energies[k].noisier - energies[k].cleaner);
        if (k < quarter)
            flatEnergy.push_back(energies[k].cleaner);
    }
    // Noise falls on every cell: a surplus that a quarter of the flatter half
    // lacks is something else (a subject that moved into them, a reframing).
    Surplus result;
    std::sort(flatSurplus.begin(), flatSurplus.end());
    result.flat = flatSurplus.empty() ? 0.0 : std::max(0.0, flatSurplus[flatSurplus.size() / 4]);
    result.flatTypical = flatSurplus.empty() ? 0.0 : flatSurplus[flatSurplus.size() / 2];
    for (std::size_t k = cells - quarter; k < cells; ++k) {
        const Cell &cell = energies[k];
        detailedEnergy.push_back(cell.cleaner);
        if (cell.cleaner > 0)
            detailedShare.push_back((cell.noisier - result.flat) / cell.cleaner);
    }
    result.detailed = detailedShare.empty() ? 1.0 : median(detailedShare);
    // Every cell of the detailed half: a subject sharper in one frame holds
    // its surplus in a few cells of the frame, where noise holds it in none.
    // Against the cell's own energy and twice the noise's, so that a cell
    // nearly as flat as the noise is not read as a subject: the noise's own
    // spread from cell to cell is a share of its energy.
    std::vector<double> shares;
    for (std::size_t k = cells / 2; k < cells; ++k)
        if (energies[k].cleaner + result.flat > 0)
            shares.push_back((energies[k].noisier - result.flat) /
                             (energies[k].cleaner + 2 * result.flat));
    std::sort(shares.begin(), shares.end());
    result.spread = shares.empty() ? 1.0 : shares[shares.size() * 19 / 20];
    const double detailed = median(detailedEnergy);
    result.evenness = detailed > 0 ? median(flatEnergy) / detailed : 1.0;
    return result;
}

bool surplusIsNoise(const Surplus &s)
{
    return s.flat > 0 && s.detailed <= 1 + noiseHoldsNoDetail && s.spread <= noiseSpread &&
           s.evenness <= tellableEvenness;
}

// The blocks a frame is compared by: at full scale when every frame of the burst
// was measured there, else on the analysis image.
struct BlockScale
{
    bool fullScale = false;
    double of(const PhotoFeatures &f) const
    {
        return fullScale ? std::max(double(f.fullScaleBlocks), leastFullScaleBlocks)
                         : std::max(double(f.blockiness), leastBlocks);
    }
};

// Grain hides a save's blocks only where it is stronger than their edges' step:
// its random steps then outweigh theirs, and a frame that differs from
// `blocky` by that grain alone reads few blocks at full scale however many
// `blocky` shows. A smooth scene saved once at a high quality steps well under a
// level at its block edges, and grain of a level or two hides that; a save at
// quality 16-25 steps several levels there, which no grain a sibling shows
// hides, so that sibling's few blocks still witness the save.
bool grainHidesBlocks(const PhotoFeatures &grainier, const PhotoFeatures &blocky)
{
    return blocky.fullScaleBlocks > 0 && grainier.noise - blocky.noise > blocky.fullScaleBlockStep;
}

// Whether `sibling` shows a recompression beside `frame`: heavySaveBlocks times
// its blocks at full scale, where both were measured there.
bool recompressedBeside(const PhotoFeatures &frame, const PhotoFeatures &sibling)
{
    const BlockScale fullScale{true};
    return frame.fullScaleBlocks > 0 && sibling.fullScaleBlocks > 0 &&
           fullScale.of(sibling) > heavySaveBlocks * fullScale.of(frame);
}

// Whether frame `noisier` reads clearly more noise than `cleaner`, both saved
// alike: another save smooths a frame's noise a little without making it a
// better picture, and two saves at 80 or more are not told apart.
bool noisierSavedAlike(const PhotoFeatures &noisier, const PhotoFeatures &cleaner)
{
    return noisier.saveQuality == cleaner.saveQuality &&
           noisier.noise > (1 + noiseReadAlike) * cleaner.noise;
}

// Whether frame `noisier`'s lead over `cleaner` is its grain alone, told by how
// the lead changes with the scale where the cells alone cannot tell it (a lead
// too small for their spread, or a scene without flat parts): noise lifts the
// flatter cells as much as the detailed ones, and its energy falls fourfold or
// more from the full scale to the halved one, where a sharper focus or a
// steadier hand keeps much of its lead (`coarseNoisier`, `coarseCleaner`: each
// frame's halved-scale detail, streaks told). A recompression rounds grain away
// with the detail: a frame whose blocks show heavySaveBlocks times as many at
// full scale, with edges stronger than the grain, is no cleaner for its lower
// noise.
bool grainOnly(const PhotoFeatures &noisier, const PhotoFeatures &cleaner, double coarseNoisier,
               double coarseCleaner, const Surplus &s)
{
    if (s.flatTypical <= 0 || s.spread > noiseSpread)
        return false;
    if (recompressedBeside(noisier, cleaner) && !grainHidesBlocks(noisier, cleaner))
        return false;
    const double noiseRise =
        double(noisier.noise) * noisier.noise - double(cleaner.noise) * cleaner.noise;
    return coarseNoisier * coarseNoisier - coarseCleaner * coarseCleaner <=
           grainReachHalved * noiseRise;
}

// The sharpness measure with the noise left in exceeds the one with it taken
// out by the noise's share, and taking an estimated noise out leaves an error
// of that order: a frame reading clearly more noise than a sibling that leads
// it by no more than its extra noise's share may owe all of its lead to noise
// (between saves alike). A recompression rounds grain away with the detail: a
// sibling that shows one is no cleaner for its lower noise.
bool leadWithinNoiseShare(const PhotoFeatures &noisier, const PhotoFeatures &cleaner)
{
    if (!noisierSavedAlike(noisier, cleaner) || recompressedBeside(noisier, cleaner))
        return false;
    const double lead = double(noisier.sharpness) - cleaner.sharpness;
    const double extraShare = (double(noisier.sharpnessWithNoise) - noisier.sharpness) -
                              (double(cleaner.sharpnessWithNoise) - cleaner.sharpness);
    return lead > 0 && lead <= extraShare;
}

// A JPEG save quantises each frequency by a step that its quality sets (in
// libjpeg's scale, the standard table times 5000 / quality under 50 and
// 2 - quality / 50 from there): the coarser the step, the more of the picture
// the save rounds away. Up to quality 80's steps a save loses less than a
// camera's own noise and two such saves are not told apart; beyond, a frame
// pays per unit of the logarithm of its step over the finest of the group
// (each held at quality 80's at least), and is no sharper than that frame: the
// blocks of a coarse save read as detail.
constexpr double finestToldSave = 80, savePenalty = 1.5;

double quantisationStep(const PhotoFeatures &f)
{
    const double quality = std::min(double(f.saveQuality), finestToldSave);
    return quality < 50 ? 5000 / quality : 200 - 2 * quality;
}

// Tones are in stops from middle grey (ExposureMeter::stopsFromMiddleGrey), the
// exposure a photographer would read as normal. Frames this much darker or
// brighter than the agreed tone are another exposure, not a small drift.
constexpr double darkerStops = 0.5;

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

// Where a scene's darkest tones lie this high, all of it is bright: its median
// sits on the shoulder of the tone curve, which an exposure step hardly moves.
constexpr float brightShadows = 0.3f;

// At least this many middle tones off black and white in both frames tell the
// step.
constexpr std::size_t tonesToTell = 3;

// How many stops brighter frame a is exposed than frame b: the median of the
// steps of their middle tones (PhotoFeatures::middleTones) that lie off black
// and white in both, or the step of the median tone without enough of those.
// An exposure moves the middle tones alike, where the median tone of a scene
// split between a dark mass and a lit background sits in the gap between the
// two, so that a small reframing moves it more than a stop's step does. In a
// bright scene, the step its darkest tones show where that is larger: a step of
// 0.6 moves a near-white median by 0.15.
double toneStep(const PhotoFeatures &a, const PhotoFeatures &b)
{
    std::array<double, PhotoFeatures::middleToneCount> steps{};
    std::size_t count = 0;
    for (std::size_t q = 0; q < steps.size(); ++q) {
        const int ta = a.middleTones[q], tb = b.middleTones[q];
        // A tone clipped at either end moves no further with the exposure.
        if (std::min(ta, tb) > ExposureMeter::blackLevel &&
            std::max(ta, tb) < ExposureMeter::whiteLevel)
            steps[count++] = ExposureMeter::stopsFromMiddleGrey(float(ta / 255.0)) -
                             ExposureMeter::stopsFromMiddleGrey(float(tb / 255.0));
    }
    double step = ExposureMeter::stopsFromMiddleGrey(a.medianLuma) -
                  ExposureMeter::stopsFromMiddleGrey(b.medianLuma);
    if (count >= tonesToTell) {
        // Sorted in place: a handful of values.
        for (std::size_t i = 1; i < count; ++i)
            for (std::size_t j = i; j > 0 && steps[j - 1] > steps[j]; --j)
                std::swap(steps[j - 1], steps[j]);
        step = count % 2 ? steps[count / 2] : (steps[count / 2 - 1] + steps[count / 2]) / 2;
    }
    if (std::min(a.darkLuma, b.darkLuma) < brightShadows)
        return step;
    const double shadowStep = ExposureMeter::stopsFromMiddleGrey(a.darkLuma) -
                              ExposureMeter::stopsFromMiddleGrey(b.darkLuma);
    return std::abs(shadowStep) > std::abs(step) && shadowStep * step >= 0 ? shadowStep : step;
}

// Highlights a frame lost: the share of it white in any channel, so that a
// saturated subject blown in its strongest channel counts although its
// luminance stays far from white.
double highlightsLost(const PhotoFeatures &f)
{
    return std::max(f.highlightClip, f.channelClip);
}

// A scene has a key of its own (fog is pale, a night is dark), so where all
// frames but one agree on the exposure the agreement is the photographer's
// intent, not a fault that middle grey would show. Against a brighter odd frame
// only with at least this many frames agreeing: two frames darkened alike beside
// the one exposed right are as common as two exposed right beside one
// brightened. Against a darker odd frame two suffice (a burst of three, the
// darker frame nearer grey in a pale scene), as the agreement must then blow
// nothing that the darker frame keeps.
constexpr std::size_t framesAgreeingOnDarker = 2, framesAgreeingOnBrighter = 3;
// The single brighter frame is the faulty one when it blows this share of the
// frame more than the agreeing frames (and they crush no shadows it holds
// beyond the allowance and this share); the single darker one when the agreeing
// frames blow no more than this share more than it: brightening a scene exposed
// right blows at least a few of its lights in some channel, a scene pale of
// its own does not.
constexpr double brighterFrameLoses = 0.02, agreedShadowsKept = 0.01, agreementLosesNothing = 0.005;

// The agreed frame when all frames but one agree on the exposure and what the
// odd frame or the agreement loses says the odd one is at fault; none otherwise.
// An agreement of frames all clearly blurrier than the odd one says nothing of
// the intent (they may share one fault, a shot repeated with the focus lost),
// and exposure never buys back a clearly blurred frame.
std::optional<std::size_t> agreedFrame(const std::vector<const PhotoFeatures *> &frames,
                                       std::size_t agreed)
{
    if (frames.size() < framesAgreeingOnDarker + 1)
        return std::nullopt;
    std::optional<std::size_t> odd;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (std::abs(toneStep(*frames[i], *frames[agreed])) <= allowedStops)
            continue;
        if (odd)
            return std::nullopt;
        odd = i;
    }
    if (!odd)
        return std::nullopt;
    const PhotoFeatures &other = *frames[*odd];
    const double step = toneStep(other, *frames[agreed]);
    if (std::abs(step) <= darkerStops)
        return std::nullopt;
    double agreedLost = 1, agreedCrushed = 1, agreedSharpness = 0;
    for (std::size_t i = 0; i < frames.size(); ++i)
        if (i != *odd) {
            agreedLost = std::min(agreedLost, highlightsLost(*frames[i]));
            agreedCrushed = std::min(agreedCrushed, double(frames[i]->shadowClip));
            agreedSharpness = std::max(agreedSharpness, double(frames[i]->sharpness));
        }
    if (agreedSharpness < sharpEnoughToKeep * other.sharpness)
        return std::nullopt;
    const std::size_t agreeing = frames.size() - 1;
    if (step > 0 && agreeing >= framesAgreeingOnBrighter &&
        highlightsLost(other) - agreedLost > brighterFrameLoses &&
        agreedCrushed <= (1 + clipShareAllowed) * other.shadowClip + agreedShadowsKept)
        return agreed;
    if (step < 0 && agreeing >= framesAgreeingOnDarker &&
        agreedLost - highlightsLost(other) <= agreementLosesNothing)
        return agreed;
    return std::nullopt;
}

// The frame whose tone the burst is judged against. A frame between a darker and
// a brighter one is a bracket's middle, the photographer's own choice, whatever
// its tone. A step up moves the median less than a step down of the same size
// (it lands on the shoulder of the tone curve: 0.7 stops up from a bright median
// reads as 0.4), so the brighter frame need only be a little brighter. Where all
// frames but one agree, the agreement unless it loses what the odd frame holds
// (agreedFrame).
// Otherwise the frame that took the most light without losing what a darker one
// keeps, never the one nearest middle grey: more light lifts the scene further
// above the sensor's noise, and a darker exposure leaves the top of the range
// empty, its highlights greyed, whatever the scene's key (a pale scene is meant
// pale). A brighter frame loses that claim where it blows clearly more than a
// darker frame (2 % of the frame in any channel: a saturated subject's strongest
// channel, which the luminance hardly shows) that crushes no shadows it holds
// (beyond the allowance and 1 %): such a darker frame kept what the light gave,
// blurred or not, as its step, which a blur does not make, tells why it blows
// less. A clearly blurred frame sets no tone: exposure never buys it back.
// Between frames exposed alike, the one that blows clearly less, then the one
// nearest the agreed tone.
std::size_t referenceFrame(const std::vector<const PhotoFeatures *> &frames,
                           const std::vector<double> &stops)
{
    const double agreed = agreedStops(stops);
    const auto agreedAt =
        std::size_t(std::find(stops.begin(), stops.end(), agreed) - stops.begin());
    const auto [darkest, brightest] = std::minmax_element(stops.begin(), stops.end());
    if (*darkest<agreed - darkerStops && * brightest> agreed + allowedStops)
        return agreedAt;
    if (const std::optional<std::size_t> intent = agreedFrame(frames, agreedAt))
        return *intent;
    double sharpest = 0;
    for (const PhotoFeatures *f : frames)
        sharpest = std::max(sharpest, double(f->sharpness));
    const auto setsNoTone = [&](std::size_t i) {
        const PhotoFeatures &f = *frames[i];
        // A clearly blurred frame sets no tone: exposure never buys it back.
        if (f.sharpness < sharpEnoughToKeep * sharpest)
            return true;
        for (const PhotoFeatures *k : frames) {
            if (toneStep(f, *k) > allowedStops &&
                highlightsLost(f) - highlightsLost(*k) >= brighterFrameLoses &&
                k->shadowClip <= (1 + clipShareAllowed) * f.shadowClip + agreedShadowsKept)
                return true;
        }
        return false;
    };
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (setsNoTone(i))
            continue;
        if (!best) {
            best = i;
            continue;
        }
        const double step = toneStep(*frames[i], *frames[*best]);
        const double lostMore = highlightsLost(*frames[i]) - highlightsLost(*frames[*best]);
        if (step > allowedStops ||
            (step >= -allowedStops &&
             (lostMore < -brighterFrameLoses ||
              (lostMore <= brighterFrameLoses &&
               std::abs(stops[i] - agreed) < std::abs(stops[*best] - agreed)))))
            best = i;
    }
    return best.value_or(agreedAt);
}

// How far apart two frames' colour balances lie, as far as it shows: each of
// the red and blue balances' differences weighed by how much a gain on that
// channel moves its share of the colour (c (1 - c) for a share c), against a
// grey scene's third. A gain on a channel the scene hardly holds (the blue of a
// yellow flower) barely moves the colour, and noise clipped at black lifts such
// a channel's mean by a large factor: read as a plain ratio, it would be a cast.
double castBetween(const PhotoFeatures &a, const PhotoFeatures &b)
{
    const auto shares = [](const PhotoFeatures &f) {
        const double red = std::exp(double(f.redBalance)), blue = std::exp(double(f.blueBalance));
        const double sum = red + 1 + blue;
        return std::array<double, 2>{red / sum, blue / sum};
    };
    const std::array<double, 2> sa = shares(a), sb = shares(b);
    const auto weight = [&](std::size_t c) {
        const double share = (sa[c] + sb[c]) / 2;
        constexpr double greyThird = 1.0 / 3;
        return share * (1 - share) / (greyThird * (1 - greyThird));
    };
    return std::hypot(weight(0) * (a.redBalance - b.redBalance),
                      weight(1) * (a.blueBalance - b.blueBalance));
}

// The frame whose colour balance the burst is judged against: of the frames
// exposed as the reference is (another exposure moves the balance too, as the
// tone curve draws the channels together towards white or apart in the
// shadows), the one nearest all the frames' balances. Casts differ from frame to
// frame, so two frames with casts in a burst of four do not move it off the
// untinted ones, as a median of each channel would. Noise clipped at black and
// white lifts a dark channel's mean and moves a grainy frame's balance, two
// grainy copies alike: only frames about as clean as the cleanest set it, and
// of two that agree as well, the cleaner.
std::size_t balanceFrame(const std::vector<const PhotoFeatures *> &frames,
                         const PhotoFeatures &reference)
{
    double cleanest = std::numeric_limits<double>::max();
    for (const PhotoFeatures *f : frames)
        if (std::abs(toneStep(*f, reference)) <= darkerStops)
            cleanest = std::min(cleanest, double(f->noise));
    std::size_t best = 0;
    double bestSpread = -1;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (std::abs(toneStep(*frames[i], reference)) > darkerStops ||
            frames[i]->noise - cleanest > allowedNoise)
            continue;
        double spread = 0;
        for (const PhotoFeatures *other : frames)
            spread += castBetween(*frames[i], *other);
        if (bestSpread < 0 || spread < bestSpread - 1e-9 ||
            (spread < bestSpread + 1e-9 && frames[i]->noise < frames[best]->noise)) {
            best = i;
            bestSpread = spread;
        }
    }
    return best;
}

// The detail of each frame on the region where the frames differ most: the
// cells of the detail grid weighted by how far their detail spreads across the
// burst (a subject that moved, or that one frame has in focus and the others not,
// where the background is alike in all). Each frame's share of the best; none
// when no cell differs, or when most do.
// The frames are reframed a little from one to the next, so a detail that one
// frame holds in a cell another may hold in the cell beside it: a frame lacks a
// cell's detail only when no cell around that one holds it either.
template <typename Lost>
std::vector<double> regionDetail(const std::vector<const PhotoFeatures *> &frames, Lost lostByOther)
{
    constexpr int grid = PhotoFeatures::detailGrid;
    const std::size_t cells = frames.front()->detail.size();
    std::vector<std::vector<double>> own(frames.size(), std::vector<double>(cells));
    std::vector<std::vector<double>> reach(frames.size(), std::vector<double>(cells));
    // Grain adds its energy to every cell: what a frame has beyond the cleanest
    // frame's is taken out, so that detail only the grainier frame shows is not
    // counted. The cleanest frame's own is left in, as a sharp subject's fine
    // texture reads as noise too and taking it out would charge that frame for
    // its own detail.
    // A heavy save smooths grain away with the detail, so a frame that shows
    // clearly more blocks than the least blocky is no measure of how clean the
    // scene is (each read at least at a camera's own, as grain hides blocks).
    BlockScale blocks;
    blocks.fullScale = std::all_of(frames.begin(), frames.end(),
                                   [](const PhotoFeatures *f) { return f->fullScaleBlocks > 0; });
    double fewestBlocks = blocks.of(*frames.front());
    for (const PhotoFeatures *f : frames)
        fewestBlocks = std::min(fewestBlocks, blocks.of(*f));
    // Nor is a frame that lost this frame's detail to a blur (SceneBand): its
    // lower "noise" is that detail.
    for (std::size_t i = 0; i < frames.size(); ++i) {
        double cleanestNoise = frames[i]->detailNoise;
        for (std::size_t k = 0; k < frames.size(); ++k)
            if (blocks.of(*frames[k]) <= allowedBlockFactor * fewestBlocks && !lostByOther(i, k))
                cleanestNoise = std::min(cleanestNoise, double(frames[k]->detailNoise));
        const double excess =
            std::max(0.0, double(frames[i]->detailNoise) * frames[i]->detailNoise -
                              cleanestNoise * cleanestNoise);
        for (std::size_t c = 0; c < cells; ++c) {
            const double d = SharpnessMeter::decodeDetail(frames[i]->detail[c]);
            own[i][c] = std::sqrt(std::max(0.0, d * d - noiseTakenOut * excess));
        }
    }
    for (std::size_t i = 0; i < frames.size(); ++i)
        for (int y = 0; y < grid; ++y)
            for (int x = 0; x < grid; ++x) {
                double most = 0;
                for (int ny = std::max(0, y - 1); ny <= std::min(grid - 1, y + 1); ++ny)
                    for (int nx = std::max(0, x - 1); nx <= std::min(grid - 1, x + 1); ++nx)
                        most = std::max(most, own[i][std::size_t(ny * grid + nx)]);
                reach[i][std::size_t(y * grid + x)] = most;
            }
    std::vector<double> detail(frames.size(), 0.0);
    double totalWeight = 0;
    std::size_t differing = 0;
    for (std::size_t c = 0; c < cells; ++c) {
        double least = 1e9, most = 0;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            least = std::min(least, reach[i][c]);
            most = std::max(most, own[i][c]);
        }
        const double weight =
            std::max(0.0, std::log((most + 0.002) / (least + 0.002)) - std::log(cellSpreadAllowed));
        if (weight <= 0)
            continue;
        ++differing;
        totalWeight += weight;
        for (std::size_t i = 0; i < frames.size(); ++i)
            detail[i] += weight * own[i][c];
    }
    const double best = *std::max_element(detail.begin(), detail.end());
    if (totalWeight <= 0 || best <= 0 || double(differing) > localRegionShare * double(cells))
        return {};
    for (double &d : detail)
        d = std::max(0.02, d / best);
    return detail;
}

// How much each frame lost in one direction more than across it (1 for none):
// each direction's detail over the best in it of the frames about as grainy,
// and of each pair of perpendicular directions (across the columns and the
// rows, the two diagonals), the weaker over the stronger; a focus blur or an
// exposure step keep a pair alike. Grain adds alike to every direction, which
// lifts a scene's weak direction more than its strong one, so a clean frame
// beside grainy ones would read as having lost its weak direction.
std::vector<double> directionalLoss(const std::vector<const PhotoFeatures *> &frames)
{
    std::vector<double> loss;
    for (const PhotoFeatures *f : frames) {
        PhotoFeatures::Directions best{};
        for (const PhotoFeatures *other : frames)
            if (std::abs(other->noise - f->noise) <= allowedNoise)
                for (std::size_t d = 0; d < best.size(); ++d)
                    best[d] = std::max(best[d], other->directionalSharpness[d]);
        const auto share = [&](std::size_t d) {
            return best[d] > 0 ? std::max(0.02, double(f->directionalSharpness[d]) / best[d]) : 1.0;
        };
        double least = 1;
        for (std::size_t d = 0; d < best.size() / 2; ++d) {
            const double one = share(d), across = share(d + best.size() / 2);
            least = std::min(least, std::min(one, across) / std::max(one, across));
        }
        loss.push_back(least);
    }
    return loss;
}

// A face is the same face in another frame when its centre lies within this
// share of the larger face's width of the other's, and their widths differ by
// less than this factor: a burst's subject moves and is reframed a little.
constexpr double sameFaceDistance = 0.5, sameFaceSizeFactor = 1.5;
// In a burst of at least this many frames, a face found in one frame only is not
// its subject (a pattern read as a face, a passer-by).
constexpr std::size_t framesToTellTheSubject = 3;

// One face's place (shares of the frame) and eyes in one frame.
struct FaceReading
{
    double x = 0.5, y = 0.5, size = 0.2;
    double openness = 0, darkHeight = 0, acrossEdges = 0, relativeDarkHeight = 0, irisDepth = 0;
    int track = -1;
};

std::vector<FaceReading> facesOf(const PhotoFeatures &f)
{
    std::vector<FaceReading> faces;
    const int recorded = std::min<int>(f.faceRecords, PhotoFeatures::maxFaceRecords);
    for (int k = 0; k < recorded; ++k) {
        const PhotoFeatures::FaceRecord &face = f.faces[std::size_t(k)];
        if (face.openness > 0)
            faces.push_back({face.x / 255.0, face.y / 255.0, std::max(1, int(face.size)) / 255.0,
                             face.openness, face.darkHeight, face.acrossEdges,
                             face.relativeDarkHeight, face.irisDepth});
    }
    // A record with the narrowest eyes but no places holds one face.
    if (faces.empty() && f.eyeOpenness > 0)
        faces.push_back({0.5, 0.5, 0.2, f.eyeOpenness, f.eyeDarkHeight, f.eyeAcrossEdges});
    return faces;
}

// Each frame's faces, each tagged with the track of the same face across the
// frames; the tracks of faces the burst does not share are -1.
std::vector<std::vector<FaceReading>> matchFaces(const std::vector<const PhotoFeatures *> &frames)
{
    std::vector<std::vector<FaceReading>> faces;
    std::vector<FaceReading> tracks; // the last place each track was seen
    std::vector<int> seen;           // frames per track
    for (const PhotoFeatures *f : frames) {
        faces.push_back(facesOf(*f));
        std::vector<bool> taken(tracks.size(), false);
        for (FaceReading &face : faces.back()) {
            int best = -1;
            double bestDistance = sameFaceDistance;
            for (std::size_t t = 0; t < tracks.size(); ++t) {
                const double larger = std::max(face.size, tracks[t].size);
                const double distance =
                    std::hypot(face.x - tracks[t].x, face.y - tracks[t].y) / larger;
                if (taken[t] || larger > sameFaceSizeFactor * std::min(face.size, tracks[t].size) ||
                    distance >= bestDistance)
                    continue;
                best = int(t);
                bestDistance = distance;
            }
            if (best < 0) {
                best = int(tracks.size());
                tracks.push_back(face);
                taken.push_back(false);
                seen.push_back(0);
            }
            tracks[std::size_t(best)] = face;
            taken[std::size_t(best)] = true;
            ++seen[std::size_t(best)];
            face.track = best;
        }
    }
    for (std::vector<FaceReading> &frame : faces)
        for (FaceReading &face : frame)
            if (frames.size() >= framesToTellTheSubject && seen[std::size_t(face.track)] < 2)
                face.track = -1;
    return faces;
}

} // namespace

std::vector<double> BurstComparison::scores(const std::vector<const PhotoFeatures *> &frames)
{
    std::vector<double> result(frames.size(), 0.0);
    if (frames.empty())
        return result;
    double coarsest = 0, cleanest = 1e9;
    std::vector<double> stops;
    int withFace = 0;
    for (const PhotoFeatures *f : frames) {
        withFace += f->faceCount > 0;
        coarsest = std::max(coarsest, double(f->coarseSharpness));
        cleanest = std::min(cleanest, double(f->noise));
        stops.push_back(ExposureMeter::stopsFromMiddleGrey(f->medianLuma));
    }
    // Eyes are compared on the same face from frame to frame, and only on the
    // faces the burst shares.
    const std::vector<std::vector<FaceReading>> faces = matchFaces(frames);
    struct Track
    {
        double widest = 0, darkest = 0, mostAcross = 0, tallestRelative = 0;
        bool acrossEverywhere = true, relativeEverywhere = true;
    };
    // Each shared face's most open state over the frames `include` takes.
    const auto tracksOver = [&](auto include) {
        std::vector<Track> tracks;
        for (std::size_t k = 0; k < frames.size(); ++k) {
            if (!include(k))
                continue;
            for (const FaceReading &face : faces[k]) {
                if (face.track < 0)
                    continue;
                if (std::size_t(face.track) >= tracks.size())
                    tracks.resize(std::size_t(face.track) + 1);
                Track &track = tracks[std::size_t(face.track)];
                track.widest = std::max(track.widest, face.openness);
                track.darkest = std::max(track.darkest, face.darkHeight);
                track.mostAcross = std::max(track.mostAcross, face.acrossEdges);
                track.acrossEverywhere = track.acrossEverywhere && face.acrossEdges > 0;
                track.tallestRelative = std::max(track.tallestRelative, face.relativeDarkHeight);
                track.relativeEverywhere = track.relativeEverywhere && face.relativeDarkHeight > 0;
            }
        }
        return tracks;
    };
    const std::vector<Track> tracks = tracksOver([](std::size_t) { return true; });
    // The iris any face shows, shared or not: one detection alone says the
    // burst holds a face when an iris shows in it (see below).
    double darkestEyes = 0;
    for (const std::vector<FaceReading> &frame : faces)
        for (const FaceReading &face : frame)
            darkestEyes = std::max(darkestEyes, face.darkHeight);
    // The same over the frames exposed as frame i is. An eye's dark is read
    // against the lid skin beside it, and an exposure step moves the two apart:
    // 0.7 stops darker, an open eye's dark reads a quarter taller. That is far
    // less than a blink takes, so a blink is told against the face in every
    // frame; how far open eyes narrowed, only where the light is alike.
    const auto tracksAlike = [&](std::size_t i) {
        return tracksOver([&](std::size_t k) {
            return std::abs(toneStep(*frames[i], *frames[k])) <= allowedStops;
        });
    };
    const PhotoFeatures &reference = *frames[referenceFrame(frames, stops)];
    const PhotoFeatures &balanced = *frames[balanceFrame(frames, reference)];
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
    // Cell by cell only where every frame is exposed as the reference is: a
    // cell's detail is read in levels, which an exposure step moves, a dark
    // part's most (brightened, it shows texture the darker frame kept too), and
    // without the frames exposed otherwise, the few left tell no region. Frames
    // exposed otherwise are judged by their whole frame.
    const bool exposedAlike =
        std::all_of(frames.begin(), frames.end(), [&](const PhotoFeatures *f) {
            return std::abs(toneStep(*f, reference)) <= allowedStops;
        });
    // Whether frame `other` lost frame `sharper`'s detail to a blur (SceneBand).
    std::vector<SceneBand::Bands> bands;
    for (const PhotoFeatures *f : frames)
        bands.push_back(SceneBand::decode(*f));
    std::vector<signed char> lost(frames.size() * frames.size(), -1); // read once per pair
    const auto lostByOther = [&](std::size_t sharper, std::size_t other) {
        signed char &known = lost[sharper * frames.size() + other];
        if (known < 0)
            known = SceneBand::lostByOther(bands[sharper], bands[other]) ? 1 : 0;
        return known == 1;
    };
    const std::vector<double> region =
        exposedAlike ? regionDetail(frames, lostByOther) : std::vector<double>{};
    // The cells are read at full scale, where grain passes for detail: the
    // grainier the burst, the less they count.
    const double cellShare = regionShare * std::max(0.0, 1 - cleanest / grainyNoise);
    // A portrait is kept for its face: where frames show one, its own sharpness
    // counts for a share, whatever the background does (focus caught on the wall
    // behind the face reads as a sharp frame otherwise).
    double sharpestFace = 0;
    int facesMeasured = 0;
    for (const PhotoFeatures *f : frames) {
        sharpestFace = std::max(sharpestFace, double(f->faceSharpness));
        facesMeasured += f->faceSharpness > 0;
    }
    // The face is read at full scale too, where grain passes for detail.
    const double faceShareHere = faceShare * std::max(0.0, 1 - cleanest / grainyNoise);
    // What is left of each frame's sharpness once a streak is told (see
    // directionalPower): a streaked frame is no witness that another is no
    // sharper, however much its measures keep along the streak.
    std::vector<double> unstreaked;
    for (double loss : directionalLoss(frames))
        unstreaked.push_back(std::pow(loss, directionalPower));
    // Noise against the cleanest frame at least about as sharp, and where the
    // frames differ, as sharp there too: a subject in focus holds texture (moss,
    // fur) that its siblings, as sharp elsewhere, lost. Only in a burst clean
    // enough for the region to count: under grain, the cells' detail is grain too.
    // Grain adds to what the sharpness measures read, at either scale, so a frame
    // grainier than one about as sharp is no sharper than that one: its lead is
    // the grain's. A frame is not compared with one clearly darker: the "noise"
    // that fine texture reads as grows with the exposure, as all its levels do.
    // A darker frame with more noise owes none of it to the exposure (soft grain
    // even pulls the median of a scene whose tones gather either side of it
    // down by half a stop), so a clearly brighter frame still witnesses it.
    // The save's own step, where every frame's file tells it.
    const bool savesKnown = std::all_of(frames.begin(), frames.end(),
                                        [](const PhotoFeatures *f) { return f->saveQuality > 0; });
    // A sibling that lost this frame's detail to a blur is no witness that its
    // surplus is grain, however much lower its "noise" (fine texture, the blur
    // took it) and however close its halved scale.
    std::vector<std::size_t> cleanerAsSharp(frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        cleanerAsSharp[i] = i;
        for (std::size_t j = 0; j < frames.size(); ++j) {
            if (toneStep(*frames[i], *frames[j]) > allowedStops || lostByOther(i, j))
                continue;
            // A coarser save rounds grain away with the detail: its lower noise
            // witnesses no grain in a finer save.
            if (savesKnown && quantisationStep(*frames[j]) > quantisationStep(*frames[i]))
                continue;
            const double grain = std::max(0.0, frames[i]->noise - frames[j]->noise - grainFree);
            if (frames[j]->coarseSharpness * unstreaked[j] <
                asSharpForNoise * frames[i]->coarseSharpness * unstreaked[i] /
                    (1 + grainInflation * grain))
                continue;
            if ((region.empty() || cellShare <= 0 ||
                 region[j] >= asSharpForNoise * region[i] / (1 + grainInflation * grain)) &&
                frames[j]->noise < frames[cleanerAsSharp[i]]->noise)
                cleanerAsSharp[i] = j;
        }
    }
    // A frame with more "noise" than the cleanest that no frame about as sharp
    // witnesses as grain pays nothing for it (below): its flattest tiles hold
    // fine texture (moss, fur) that its siblings lost with their focus. Its
    // sharpness is then read with that texture left in, as taking it out as
    // noise would charge the frame for its own detail.
    // A frame whose surplus over a cleaner sibling exposed alike is noise, told
    // by where it lies (surplusIsNoise) or by how little of it the halved scale
    // keeps (grainOnly), is no sharper than that sibling and
    // pays for every level of its noise beyond it, however little: it holds
    // nothing the sibling lacks. A heavier save rounds the grain away with the
    // detail: a frame saved with coarser steps (even two saves that are not told
    // apart otherwise: the finer one's grain is partly rounded away in the
    // coarser), or whose blocks show even on
    // the analysis image, which the decoder's scaling smooths (grain hides
    // blocks at full scale, so a clean frame there shows many times a grainy
    // copy's; heavySaveBlocks), is no witness.
    const BlockScale saved; // on the analysis image
    std::vector<std::size_t> grainWitness(frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        grainWitness[i] = i;
        for (std::size_t j = 0; j < frames.size(); ++j) {
            if (j == i || frames[j]->noise >= frames[i]->noise ||
                std::abs(toneStep(*frames[i], *frames[j])) > allowedStops ||
                saved.of(*frames[j]) > heavySaveBlocks * saved.of(*frames[i]) ||
                (savesKnown && frames[j]->saveQuality < frames[i]->saveQuality) ||
                lostByOther(i, j))
                continue;
            const double coarseI = frames[i]->coarseSharpness * unstreaked[i];
            const double coarseJ = frames[j]->coarseSharpness * unstreaked[j];
            // Grain lifts the halved scale a little too (more on a soft or dim
            // scene, where it is a larger share of the detail there): told by
            // how little it lifts it, a frame needs a sibling only about as
            // sharp.
            if (coarseJ < asSharpForNoise * coarseI)
                continue;
            const Surplus surplus = surplusOver(*frames[i], *frames[j]);
            if (!(coarseJ >= asSharpHalved * coarseI && surplusIsNoise(surplus)) &&
                !grainOnly(*frames[i], *frames[j], coarseI, coarseJ, surplus) &&
                !leadWithinNoiseShare(*frames[i], *frames[j]))
                continue;
            if (grainWitness[i] == i || frames[j]->noise < frames[grainWitness[i]]->noise)
                grainWitness[i] = j;
        }
    }
    std::vector<double> fine(frames.size());
    double sharpestFine = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        fine[i] = frames[i]->sharpness;
        if (cleanerAsSharp[i] == i && frames[i]->noise - cleanest > allowedNoise)
            fine[i] = std::max(fine[i], double(frames[i]->sharpnessWithNoise));
        sharpestFine = std::max(sharpestFine, fine[i]);
    }
    std::vector<double> sharpnesses;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const PhotoFeatures &f = *frames[i];
        const double whole = std::pow(relative(fine[i], sharpestFine), 1 - coarseShare) *
                             std::pow(relative(f.coarseSharpness, coarsest), coarseShare);
        double sharpness = region.empty()
                               ? whole
                               : std::pow(whole, 1 - cellShare) * std::pow(region[i], cellShare);
        if (facesMeasured >= 2 && f.faceSharpness > 0)
            sharpness = std::pow(sharpness, 1 - faceShareHere) *
                        std::pow(relative(f.faceSharpness, sharpestFace), faceShareHere);
        sharpnesses.push_back(sharpness * unstreaked[i]);
    }
    // A frame whose detail another frame holds scaled up (SceneBand) is a blur of
    // that frame: it holds nothing that frame lacks, so it is no sharper than
    // that frame's share of it at the halved scale, where grain weighs little
    // (grain on a blurred frame reads as detail at full scale).
    {
        const std::vector<double> before = sharpnesses;
        for (std::size_t i = 0; i < frames.size(); ++i)
            for (std::size_t j = 0; j < frames.size(); ++j)
                if (j != i && lostByOther(i, j) && frames[i]->coarseSharpness > 0)
                    sharpnesses[j] =
                        std::min(sharpnesses[j],
                                 before[i] * std::min(1.0, double(frames[j]->coarseSharpness) /
                                                               frames[i]->coarseSharpness));
    }
    // Blocks against the frame with the fewest. On the analysis image only frames
    // at least about as sharp (at the halved scale) count, as a blur smooths away
    // a scene's own repeating detail with its edges. At full scale only frames
    // about as sharp there (block edges read as detail) and exposed alike count:
    // a blur or another exposure moves how much a camera's own blocks show
    // against the detail beside them, so that a frame saved again at a high
    // quality reads twice the blocks of a blurred sibling or of a brighter one,
    // and no more than those of a frame as sharp, where a recompression that
    // shows reads four to twelve times theirs. A frame with clearly more pays,
    // and is then no sharper than the frame it is compared with.
    BlockScale blocks;
    blocks.fullScale = std::all_of(frames.begin(), frames.end(),
                                   [](const PhotoFeatures *f) { return f->fullScaleBlocks > 0; });
    // Grain hides a save's blocks: a frame whose surplus over a sibling is
    // noise is no measure of the blocks that sibling should show.
    const auto blockWitness = [&](std::size_t k, std::size_t i) {
        if (grainWitness[k] != k || grainHidesBlocks(*frames[k], *frames[i]))
            return false;
        return blocks.fullScale ? frames[k]->sharpness * unstreaked[k] * blockEdgeDetail >=
                                          frames[i]->sharpness * unstreaked[i] &&
                                      std::abs(toneStep(*frames[k], *frames[i])) <= allowedStops
                                : frames[k]->coarseSharpness * unstreaked[k] >=
                                      asSharpForNoise * frames[i]->coarseSharpness * unstreaked[i];
    };
    std::vector<double> blockExcess(frames.size(), 0.0);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        std::size_t cleanest = i;
        for (std::size_t k = 0; k < frames.size(); ++k)
            if (blockWitness(k, i) && blocks.of(*frames[k]) < blocks.of(*frames[cleanest]))
                cleanest = k;
        blockExcess[i] = std::max(0.0, std::log(blocks.of(*frames[i]) /
                                                blocks.of(*frames[cleanest]) / allowedBlockFactor));
        if (blockExcess[i] > 0)
            sharpnesses[i] = std::min(sharpnesses[i], sharpnesses[cleanest]);
    }
    std::vector<double> saveExcess(frames.size(), 0.0);
    if (savesKnown) {
        std::size_t finest = 0;
        for (std::size_t i = 1; i < frames.size(); ++i)
            if (quantisationStep(*frames[i]) < quantisationStep(*frames[finest]))
                finest = i;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            saveExcess[i] =
                std::log(quantisationStep(*frames[i]) / quantisationStep(*frames[finest]));
            if (saveExcess[i] > 0)
                sharpnesses[i] = std::min(sharpnesses[i], sharpnesses[finest]);
        }
    }
    for (std::size_t i = 0; i < frames.size(); ++i)
        if (frames[i]->noise - frames[cleanerAsSharp[i]]->noise > allowedNoise)
            sharpnesses[i] = std::min(sharpnesses[i], sharpnesses[cleanerAsSharp[i]]);
    for (std::size_t i = 0; i < frames.size(); ++i)
        if (grainWitness[i] != i)
            sharpnesses[i] = std::min(sharpnesses[i], sharpnesses[grainWitness[i]]);
    const double sharpestCombined = *std::max_element(sharpnesses.begin(), sharpnesses.end());
    // A cast, or a recompression, moves a pale surface under white by as much
    // as it is strong: such a frame's clipping says nothing of what the light
    // kept.
    const auto castAway = [&](const PhotoFeatures &f) {
        return castBetween(f, balanced);
    };
    // Noise moves pixels of a blown or crushed area off white and black, and
    // keeps no more of what the light lost there: a frame whose surplus over a
    // sibling is noise does not set the least clipping either.
    const auto castOrBlocks = [&](std::size_t k) {
        return castAway(*frames[k]) > allowedCast || blockExcess[k] > 0 || grainWitness[k] != k;
    };
    // Whether frame k's face is about as sharp as frame i's (the whole frame's
    // sharpness where either has no face measured).
    const auto faceAsSharp = [](const PhotoFeatures &k, const PhotoFeatures &i) {
        return k.faceSharpness > 0 && i.faceSharpness > 0
                   ? k.faceSharpness >= asSharpForNoise * i.faceSharpness
                   : k.sharpness >= asSharpForNoise * i.sharpness;
    };
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const PhotoFeatures &f = *frames[i];
        // Against a darker exposure, a pale surface just under white is what this
        // frame's own step pushed into white: that frame kept it.
        double leastHighlight = 1;
        for (std::size_t k = 0; k < frames.size(); ++k)
            if (sharpnesses[k] >= sharpEnoughToKeep * sharpestCombined && !castOrBlocks(k))
                leastHighlight = std::min(
                    leastHighlight,
                    toneStep(f, *frames[k]) > allowedStops
                        ? double(frames[k]->highlightClip)
                        : double(std::max(frames[k]->nearWhite, frames[k]->highlightClip)));
        double penalty =
            penaltyPerStop * std::max(0.0, std::abs(toneStep(f, reference)) - allowedStops);
        penalty += highlightPenalty *
                   std::max(0.0, f.highlightClip - (1 + clipShareAllowed) * leastHighlight);
        // Only a brighter exposure holds shadows this frame's step pushed into
        // black: of frames exposed alike, one with fewer pixels at black shows
        // the same light, lifted off black by its noise or spread by a blur.
        double leastShadow = f.shadowClip;
        for (std::size_t k = 0; k < frames.size(); ++k)
            if (sharpnesses[k] >= sharpEnoughToKeep * sharpestCombined && grainWitness[k] == k &&
                toneStep(*frames[k], f) > allowedStops)
                leastShadow = std::min(leastShadow, double(frames[k]->shadowClip));
        penalty +=
            shadowPenalty * std::max(0.0, f.shadowClip - (1 + clipShareAllowed) * leastShadow);
        double noisePenalty =
            std::max(0.0, f.noise - frames[cleanerAsSharp[i]]->noise - allowedNoise) / noiseScale;
        if (grainWitness[i] != i)
            noisePenalty = std::max({noisePenalty, leastGrainPenalty,
                                     (f.noise - frames[grainWitness[i]]->noise) / noiseScale});
        penalty += noisePenalty;
        penalty += castPenalty * std::max(0.0, castAway(f) - allowedCast);
        penalty += blockPenalty * blockExcess[i];
        penalty += savePenalty * saveExcess[i];
        double score = std::pow(sharpnesses[i], sharpnessWeight) * std::exp(-penalty);
        // Eyes narrower than the same face's widest in the burst cost more the
        // narrower they are: a smile a little, a blink the most. Where the burst
        // shows an iris, how much of it each frame shows says so; the landmarks
        // often read a shut lid as barely narrowed, and an open eye in a sharp
        // frame as narrower than in a blurred one. Otherwise (eyes in shadow, a
        // soft face) the eye's darkest part read at half its own depth is still
        // as tall as the gap between open lids and a thin line on a shut one;
        // where nothing in the eye is clearly darker than the skin, the white
        // either side of the iris still steps across an open eye where a shut lid
        // is skin shaded from brow to cheek. The landmarks, which read a sharp
        // open eye as narrower than a blurred one, decide only where the eyes
        // are too small for any of that. A crisp lash line steps across as much
        // as a soft open eye does, so the steps come after the dark's height.
        // Each shared face against its own widest state; the frame pays for its
        // narrowest.
        double eyeFactor = 1;
        const std::vector<Track> alike = tracksAlike(i);
        for (const FaceReading &face : faces[i]) {
            if (face.track < 0)
                continue;
            const Track &track = tracks[std::size_t(face.track)];
            const bool irisSeen = track.darkest >= openEyeDarkHeight;
            const bool relativeSeen =
                !irisSeen && track.relativeEverywhere && track.tallestRelative > 0;
            const bool acrossSeen =
                !irisSeen && !relativeSeen && track.acrossEverywhere && track.mostAcross > 0;
            // This frame's eyes as a share of the face's most open state in `most`.
            const auto shareOf = [&](const Track &most) {
                const auto of = [](double value, double best) {
                    return best > 0 ? value / best : 1.0;
                };
                return irisSeen       ? of(face.darkHeight, most.darkest)
                       : relativeSeen ? of(face.relativeDarkHeight, most.tallestRelative)
                       : acrossSeen   ? of(face.acrossEdges, most.mostAcross)
                       : most.widest >= openEyeAspectRatio ? of(face.openness, most.widest)
                                                           : 1.0;
            };
            const double share = shareOf(track);
            const double shareAlike = shareOf(alike[std::size_t(face.track)]);
            eyeFactor =
                std::min(eyeFactor, share < (irisSeen ? closedEyeDarkShare : closedEyeShare)
                                        ? closedEyeFactor
                                        : std::pow(std::min(1.0, shareAlike / narrowingAllowed),
                                                   irisSeen ? irisNarrowingPower : narrowingPower));
            // However tall its dark reads, an eye whose darkest spot reaches
            // nowhere near as deep below the rest of it as the same eye's pupil
            // does in another frame shows a lid's lashes, not a pupil. Only
            // frames whose face is about as sharp say so: a blur moves how deep
            // a pupil reads, either way.
            double deepest = 0;
            for (std::size_t k = 0; k < frames.size(); ++k) {
                if (!faceAsSharp(*frames[k], f))
                    continue;
                for (const FaceReading &other : faces[k])
                    if (other.track == face.track)
                        deepest = std::max(deepest, other.irisDepth);
            }
            if (deepest >= pupilDepth && face.irisDepth < shutPupilShare * deepest)
                eyeFactor = std::min(eyeFactor, closedEyeFactor);
        }
        score *= eyeFactor;
        // Other frames show a face and this one does not: it turned away, was
        // covered or shut its eyes so far the detector lost it. Not the portrait
        // to keep. One detection alone counts only with an iris in it, so that a
        // stray one in a pattern does not.
        if (f.eyesTested && f.faceCount == 0 &&
            (withFace >= facesForMissing || (withFace > 0 && darkestEyes >= openEyeDarkHeight)))
            score *= missingFaceFactor;
        result[i] = score;
    }
    // Of two frames that the published scores (three decimals) cannot tell apart,
    // exposed alike and saved alike, the noisier is the worse picture: it pays the
    // least that grain costs, so that the scores tell them apart. Another save
    // smooths a frame's noise a little without making it a better picture (two
    // saves at 80 or more are not told apart).
    const std::vector<double> alikeScores = result;
    for (std::size_t i = 0; i < frames.size(); ++i)
        for (std::size_t j = 0; j < frames.size(); ++j)
            if (noisierSavedAlike(*frames[i], *frames[j]) &&
                std::abs(toneStep(*frames[j], *frames[i])) <= allowedStops &&
                std::abs(alikeScores[j] - alikeScores[i]) <= publishedStep * alikeScores[i]) {
                result[i] = alikeScores[i] * std::exp(-leastGrainPenalty);
                break;
            }
    return result;
}

std::vector<double> BurstComparison::shares(const std::vector<const PhotoFeatures *> &frames)
{
    // Each frame's share of the frame that beat it, and that frame: the
    // recommended frame beats itself.
    std::vector<double> local(frames.size(), 1.0);
    std::vector<std::size_t> beatenBy(frames.size());
    std::vector<std::size_t> comparing(frames.size());
    for (std::size_t i = 0; i < comparing.size(); ++i)
        comparing[i] = beatenBy[i] = i;
    while (comparing.size() > 1) {
        // Runs of nearly equal length, so that no run is left with a frame or two.
        const std::size_t runs =
            (comparing.size() + framesComparedTogether - 1) / framesComparedTogether;
        std::vector<std::size_t> winners;
        for (std::size_t run = 0; run < runs; ++run) {
            const std::size_t begin = comparing.size() * run / runs;
            const std::size_t end = comparing.size() * (run + 1) / runs;
            std::vector<const PhotoFeatures *> together;
            for (std::size_t k = begin; k < end; ++k)
                together.push_back(frames[comparing[k]]);
            const std::vector<double> scored = scores(together);
            std::size_t top = 0;
            for (std::size_t k = 1; k < scored.size(); ++k)
                if (scored[k] > scored[top])
                    top = k;
            for (std::size_t k = 0; k < scored.size(); ++k) {
                if (k == top)
                    continue;
                local[comparing[begin + k]] =
                    scored[top] > 0 ? std::clamp(scored[k] / scored[top], 0.0, 1.0) : 1.0;
                beatenBy[comparing[begin + k]] = comparing[begin + top];
            }
            winners.push_back(comparing[begin + top]);
        }
        comparing = std::move(winners);
    }
    // A frame's share of the recommended frame: its share of the frame that
    // beat it, times that frame's share, up to the recommended frame (a few
    // steps: the comparisons nest by framesComparedTogether).
    std::vector<double> share(frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        share[i] = local[i];
        for (std::size_t k = i; beatenBy[k] != k; k = beatenBy[k])
            share[i] *= local[beatenBy[k]];
    }
    return share;
}

std::vector<double>
BurstComparison::publishedShares(const std::vector<const PhotoFeatures *> &frames)
{
    std::vector<double> published = shares(frames);
    for (double &share : published)
        share = std::round(share * 1000) / 1000;
    return published;
}

int BurstComparison::best(const std::vector<const PhotoFeatures *> &frames)
{
    return best(publishedShares(frames));
}

int BurstComparison::best(const std::vector<double> &published)
{
    int best = -1;
    for (std::size_t i = 0; i < published.size(); ++i)
        if (best < 0 || published[i] > published[std::size_t(best)])
            best = int(i);
    return best;
}
