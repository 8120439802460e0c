#pragma once

#include <QByteArray>

#include <array>
#include <optional>
#include <vector>

// What the helper keeps of one photo for grouping and scoring: the descriptors that
// tell whether two photos show the same moment, and the raw quality measures from
// which the scores are computed. It is small (about 2.8 KB, 1.6 KB of it the scene's
// bands) and cached per photo, so a second run judges a folder without decoding it
// again.
struct PhotoFeatures
{
    // Raised whenever a measure or its encoding changes: a cached record of another
    // version is dropped and the photo is measured again.
    static constexpr quint16 formatVersion = 17;

    static constexpr int colourGrid = 4;     // cells per side of the colour layout
    static constexpr int structureGrid = 10; // cells per side of the gradient layout
    static constexpr int structureBins = 8;  // orientations per cell, over 180 degrees
    static constexpr int detailGrid = 16;    // cells per side of the detail layout

    // Global look: a DCT hash of the luminance (64 sign bits of the lowest
    // frequencies) and the chromaticity of a coarse grid, two values per cell
    // scaled to -127..127.
    quint64 luminanceHash = 0;
    std::array<qint8, colourGrid * colourGrid * 2> colourLayout{};
    // Local structure: per cell, a histogram of gradient orientations normalised by
    // the cell's own contrast (so an exposure step barely moves it), 0..255.
    std::array<quint8, structureGrid * structureGrid * structureBins> structure{};
    // Mean chromaticity of the frame in small patches, with the frame's grey-world
    // balance divided out and clipped patches left aside: the colour the scene
    // itself holds, near 0 for a black-and-white frame, so that one never joins
    // a colour burst however alike its layout. A cast over the whole frame (a
    // tint on a grey scene) and colour grain, which the patches average away,
    // add nothing to it.
    float colourfulness = 0;

    // Raw quality measures (see SharpnessMeter, ExposureMeter, FaceEyeAssessor).
    float sharpness = 0; // detail of the sharpest tiles with the noise taken out
    // The same with nothing taken out: where a frame's "noise" is fine texture
    // that its siblings lost with their focus, not grain (BurstComparison).
    float sharpnessWithNoise = 0;
    // The same at half the size, where heavy noise weighs less.
    float coarseSharpness = 0;
    // The measure at half the size along each of four directions: across the
    // columns, the rising diagonal, across the rows, the falling diagonal
    // (SharpnessMeter::Direction). A motion blur takes detail away along its
    // own direction only, where a focus blur, grain or an exposure step move a
    // direction and the one across it alike.
    using Directions = std::array<float, 4>;
    Directions directionalSharpness{};
    float noise = 0; // standard deviation of the frame's noise, 0..255 levels
    // The fine detail of each cell of a grid stretched over the frame, noise
    // and all, on the scale of `sharpness` (SharpnessMeter::encodeDetail): a
    // burst compares its frames where they differ, the subject that moved or
    // lost focus, rather than on whatever is sharpest in each.
    std::array<quint8, detailGrid * detailGrid> detail{};
    // What independent noise of the frame's own deviation puts in each cell of
    // `detail`, on its scale before encoding (SharpnessMeter::decodeDetail): a
    // burst takes out what a frame has beyond its cleanest sibling's, so that
    // grain is not read as detail only the grainier frame holds.
    float detailNoise = 0;
    // The grey-world colour balance: the natural logarithms of the mean red and
    // of the mean blue over the mean green. A burst shows one scene, so a frame
    // whose balance departs from the others' has a colour cast.
    float redBalance = 0, blueBalance = 0;
    // How strongly the frame's gradients repeat on a grid of 2-8 pixels (JPEG's
    // 8 x 8 blocks after the scaled decode), 0 for none (CompressionMeter).
    float blockiness = 0;
    float highlightClip = 0; // share of pixels at or near white
    float shadowClip = 0;    // share of pixels at or near black
    float medianLuma = 0;    // 0..1
    float brightLuma = 0;    // 99th percentile of the luminance, 0..1
    float darkLuma = 0;      // 1st percentile of the luminance, 0..1
    // The 30th, 40th, ... 70th percentiles of the luminance, 0..255. An exposure
    // step moves them all alike, where the median alone may sit in the gap
    // between a dark mass and a lit background and follow a small reframing
    // instead. A blur, which spreads lights into their surroundings, and a
    // channel held at white move the outer tones more.
    static constexpr int middleToneCount = 5;
    std::array<quint8, middleToneCount> middleTones{};
    bool eyesTested = false; // false when the landmark model was not available
    quint8 faceCount = 0;
    quint8 closedEyeFaces = 0;
    // The eye aspect ratio of the face with the narrowest eyes (both eyes averaged);
    // 0 without a measured face. A burst compares it with the same face's open
    // state in its other frames.
    float eyeOpenness = 0;
    // The dark height of the eyes of the face whose eyes show least (iris and
    // pupil against lid skin, FaceEyeAssessor::darkHeight); 0 without a face.
    float eyeDarkHeight = 0;
    // JPEG blocks where they are whole: CompressionMeter::fullScaleBlocks' strength
    // on the file's full-scale band; 0 when the photo has none (not a JPEG).
    float fullScaleBlocks = 0;
    // How far, in levels of 0..255, those blocks' edges step beyond the steps
    // beside them (CompressionMeter::FullScaleBlocks::step); 0 without a band.
    float fullScaleBlockStep = 0;
    // The quality of the save that wrote the file (JPEG's luminance quantisation
    // table, 1-100 on libjpeg's scale); 0 when unknown (not a JPEG).
    quint8 saveQuality = 0;
    // How strongly the eyes of that face change across (FaceEyeAssessor::
    // acrossEdges): the white beside an open iris; 0 without a face.
    float eyeAcrossEdges = 0;
    // The sharpness of the largest face on the scale of `sharpness`, measured on
    // the face alone: a portrait is kept for its face, whatever the background
    // does. 0 without a face.
    float faceSharpness = 0;
    // Share of pixels near white (highlightClip's pixels and those a few levels
    // below): a pale surface at the white level that a colour cast or a
    // recompression moved just under it still counts here.
    float nearWhite = 0;
    // Share of pixels with any of their channels at or near full scale: a
    // saturated subject (a red flower, green leaves under a lamp) loses its
    // detail in its strongest channel while its luminance is still far from
    // white.
    float channelClip = 0;
    // The faces measured, largest first, so that a burst compares each frame's
    // eyes on the same face: where it lies (its centre over the frame's width and
    // height, its width over the frame's width, each 0..255) and its eyes (see
    // eyeOpenness, eyeDarkHeight, eyeAcrossEdges, and FaceEyeAssessor::
    // relativeDarkHeight, irisDepth). Only the first faceRecords count.
    struct FaceRecord
    {
        quint8 x = 0, y = 0, size = 0;
        float openness = 0, darkHeight = 0, acrossEdges = 0, relativeDarkHeight = 0, irisDepth = 0;
        bool operator==(const FaceRecord &) const = default;
    };
    static constexpr int maxFaceRecords = 4;
    quint8 faceRecords = 0;
    std::array<FaceRecord, maxFaceRecords> faces{};
    // The scene's fine detail at a quarter of the analysis size and at an
    // eighth (SceneBand): read on a plane of sceneBandWidth x sceneBandHeight
    // pixels, each band's deviation, and the sign of each of its values, row by
    // row, finer band first, one bit each (set for a positive value), eight to a
    // byte; empty for a frame too small.
    quint8 sceneBandWidth = 0, sceneBandHeight = 0;
    std::array<float, 2> sceneBandDeviations{};
    std::vector<quint8> sceneBand;

    QByteArray toBytes() const;
    // None for bytes of another version, of another kind, or cut short.
    static std::optional<PhotoFeatures> fromBytes(const QByteArray &bytes);

    bool operator==(const PhotoFeatures &) const = default;
};
