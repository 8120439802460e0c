#pragma once

class QImage;
struct LuminancePlane;

// Heavy JPEG compression: its 8 x 8 blocks leave a step at every block edge,
// which after the decoder's scaling lies on a grid of 2 to 8 pixels, the same
// across the frame and down it. The measure is how strongly the gradients
// across columns and across rows repeat on one common period there: a natural
// scene seldom repeats on both axes at once, and where it does (tiles, a fence)
// every frame of the burst shows it alike, so a burst compares its frames.
class CompressionMeter
{
public:
    // 0 for none; about 0.05 for a camera's own JPEG, 0.1 and above for visible blocks.
    static float blockiness(const LuminancePlane &luma);
    // The same seen where the blocks are whole: on a band of the file's luminance
    // at full scale (PhotoReading::fullScaleBand), how far the step across the
    // strongest of the eight column boundaries of a block exceeds the steps beside
    // it, against the mean step, and the same down the rows (the geometric mean
    // of both). A decoder's scaling averages a block's edge away with its inside,
    // so a frame saved once at a low quality and again at a camera's shows its
    // blocks only here. The phase is found, not assumed, so a grid moved by a
    // crop between the two saves counts too. `strength`: about 0.1-0.2 for a
    // camera's own JPEG, 0.5 and above for blocks that show. `step`: how many
    // levels that strongest boundary steps beyond the steps beside it, on
    // average along it. A save's quantisation bounds how far it can move a
    // block's edge: a camera's save of a sharp scene about 0.2-1.2 levels, of a
    // smooth one a small fraction of a level, a save at quality 16-25 several.
    // Both 0 for no band.
    struct FullScaleBlocks
    {
        float strength = 0;
        float step = 0;
    };
    static FullScaleBlocks fullScaleBlocks(const QImage &band);
};
