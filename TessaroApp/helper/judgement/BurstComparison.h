#pragma once

#include <cstddef>
#include <vector>

struct PhotoFeatures;

// Judges the frames of one burst against each other, as a photographer compares
// them side by side, rather than each against a fixed ideal:
// - sharpness relative to the burst's sharpest frame (noise already taken out),
//   at full and at half the analysis size;
// - noise above the burst's cleanest frame costs; a frame whose fine detail
//   follows another's scaled down (SceneBand) lost it to a blur, and its lower
//   "noise" witnesses no grain in the other;
// - exposure relative to where the frames agree (the burst's median tone, in
//   stops) and to the least clipping of highlights and shadows any frame managed,
//   so the frame that keeps detail at both ends wins, whatever the subject's
//   brightness; an under-exposed agreement with nothing darker does not outvote
//   a frame exposed right, and where all frames but one agree, the agreement is
//   the scene's own key unless it loses what the odd frame holds;
// - eyes are compared face by face, each face matched across the frames by place
//   and size (a face found in one frame of three or more is not the burst's
//   subject and is not judged); eyes that show much less of their iris than the
//   same face's in the frame showing most count as a blink, a little less costs a little (a smile
//   keeps most of it); where no frame shows an iris (eyes in shadow, too small), the landmarks' eye
//   aspect ratio against the burst's widest-open frame decides instead. The
//   landmarks alone often read a shut lid as barely narrowed;
// - a frame where the face that other frames show is not found at all (turned
//   away, covered, eyes shut so far the detector lost it) is not the one to keep.
// No measure drops to 0: each one lowers the score by a factor, so the others still
// count when one is poor for every frame.
class BurstComparison
{
public:
    // Eyes whose dark height (FaceEyeAssessor::darkHeight) is under this share of
    // the burst's darkest are shut: a blink leaves the lashes' line, a third or
    // less of an open iris's height; a smile keeps most of the iris.
    static constexpr double closedEyeDarkShare = 0.5;
    // Below this dark height no frame of the burst shows an iris (eyes in shadow,
    // too small): the comparison is left to the landmarks.
    static constexpr double openEyeDarkHeight = 0.15;

    // At most this many frames are compared with each other at once: every
    // pairwise step below is then bounded per frame, so a group of any size
    // (a time-lapse, a tripod series) costs work in proportion to its frames.
    static constexpr std::size_t framesComparedTogether = 16;

    // One score in (0, 1] per frame, in the order given, each frame compared
    // with every other: for at most framesComparedTogether frames.
    static std::vector<double> scores(const std::vector<const PhotoFeatures *> &frames);
    // Each frame's share of the recommended frame's score, in (0, 1], in the
    // order given; the recommended frame's is 1. A group of at most
    // framesComparedTogether frames is compared as a whole (scores()); a larger
    // one in runs of neighbours in capture order, the best of each run going
    // on to be compared with the best of its neighbouring runs, until one is
    // left: a frame's share is the product of its shares in the comparisons it
    // took part in.
    static std::vector<double> shares(const std::vector<const PhotoFeatures *> &frames);
    // The shares at the precision the helper publishes them (three decimals).
    static std::vector<double> publishedShares(const std::vector<const PhotoFeatures *> &frames);
    // The recommended frame: the first of those with the largest published
    // share, so that the published scores rank it first; -1 for no frames.
    static int best(const std::vector<const PhotoFeatures *> &frames);
    static int best(const std::vector<double> &published);
};
