#pragma once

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
};
