#pragma once

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <vector>

struct LuminancePlane;

// One face's place and eyes, as the eye test read them.
struct FaceEyes
{
    QRect box;              // in the pixels of the luminance plane assessed
    double openness = 0;    // mean eye aspect ratio of both eyes
    double darkHeight = 0;  // mean FaceEyeAssessor::darkHeight of both eyes
    double acrossEdges = 0; // mean FaceEyeAssessor::acrossEdges of both eyes
    // mean FaceEyeAssessor::relativeDarkHeight of both eyes
    double relativeDarkHeight = 0;
    double irisDepth = 0; // mean FaceEyeAssessor::irisDepth of both eyes
};

// What the eye test found in one photo.
struct FaceFindings
{
    bool eyesTested = false; // false when the landmark model is missing or unreadable
    int faces = 0;
    int closedEyeFaces = 0;
    // The mean eye aspect ratio of the face with the narrowest eyes; 0 when no
    // face was measured.
    double eyeOpenness = 0;
    // The least dark height (see FaceEyeAssessor::darkHeight) of any face's eyes;
    // 0 when no face was measured.
    double eyeDarkHeight = 0;
    // The least across-edge strength (see FaceEyeAssessor::acrossEdges) of any
    // face's eyes; 0 when no face was measured.
    double eyeAcrossEdges = 0;
    // The largest face found, in the pixels of the luminance plane assessed;
    // empty without a face.
    QRect largestFace;
    // The band of that face's eyes, lids and brows included, in the same pixels:
    // the eye test judges it, so its sharpness is left to that.
    QRect largestFaceEyes;
    // Every face measured, in the detector's order.
    std::vector<FaceEyes> measured;
};

// Where the face models come from and how hard to look.
struct FaceEyeOptions
{
    // Where Debian's libdlib-data puts the 68-point landmark model.
    static QString defaultLandmarkModelPath();

    // The landmark model; without it the eye test is skipped.
    QString landmarkModelPath = defaultLandmarkModelPath();
    // Long edge of the copy that faces are looked for in: the cost grows with its
    // square.
    int detectionLongEdge = 384;
    // A colour frame with less skin-coloured area than this holds no face large
    // enough to be found, and is not searched (the detector is the dearest stage).
    double minimumSkinShare = 0.03;
    // Told once when the model cannot be used; standard error when empty.
    std::function<void(const QString &)> warn;
    // Polled while a photo waits for a model to load: true gives up the wait (the
    // photo is then not eye-tested), so a run that is being stopped never waits
    // for a load. Empty: always wait.
    std::function<bool()> stopRequested;
};

// Finds frontal faces (dlib's HOG detector) in frames with some skin colour and, on each, the 68
// landmarks of the shape model; a face whose eyes are both narrower than a threshold (the eye
// aspect ratio: eyelid gap over eye width) counts as a blink, and the narrowest face's eye
// aspect ratio is kept for a burst to compare with its other frames. The landmarks follow the
// face's shape more than the lids, and often place a shut lid as if half open; what the eye
// region itself shows is kept too: an open eye shows its dark iris and pupil across the gap
// between the lids, a shut one only skin and the line of the lashes. Faces are looked for
// on a small copy of the frame, so only faces of about a fifth of the frame's long
// edge or more are seen; profiles and faces turned far away are not.
//
// The models load on threads of their own: the detector on first use or from
// startLoading(), the landmark model when the first face is found. They are
// shared by all threads: assess() may be called from several threads at once.
class FaceEyeAssessor
{
public:
    // Below this eye aspect ratio an eye counts as closed in a frame judged on its
    // own. Open eyes measure about 0.25 to 0.35 but a smile narrows them to 0.18 or
    // so, and the model rarely puts closed lids closer than 0.12: only a clear
    // blink is called without other frames of the face to compare with (see
    // BurstComparison).
    static constexpr double closedEyeAspectRatio = 0.15;

    explicit FaceEyeAssessor(FaceEyeOptions options = {});
    FaceEyeAssessor(const FaceEyeAssessor &) = delete;
    FaceEyeAssessor &operator=(const FaceEyeAssessor &) = delete;

    // Loads the detector now (waits for it); returns whether the eye test is
    // available (the landmark model's file is there).
    bool prepare() const;
    // Whether the landmark model's file is there; reads nothing.
    bool modelInstalled() const;
    // Starts loading the detector without waiting, so a run loads it while it
    // scans.
    void startLoading() const;
    // image: the colour image (for the skin test); luma: its luminance.
    FaceFindings assess(const QImage &image, const LuminancePlane &luma) const;

    // Share of skin-coloured pixels (a fixed box in YCbCr that holds skin of every
    // complexion under daylight); 1 for a frame without colour, where the test
    // cannot say.
    static double skinShare(const QImage &image);

    // Six eye landmarks in the model's order: outer corner, two upper lid points,
    // inner corner, two lower lid points.
    static double eyeAspectRatio(const std::array<QPointF, 6> &eye);
    // Both eyes of a 68-point face closed (points 36-41 and 42-47)? False for a
    // list of another length.
    static bool eyesClosed(const std::vector<QPointF> &landmarks);
    // The mean aspect ratio of both eyes of a 68-point face; 0 for a list of
    // another length.
    static double eyeOpenness(const std::vector<QPointF> &landmarks);
    // How tall the dark part of an eye is (iris, pupil, lashes), over the eye's
    // width: across the middle of the eye, the pixels near its centre darker than
    // the skin around it, counted per column. An open eye shows its iris across
    // the gap between the lids (about a quarter of the width or more), a shut one
    // only the lashes' thin line; a smile narrows the gap but leaves the iris.
    // The six eye landmarks as for eyeAspectRatio(), in the plane's pixels; 0
    // when the eye is too small or outside the plane.
    static double darkHeight(const LuminancePlane &luma, const std::array<QPointF, 6> &eye);
    // How strongly the eye's middle changes from side to side, over the skin
    // around it: an open eye shows the white on either side of the iris, steps
    // across the eye however dark the iris or the socket; a shut lid is skin
    // shaded from the brow to the cheek, its lashes a line along the eye, and
    // barely changes across. The six eye landmarks as for darkHeight(); 0 when
    // the eye is too small or outside the plane.
    static double acrossEdges(const LuminancePlane &luma, const std::array<QPointF, 6> &eye);
    // How tall the darkest part of the eye's middle is, over the eye's width,
    // read at half its own depth below the skin around it rather than at a fixed
    // share of the skin: a soft or shadowed open eye, whose iris is never much
    // darker than the lids, still shows it across the gap, while a shut lid's
    // lashes stay a thin line however dark they are. The six eye landmarks as
    // for darkHeight(); 0 when the eye is too small, outside the plane, or
    // nothing in it is clearly darker than the skin.
    static double relativeDarkHeight(const LuminancePlane &luma, const std::array<QPointF, 6> &eye);
    // How much deeper the darkest columns of the eye's middle reach than its
    // typical column does, over the skin around it: the pupil and iris of an
    // open eye are a spot darker than the lids and lashes beside them, while a
    // shut lid's lashes are a line about as dark all along the eye, however
    // dark or thick they are. The six eye landmarks as for darkHeight(); 0 when
    // the eye is too small or outside the plane.
    static double irisDepth(const LuminancePlane &luma, const std::array<QPointF, 6> &eye);

private:
    struct Models;
    // Shared with the loading threads, which may outlive this object.
    std::shared_ptr<Models> models;
};
