#pragma once

class QImage;
struct LuminancePlane;
struct PhotoFeatures;

// Exposure from the luminance histogram: how much of the frame is clipped to
// white or to black, whether the middle tone sits far from a middle grey, and
// whether the brightest tones reach up the range at all. It judges the frame as a
// whole and knows no intent: a deliberate silhouette or a snow field scores low.
class ExposureMeter
{
public:
    // Luminance levels (0..255) at and beyond which a pixel counts as clipped to
    // white or to black.
    static constexpr int whiteLevel = 250, blackLevel = 5;
    // Fills highlightClip, nearWhite, shadowClip, medianLuma, brightLuma, darkLuma
    // and middleTones.
    static void measure(const LuminancePlane &luma, PhotoFeatures &features);
    // Fills channelClip from the colour image (any size).
    static void measureChannels(const QImage &image, PhotoFeatures &features);
    // The measures of a record mapped to (0, 1]; 1 is a well-spread, unclipped
    // frame. It never reaches 0, so a dark frame still ranks by its other measures.
    static double score(const PhotoFeatures &features);
    // How many stops a middle tone (sRGB-encoded, 0..1) lies from middle grey:
    // negative when darker.
    static double stopsFromMiddleGrey(float medianLuma);
};
