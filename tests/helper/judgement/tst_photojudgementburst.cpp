#include "GroupDescription.h"

#include "helper/ExifReader.h"
#include "helper/judgement/BurstComparison.h"
#include "helper/judgement/JudgementClusterer.h"
#include "helper/judgement/JudgementEmbedder.h"
#include "helper/judgement/PhotoFeatures.h"
#include "helper/judgement/PhotoGrouper.h"
#include "helper/judgement/PhotoJudge.h"
#include "helper/judgement/SceneBand.h"
#include "helper/judgement/SharpnessMeter.h"

#include <QElapsedTimer>
#include <QtTest>

#include <ctime>

namespace {

// A record built by hand, so that each distance and measure is exactly what a
// row says: `structureShare` of every cell's gradients moved to another
// orientation gives a structure distance of that share; a colour cast of
// `colourCast` in every cell gives a colour distance of colourCast / 24.
// One face found, its eyes measured so: landmark aspect ratio and dark height.
void eyes(PhotoFeatures &f, float aspect, float darkHeight)
{
    f.eyesTested = true;
    f.faceCount = 1;
    f.eyeOpenness = aspect;
    f.eyeDarkHeight = darkHeight;
}

// The luminance's 1st percentile, median and 99th percentile.
void tones(PhotoFeatures &f, float dark, float median, float bright)
{
    f.darkLuma = dark;
    f.medianLuma = median;
    f.brightLuma = bright;
}

// A frame's measures as the helper recorded them from a photograph (the
// detail grid left out): sharpness, at half size, noise; highlights clipped,
// near white, white in any channel; shadows clipped; the 1st percentile, median
// and 99th percentile of the luminance; colour balance; blocks on the analysis
// image and at full scale.
struct Recorded
{
    float sharp, coarse, noise, white, nearWhite, channelWhite, black, dark, median, bright, red,
        blue, blocks, fullScaleBlocks;
};

PhotoFeatures recorded(const Recorded &r)
{
    PhotoFeatures f;
    f.sharpness = r.sharp, f.coarseSharpness = r.coarse, f.noise = r.noise;
    f.highlightClip = r.white, f.nearWhite = r.nearWhite, f.channelClip = r.channelWhite;
    f.shadowClip = r.black;
    tones(f, r.dark, r.median, r.bright);
    f.redBalance = r.red, f.blueBalance = r.blue;
    f.blockiness = r.blocks, f.fullScaleBlocks = r.fullScaleBlocks;
    return f;
}

// A recorded frame whose blocks at full scale step `levels` at their edges.
PhotoFeatures blockSteps(PhotoFeatures f, float levels)
{
    f.fullScaleBlockStep = levels;
    return f;
}

// A recorded frame with its detail at half size along each direction
// (across the columns, the rising diagonal, across the rows, the falling one).
PhotoFeatures directed(PhotoFeatures f, PhotoFeatures::Directions directions)
{
    f.directionalSharpness = directions;
    return f;
}

// A recorded frame with the scene's band of a 64 x 32 plane: each band's
// deviation, and signs drawn from `scene` alone, so that two frames given the
// same scene line up exactly.
PhotoFeatures banded(PhotoFeatures f, std::array<float, 2> deviations, quint32 scene)
{
    f.sceneBandWidth = 64, f.sceneBandHeight = 32;
    f.sceneBandDeviations = deviations;
    f.sceneBand.assign(SceneBand::packedBytes(64, 32), 0);
    for (quint8 &byte : f.sceneBand) {
        scene = scene * 1664525u + 1013904223u;
        byte = quint8(scene >> 24);
    }
    return f;
}

// One more face found at (x, y) over the frame, `size` of its width, its eyes
// measured so; the frame's narrowest eyes follow, as the eye test records them.
void face(PhotoFeatures &f, double x, double y, double size, float aspect)
{
    f.eyesTested = true;
    ++f.faceCount;
    f.faces[f.faceRecords++] = {quint8(255 * x), quint8(255 * y), quint8(255 * size), aspect, 0, 0};
    if (f.eyeOpenness <= 0 || aspect < f.eyeOpenness)
        f.eyeOpenness = aspect;
}

PhotoFeatures record(double structureShare = 0, int colourCast = 0, float colourfulness = 0.1f)
{
    PhotoFeatures f;
    for (int cell = 0; cell < PhotoFeatures::structureGrid * PhotoFeatures::structureGrid; ++cell) {
        f.structure[cell * PhotoFeatures::structureBins] = quint8(200 * (1 - structureShare));
        f.structure[cell * PhotoFeatures::structureBins + 1] = quint8(200 * structureShare);
    }
    f.colourLayout.fill(qint8(colourCast));
    f.colourfulness = colourfulness;
    f.sharpness = 1.0f;
    f.noise = 1.0f;
    f.medianLuma = 0.45f;
    f.brightLuma = 0.9f;
    f.darkLuma = 0.05f;
    return f;
}

// A TIFF structure (little-endian) holding only an EXIF IFD with these ASCII tags.
QByteArray exifWith(const QList<QPair<quint16, QByteArray>> &tags)
{
    QByteArray tiff("II*\0", 4);
    const auto u16 = [&](quint16 v) {
        tiff.append(char(v & 0xff)).append(char(v >> 8));
    };
    const auto u32 = [&](quint32 v) {
        for (int i = 0; i < 4; ++i)
            tiff.append(char((v >> (8 * i)) & 0xff));
    };
    u32(8);
    // IFD0: one entry, the pointer to the EXIF IFD at 26.
    u16(1);
    u16(0x8769), u16(4), u32(1), u32(26);
    u32(0);
    const quint32 valuesAt = 26 + 2 + 12 * quint32(tags.size()) + 4;
    u16(quint16(tags.size()));
    quint32 at = valuesAt;
    for (const auto &[tag, text] : tags) {
        u16(tag), u16(2), u32(quint32(text.size() + 1)), u32(at);
        at += quint32(text.size() + 1);
    }
    u32(0);
    for (const auto &tag : tags)
        tiff.append(tag.second).append('\0');
    return tiff;
}

} // namespace

Q_DECLARE_METATYPE(PhotoFeatures)

class PhotoJudgementBurstTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // A camera two hours ahead of UTC, and this computer in its time zone.
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }

    // Which pairs of frames join: each row sits on one side of a threshold or
    // weight, so moving that threshold or weight moves the row's groups.
    void joining_data()
    {
        QTest::addColumn<PhotoFeatures>("first");
        QTest::addColumn<PhotoFeatures>("second");
        QTest::addColumn<qint64>("gapMsecs");
        QTest::addColumn<QString>("expected");
        // Structure weighs half: 0.56 of it is a combined 0.28, 0.64 a combined 0.32.
        QTest::newRow("structure just under the join distance")
            << record() << record(0.56) << qint64(1000) << "0 1";
        QTest::newRow("structure just over the join distance")
            << record() << record(0.64) << qint64(1000) << "0|1";
        QTest::newRow("layout a little over the join distance")
            << record() << record(0.74) << qint64(1000) << "0|1";
        // Colour weighs a quarter: a full cast is 0.25.
        QTest::newRow("another colour cast, the same layout")
            << record() << record(0, 24) << qint64(1000) << "0 1";
        QTest::newRow("black-and-white beside colour, the same layout")
            << record(0, 0, 0.12f) << record(0, 0, 0.01f) << qint64(1000) << "0|1";
        QTest::newRow("two frames without colour")
            << record(0, 0, 0.012f) << record(0.2, 0, 0.004f) << qint64(1000) << "0 1";
        QTest::newRow("alike, seconds apart") << record() << record(0.4) << qint64(5000) << "0 1";
        QTest::newRow("as alike, three minutes apart")
            << record() << record(0.4) << qint64(180'000) << "0|1";
        // A turnaround changes a frame much, seconds after the last; another
        // subject in the same light and layout (the next face of a gathering)
        // comes half a minute or more later.
        QTest::newRow("much changed, seconds apart")
            << record() << record(0.56) << qint64(8000) << "0 1";
        QTest::newRow("as changed, half a minute apart")
            << record() << record(0.56) << qint64(30'000) << "0|1";
        QTest::newRow("changed a little less, 45 seconds apart")
            << record() << record(0.48) << qint64(45'000) << "0|1";
        QTest::newRow("reframed, half a minute apart")
            << record() << record(0.2) << qint64(30'000) << "0 1";
    }
    void joining()
    {
        QFETCH(PhotoFeatures, first);
        QFETCH(PhotoFeatures, second);
        QFETCH(qint64, gapMsecs);
        QFETCH(QString, expected);
        const std::vector<GroupingPhoto> photos{{0, QStringLiteral("a.jpg"), &first},
                                                {gapMsecs, QStringLiteral("b.jpg"), &second}};
        QCOMPARE(describe(PhotoGrouper().group(photos)), expected);
    }

    // Which frame of a burst is recommended: rows of three frames, each row
    // with one frame that a photographer comparing them would pick.
    void recommendation_data()
    {
        QTest::addColumn<QList<PhotoFeatures>>("frames");
        QTest::addColumn<int>("expected");
        const PhotoFeatures base = record();
        const auto with = [&](auto change) {
            PhotoFeatures f = base;
            change(f);
            return f;
        };
        QTest::newRow("identical frames: the earliest") << QList{base, base, base} << 0;
        QTest::newRow("the sharpest") << QList{with([](auto &f) { f.sharpness = 0.4f; }), base,
                                               with([](auto &f) { f.sharpness = 0.6f; })}
                                      << 1;
        QTest::newRow("a dark scene: the sharpest, every frame dim")
            << QList{with([](auto &f) {
                         f.medianLuma = 0.05f, f.shadowClip = 0.4f, f.sharpness = 0.2f;
                     }),
                     with([](auto &f) {
                         f.medianLuma = 0.05f, f.shadowClip = 0.4f, f.sharpness = 0.6f;
                     }),
                     with([](auto &f) {
                         f.medianLuma = 0.05f, f.shadowClip = 0.4f, f.sharpness = 0.3f;
                     })}
            << 1;
        QTest::newRow("grain read as detail loses to the clean frame")
            << QList{with([](auto &f) { f.noise = 6.0f, f.sharpness = 1.1f; }), base,
                     with([](auto &f) { f.noise = 4.0f, f.sharpness = 1.05f; })}
            << 1;
        // A textured scene at ISO 100 and twice at ISO 800: its grain, a level
        // over the clean frame's, reads as a little more detail at full size.
        QTest::newRow("a level of grain buys no detail")
            << QList{with([](auto &f) {
                         f.noise = 0.99f, f.sharpness = 0.604f, f.coarseSharpness = 0.933f;
                     }),
                     with([](auto &f) {
                         f.noise = 1.88f, f.sharpness = 0.689f, f.coarseSharpness = 0.879f;
                     }),
                     with([](auto &f) {
                         f.noise = 1.89f, f.sharpness = 0.712f, f.coarseSharpness = 0.807f;
                     })}
            << 0;
        // A flat, dim scene at ISO 100, 800, 3200 and 6400: heavy grain lifts the
        // half-size measure by a quarter too.
        QTest::newRow("heavy grain lifts the half size too")
            << QList{with([](auto &f) {
                         f.noise = 3.85f, f.sharpness = 0.800f, f.coarseSharpness = 0.661f;
                     }),
                     with([](auto &f) {
                         f.noise = 0.77f, f.sharpness = 0.458f, f.coarseSharpness = 0.547f;
                     }),
                     with([](auto &f) {
                         f.noise = 5.27f, f.sharpness = 1.053f, f.coarseSharpness = 0.767f;
                     }),
                     with([](auto &f) {
                         f.noise = 1.98f, f.sharpness = 0.538f, f.coarseSharpness = 0.606f;
                     })}
            << 1;
        // Fine texture reads as a few levels of noise, fewer in a frame two stops
        // darker: no grain in the frame exposed right.
        QTest::newRow("texture reads as less noise in a darker frame")
            << QList{with([](auto &f) {
                         f.medianLuma = 0.20f, f.noise = 1.5f;
                         f.sharpness = f.coarseSharpness = 0.95f;
                     }),
                     with([](auto &f) { f.noise = 3.0f, f.coarseSharpness = 1.0f; }),
                     with([](auto &f) {
                         f.noise = 0.6f, f.sharpness = 0.45f, f.coarseSharpness = 0.6f;
                     })}
            << 1;
        // Soft grain at ISO 3200 and 6400 pulled the median of a scene whose
        // tones gather either side of it half a stop down: a darker frame owes
        // none of its extra noise to the exposure, and its grain is no detail.
        QTest::newRow("grain in a frame that reads darker is still grain")
            << QList{with([](auto &f) {
                         f.noise = 0.29f, f.sharpness = 0.390f, f.coarseSharpness = 0.653f;
                     }),
                     with([](auto &f) {
                         f.medianLuma = 0.38f, f.noise = 9.66f, f.sharpness = 1.636f;
                         f.coarseSharpness = 1.220f;
                     }),
                     with([](auto &f) {
                         f.noise = 0.43f, f.sharpness = 0.528f, f.coarseSharpness = 0.760f;
                     }),
                     with([](auto &f) {
                         f.medianLuma = 0.39f, f.noise = 7.20f, f.sharpness = 1.381f;
                         f.coarseSharpness = 1.107f;
                     })}
            << 2;
        // A sharp frame's fine texture reads as most of a level of noise more
        // than a frame smeared along the scene's main lines, nearly as sharp at
        // half size.
        QTest::newRow("texture in the sharp frame beside a smear along its lines")
            << QList{with([](auto &f) {
                         f.noise = 0.34f, f.sharpness = 0.499f, f.coarseSharpness = 0.797f;
                     }),
                     with([](auto &f) {
                         f.noise = 2.87f, f.sharpness = 0.614f, f.coarseSharpness = 0.880f;
                     }),
                     with([](auto &f) {
                         f.noise = 1.11f, f.sharpness = 0.542f, f.coarseSharpness = 0.802f;
                     })}
            << 2;
        // A bright subject: the intended frame sits over middle grey, the
        // darker bracket nearer it.
        QTest::newRow("a bright subject: where the brackets agree, not nearest grey")
            << QList{with([](auto &f) { f.medianLuma = 0.62f, f.highlightClip = 0.01f; }),
                     with([](auto &f) { f.medianLuma = 0.75f, f.highlightClip = 0.02f; }),
                     with([](auto &f) { f.medianLuma = 0.47f, f.highlightClip = 0.002f; }),
                     with([](auto &f) { f.medianLuma = 0.86f, f.highlightClip = 0.15f; })}
            << 0;
        // Heavy grain in a dim scene reads as detail at full size, evenly on every
        // frame; at half size the blurred frames fall behind.
        QTest::newRow("a grainy dim scene: the frame sharp at half size")
            << QList{with([](auto &f) {
                         f.medianLuma = 0.16f, f.noise = 2.2f, f.sharpness = 0.93f;
                         f.coarseSharpness = 0.65f;
                     }),
                     with([](auto &f) {
                         f.medianLuma = 0.16f, f.noise = 2.2f, f.sharpness = 0.91f;
                         f.coarseSharpness = 0.86f;
                     }),
                     with([](auto &f) {
                         f.medianLuma = 0.16f, f.noise = 2.2f, f.sharpness = 0.85f;
                         f.coarseSharpness = 0.70f;
                     })}
            << 1;
        // A bright sunset and its brackets 0.7 stops up and 1.4 down, two frames
        // blurred: the step up reads as 0.4 stops at the median.
        QTest::newRow("a bright scene's step up reads small at the median")
            << QList{with([](auto &f) {
                         tones(f, 0.01f, 0.76f, 0.93f), f.nearWhite = 0.127f, f.noise = 0.28f;
                         f.sharpness = 0.378f, f.coarseSharpness = 0.635f;
                         f.redBalance = 0.093f, f.blueBalance = -2.418f;
                     }),
                     with([](auto &f) {
                         tones(f, 0.0f, 0.43f, 0.59f), f.noise = 0.20f;
                         f.sharpness = 0.394f, f.coarseSharpness = 0.676f;
                         f.redBalance = 0.186f, f.blueBalance = -2.960f;
                     }),
                     with([](auto &f) {
                         tones(f, 0.01f, 0.65f, 0.91f), f.nearWhite = 0.096f, f.noise = 0.20f;
                         f.sharpness = 0.203f, f.coarseSharpness = 0.430f;
                         f.redBalance = 0.176f, f.blueBalance = -2.652f;
                     }),
                     with([](auto &f) {
                         tones(f, 0.01f, 0.67f, 0.92f), f.nearWhite = 0.105f, f.noise = 0.28f;
                         f.sharpness = 0.390f, f.coarseSharpness = 0.691f;
                         f.redBalance = 0.177f, f.blueBalance = -2.650f;
                     }),
                     with([](auto &f) {
                         tones(f, 0.01f, 0.67f, 0.91f), f.nearWhite = 0.102f, f.noise = 0.21f;
                         f.sharpness = 0.246f, f.coarseSharpness = 0.509f;
                         f.redBalance = 0.177f, f.blueBalance = -2.671f;
                     })}
            << 3;
        // A dark mass beside a lit background: the median sits in the gap between
        // them, where a small reframing moves it as far as the exposure does, and
        // the other middle tones (30th to 70th percentile) tell the exposure.
        const auto split = [&](float median, std::array<quint8, 5> middle, float sharpness) {
            return with([&](auto &f) {
                f.darkLuma = 0, f.medianLuma = median, f.middleTones = middle;
                f.sharpness = sharpness;
            });
        };
        QTest::newRow("a split scene: 0.8 stop darker, its median reframed")
            << QList{split(0.16f, {9, 20, 41, 72, 90}, 1.0f),
                     split(0.15f, {5, 13, 38, 54, 69}, 1.05f),
                     split(0.16f, {9, 20, 41, 72, 90}, 0.5f)}
            << 0;
        QTest::newRow("a split scene: the median jumps the gap, the exposure holds")
            << QList{split(0.27f, {9, 20, 70, 72, 90}, 0.9f),
                     split(0.16f, {9, 21, 41, 73, 91}, 1.0f),
                     split(0.27f, {9, 20, 70, 72, 90}, 0.5f)}
            << 1;
        // A subject in focus in one frame only: its fine texture (moss) reads as
        // levels of noise that no sibling, as sharp elsewhere but blurred where
        // the frames differ, witnesses as grain, and its sharpness is read with
        // that texture left in.
        const auto mossy = [&](float noise, float sharpness, float withNoise, double subject) {
            return with([&](auto &f) {
                f.noise = noise, f.sharpness = sharpness, f.sharpnessWithNoise = withNoise;
                f.coarseSharpness = 2.2f;
                f.detail.fill(SharpnessMeter::encodeDetail(0.3));
                for (int y = 6; y < 10; ++y)
                    for (int x = 6; x < 10; ++x)
                        f.detail[std::size_t(y * PhotoFeatures::detailGrid + x)] =
                            SharpnessMeter::encodeDetail(subject);
            });
        };
        QTest::newRow("a subject's texture read as noise, its siblings blurred there")
            << QList{mossy(0.9f, 1.6f, 1.62f, 0.4), mossy(5.6f, 1.37f, 1.6f, 1.0),
                     mossy(1.0f, 1.58f, 1.6f, 0.45)}
            << 1;
        // A copy 0.6 stops brighter that blows a channel over 6 % of the frame:
        // the frame exposed right sets the tone, and the shadows the copy
        // brightened show detail in their cells that the frame exposed right
        // holds too, in levels the step does not give it.
        const auto shadowed = [&](float median, float shadowDetail, float clipped) {
            return with([&](auto &f) {
                f.medianLuma = median, f.channelClip = clipped, f.highlightClip = clipped / 2;
                f.noise = 0;
                f.detail.fill(SharpnessMeter::encodeDetail(0.3));
                for (int cell = 0; cell < 3 * PhotoFeatures::detailGrid; ++cell)
                    f.detail[std::size_t(cell)] = SharpnessMeter::encodeDetail(shadowDetail);
            });
        };
        QTest::newRow("a brighter copy's shadows are no detail the frame lacks")
            << QList{shadowed(0.55f, 0.9f, 0.06f), shadowed(0.45f, 0.1f, 0)} << 1;
        // Three frames 1.3-1.7 stops too dark, nothing darker, against one that
        // keeps the whole range.
        QTest::newRow("most frames too dark: the one exposed right")
            << QList{with([](auto &f) {
                         f.medianLuma = 0.28f, f.darkLuma = 0.16f, f.brightLuma = 0.38f;
                     }),
                     with([](auto &f) {
                         f.medianLuma = 0.49f, f.darkLuma = 0.30f, f.brightLuma = 0.65f;
                     }),
                     with([](auto &f) {
                         f.medianLuma = 0.31f, f.darkLuma = 0.18f, f.brightLuma = 0.44f;
                     }),
                     with([](auto &f) {
                         f.medianLuma = 0.32f, f.darkLuma = 0.19f, f.brightLuma = 0.44f;
                     })}
            << 1;
        QTest::newRow("an even split: the half exposed right")
            << QList{with([](auto &f) { f.medianLuma = 0.31f, f.sharpness = 1.0f; }),
                     with([](auto &f) { f.medianLuma = 0.47f, f.sharpness = 0.97f; }),
                     with([](auto &f) { f.medianLuma = 0.30f, f.sharpness = 0.5f; }),
                     with([](auto &f) { f.medianLuma = 0.47f, f.sharpness = 0.5f; })}
            << 1;
        // A dark subject with a bracket either side: the darkness is meant.
        QTest::newRow("a dark subject: where the brackets agree, not nearest grey")
            << QList{with([](auto &f) { f.medianLuma = 0.45f, f.darkLuma = 0.10f; }),
                     with([](auto &f) { f.medianLuma = 0.29f, f.darkLuma = 0.04f; }),
                     with([](auto &f) { f.medianLuma = 0.19f, f.darkLuma = 0.01f; }),
                     with([](auto &f) {
                         f.medianLuma = 0.29f, f.darkLuma = 0.04f, f.sharpness = 0.4f;
                     })}
            << 1;
        QTest::newRow("a smile is no blink")
            << QList{with([](auto &f) { f.eyeOpenness = 0.19f, f.sharpness = 1.0f; }),
                     with([](auto &f) { f.eyeOpenness = 0.21f, f.sharpness = 0.8f; }),
                     with([](auto &f) { f.eyeOpenness = 0.20f, f.sharpness = 0.7f; })}
            << 0;
        // The landmarks read these shut lids as barely narrowed; the eyes show no
        // iris.
        QTest::newRow("shut lids read as open by the landmarks")
            << QList{with([](auto &f) { eyes(f, 0.24f, 0.06f), f.sharpness = 1.0f; }),
                     with([](auto &f) { eyes(f, 0.25f, 0.30f), f.sharpness = 0.85f; }),
                     with([](auto &f) { eyes(f, 0.23f, 0.07f), f.sharpness = 0.95f; })}
            << 1;
        QTest::newRow("a smile narrows the eyes but keeps the iris")
            << QList{with([](auto &f) {
                         eyes(f, 0.25f, 0.30f), f.sharpness = f.coarseSharpness = 0.7f;
                     }),
                     with([](auto &f) {
                         eyes(f, 0.19f, 0.25f), f.sharpness = f.coarseSharpness = 1.0f;
                     }),
                     with([](auto &f) {
                         eyes(f, 0.25f, 0.28f), f.sharpness = f.coarseSharpness = 0.6f;
                     })}
            << 1;
        QTest::newRow("the landmarks read the sharp open frame narrower than blurred ones")
            << QList{with([](auto &f) {
                         eyes(f, 0.16f, 0.21f), f.sharpness = f.coarseSharpness = 1.0f;
                     }),
                     with([](auto &f) {
                         eyes(f, 0.23f, 0.23f), f.sharpness = f.coarseSharpness = 0.7f;
                     }),
                     with([](auto &f) {
                         eyes(f, 0.22f, 0.25f), f.sharpness = f.coarseSharpness = 0.55f;
                     })}
            << 0;
        // A face 0.7 stops darker reads its open eye's dark taller against the
        // darker lid skin (a photograph's: 0.26 against 0.21; here a little more).
        QTest::newRow("a darker copy's eyes read wider: no narrowing in the frame exposed right")
            << QList{with([](auto &f) { eyes(f, 0.19f, 0.26f), f.medianLuma = 0.36f; }),
                     with([](auto &f) { eyes(f, 0.18f, 0.19f); })}
            << 1;
        QTest::newRow("a blink in the frame exposed right is told against a darker frame")
            << QList{with([](auto &f) { eyes(f, 0.25f, 0.30f), f.medianLuma = 0.36f; }),
                     with([](auto &f) { eyes(f, 0.24f, 0.06f); })}
            << 0;
        QTest::newRow("no iris seen in any frame: the landmarks decide")
            << QList{with([](auto &f) { eyes(f, 0.25f, 0.02f), f.sharpness = 0.85f; }),
                     with([](auto &f) { eyes(f, 0.24f, 0.0f), f.sharpness = 1.0f; }),
                     with([](auto &f) { eyes(f, 0.25f, 0.05f), f.sharpness = 0.8f; })}
            << 1;
        QTest::newRow("the sharpest frame lost the face the others show")
            << QList{with([](auto &f) { eyes(f, 0.25f, 0.30f), f.sharpness = 0.85f; }),
                     with([](auto &f) { f.eyesTested = true, f.sharpness = 1.0f; }),
                     with([](auto &f) { eyes(f, 0.25f, 0.30f), f.sharpness = 0.8f; })}
            << 0;
        QTest::newRow("one frame shows the face and its iris, the others lost it")
            << QList{with([](auto &f) { eyes(f, 0.25f, 0.30f), f.sharpness = 0.85f; }),
                     with([](auto &f) { f.eyesTested = true, f.sharpness = 1.0f; }),
                     with([](auto &f) { f.eyesTested = true, f.sharpness = 0.9f; })}
            << 0;
        QTest::newRow("a stray face without an iris in one frame only")
            << QList{with([](auto &f) { eyes(f, 0.25f, 0.02f), f.sharpness = 0.85f; }),
                     with([](auto &f) { f.eyesTested = true, f.sharpness = 1.0f; }),
                     with([](auto &f) { f.eyesTested = true, f.sharpness = 0.9f; })}
            << 1;
        // Canvas weave, moss or fur that the blurred siblings smooth away reads
        // as grain in the sharp frame; grain would not go with a blur.
        QTest::newRow("fine texture the blur took away is no grain")
            << QList{with([](auto &f) {
                         f.noise = 0.38f, f.sharpness = 0.45f, f.coarseSharpness = 0.5f;
                     }),
                     with([](auto &f) {
                         f.noise = 2.87f, f.sharpness = 1.0f, f.coarseSharpness = 1.0f;
                     }),
                     with([](auto &f) {
                         f.noise = 0.5f, f.sharpness = 0.5f, f.coarseSharpness = 0.55f;
                     })}
            << 1;
        // A clean burst: the full scale sees a blur of a pixel that the halved one
        // hardly shows, and is the larger share of the comparison.
        QTest::newRow("a clean burst: the full scale decides")
            << QList{with([](auto &f) {
                         f.noise = 0.0f, f.sharpness = 1.0f, f.coarseSharpness = 0.6f;
                     }),
                     with([](auto &f) {
                         f.noise = 0.0f, f.sharpness = 0.8f, f.coarseSharpness = 1.0f;
                     }),
                     with([](auto &f) {
                         f.noise = 0.0f, f.sharpness = 0.5f, f.coarseSharpness = 0.5f;
                     })}
            << 0;
        // Eyes showing 60 % of the iris the open frame shows are narrowed, not
        // shut: they pay by their share, more than a soft open frame pays for its
        // blur, and a frame that blinked pays the most.
        QTest::newRow("eyes showing 60 % of the iris are narrowed, not shut")
            << QList{with([](auto &f) {
                         eyes(f, 0.25f, 0.30f), f.sharpness = f.coarseSharpness = 0.29f;
                     }),
                     with([](auto &f) {
                         eyes(f, 0.22f, 0.18f), f.sharpness = f.coarseSharpness = 1.0f;
                     }),
                     with([](auto &f) {
                         eyes(f, 0.20f, 0.05f), f.sharpness = f.coarseSharpness = 0.8f;
                     })}
            << 0;
        // Two frames show a face (its eyes in shadow, no iris to read); the
        // sharpest lost it.
        QTest::newRow("two frames show the face, the sharpest lost it")
            << QList{with([](auto &f) { eyes(f, 0.25f, 0.02f), f.sharpness = 0.85f; }),
                     with([](auto &f) { f.eyesTested = true, f.sharpness = 1.0f; }),
                     with([](auto &f) { eyes(f, 0.25f, 0.03f), f.sharpness = 0.8f; })}
            << 0;
        // Saved once at a low quality and again at the camera's: the blocks show
        // at full scale only, and their edges read as a little more detail.
        QTest::newRow("blocks only the full scale shows")
            << QList{with([](auto &f) { f.fullScaleBlocks = 0.15f, f.sharpness = 0.9f; }),
                     with([](auto &f) { f.fullScaleBlocks = 0.16f; }),
                     with([](auto &f) { f.fullScaleBlocks = 1.2f, f.sharpness = 1.05f; })}
            << 1;
        QTest::newRow("block edges read as detail buy nothing")
            << QList{with([](auto &f) {
                         f.fullScaleBlocks = 0.3f, f.sharpness = f.coarseSharpness = 0.5f;
                     }),
                     with([](auto &f) { f.fullScaleBlocks = 0.16f, f.coarseSharpness = 1.0f; }),
                     with([](auto &f) {
                         f.fullScaleBlocks = 0.55f, f.sharpness = f.coarseSharpness = 1.4f;
                     })}
            << 1;
        // A regular texture: its fine steps show at full scale in the sharp frame
        // alone, as its blurred siblings smoothed them away.
        QTest::newRow("a sharp frame's own fine steps are no blocks")
            << QList{with([](auto &f) {
                         tones(f, 0.18f, 0.46f, 0.55f), f.noise = 0, f.fullScaleBlocks = 0.298f;
                         f.sharpness = 0.181f, f.coarseSharpness = 0.372f;
                     }),
                     with([](auto &f) {
                         tones(f, 0.18f, 0.46f, 0.55f), f.noise = 0, f.fullScaleBlocks = 0.206f;
                         f.sharpness = 0.235f, f.coarseSharpness = 0.411f;
                     }),
                     with([](auto &f) {
                         tones(f, 0.18f, 0.46f, 0.55f), f.noise = 0, f.fullScaleBlocks = 0.624f;
                         f.sharpness = 0.549f, f.coarseSharpness = 0.707f;
                     }),
                     with([](auto &f) {
                         tones(f, 0.18f, 0.46f, 0.55f), f.noise = 0, f.fullScaleBlocks = 0.253f;
                         f.sharpness = 0.239f, f.coarseSharpness = 0.404f;
                     })}
            << 2;
        // Focus caught on the wall behind the face: the frame holds the most
        // detail, but not on the face a portrait is kept for.
        QTest::newRow("focus behind the face loses to the face in focus")
            << QList{with([](auto &f) {
                         eyes(f, 0.30f, 0.30f), f.noise = 0.2f, f.faceSharpness = 0.12f;
                         f.coarseSharpness = 1.0f;
                     }),
                     with([](auto &f) {
                         eyes(f, 0.30f, 0.30f), f.noise = 0.2f, f.faceSharpness = 0.30f;
                         f.sharpness = f.coarseSharpness = 0.8f;
                     }),
                     with([](auto &f) {
                         eyes(f, 0.30f, 0.30f), f.noise = 0.2f, f.faceSharpness = 0.15f;
                         f.sharpness = f.coarseSharpness = 0.7f;
                     })}
            << 1;
        // The eyes show no iris (in shadow); the landmarks read the shut lids as
        // wider than the open eyes, but only the open eyes step across from the
        // white to the iris.
        QTest::newRow("no iris seen: the white beside it tells the blink")
            << QList{with([](auto &f) { eyes(f, 0.28f, 0.05f), f.eyeAcrossEdges = 0.05f; }),
                     with([](auto &f) {
                         eyes(f, 0.25f, 0.06f), f.eyeAcrossEdges = 0.12f, f.sharpness = 0.9f;
                     }),
                     with([](auto &f) {
                         eyes(f, 0.27f, 0.04f), f.eyeAcrossEdges = 0.055f, f.sharpness = 0.95f;
                     })}
            << 1;
        // A soft face looking down: no iris clears the dark floor, and the shut
        // lids' crisp lash lines step across more than the open eyes and make the
        // blink frames the sharper. Read at half its own depth, the open eye's
        // dark is as tall as the gap; the lashes stay a thin line.
        const auto softFace = [](PhotoFeatures &f, float aspect, float dark, float across,
                                 float relative, float sharpness, float coarse) {
            face(f, 0.45, 0.45, 0.3, aspect);
            f.faces[0].darkHeight = f.eyeDarkHeight = dark;
            f.faces[0].acrossEdges = f.eyeAcrossEdges = across;
            f.faces[0].relativeDarkHeight = relative;
            f.noise = 0.2f, f.faceSharpness = 0.067f;
            f.sharpness = sharpness, f.coarseSharpness = coarse;
        };
        QTest::newRow("no iris seen: the dark at half its depth tells the blink")
            << QList{with([&](auto &f) {
                         softFace(f, 0.26f, 0.05f, 0.099f, 0.087f, 0.093f, 0.206f);
                     }),
                     with([&](auto &f) {
                         softFace(f, 0.19f, 0.05f, 0.108f, 0.087f, 0.091f, 0.207f);
                     }),
                     with([&](auto &f) {
                         softFace(f, 0.29f, 0.01f, 0.059f, 0.340f, 0.060f, 0.149f);
                     }),
                     with([&](auto &f) {
                         softFace(f, 0.31f, 0.0f, 0.053f, 0.329f, 0.037f, 0.107f);
                     })}
            << 2;
        // Moss in focus on the subject reads as noise; the siblings, as sharp
        // elsewhere, lost it with their focus.
        QTest::newRow("the subject's own texture is no grain")
            << QList{with([](auto &f) { f.noise = 0.3f, f.detail.fill(100); }), with([](auto &f) {
                         f.noise = 2.5f, f.detail.fill(100);
                         for (int y = 6; y < 10; ++y)
                             for (int x = 6; x < 10; ++x)
                                 f.detail[std::size_t(y * PhotoFeatures::detailGrid + x)] = 160;
                     }),
                     with([](auto &f) { f.noise = 0.3f, f.detail.fill(100); })}
            << 1;
        // A subject in focus in one frame only lifts a few cells far above the
        // siblings', besides a little texture in the flat cells that reads as
        // noise: the surplus lies where noise does not, so it is detail.
        const auto focused = [&](float noise, quint8 flat, quint8 subject) {
            return with([=](auto &f) {
                f.noise = noise, f.sharpness = subject > 150 ? 1.15f : 1.0f;
                f.sharpnessWithNoise = f.sharpness, f.coarseSharpness = 2.2f;
                for (int cell = 0; cell < PhotoFeatures::detailGrid * PhotoFeatures::detailGrid;
                     ++cell)
                    f.detail[std::size_t(cell)] = cell % 2 ? 140 : flat;
                for (int y = 6; y < 10; ++y)
                    for (int x = 6; x < 10; ++x)
                        f.detail[std::size_t(y * PhotoFeatures::detailGrid + x)] = subject;
            });
        };
        QTest::newRow("a subject in focus in one frame is no grain")
            << QList{focused(0.3f, 60, 140), focused(0.45f, 64, 190), focused(0.3f, 60, 140)} << 1;
        // A pale wall sits at the white level; a colour cast, or a recompression,
        // moved it a few levels under, so that frame alone reads as unclipped.
        QTest::newRow("a cast moved a pale surface just under white")
            << QList{with([](auto &f) {
                         f.highlightClip = 0.23f, f.nearWhite = 0.233f;
                         f.redBalance = -0.61f, f.blueBalance = 0.27f;
                     }),
                     with([](auto &f) {
                         f.nearWhite = 0.242f, f.sharpness = 0.97f;
                         f.redBalance = -0.85f, f.blueBalance = 0.38f;
                     }),
                     with([](auto &f) {
                         f.highlightClip = 0.23f, f.nearWhite = 0.232f, f.sharpness = 0.5f;
                         f.redBalance = -0.61f, f.blueBalance = 0.27f;
                     })}
            << 0;
        QTest::newRow("a recompression moved a pale surface just under white")
            << QList{with([](auto &f) {
                         f.highlightClip = 0.24f, f.nearWhite = 0.247f, f.blockiness = 0.11f;
                         f.sharpness = 0.93f;
                     }),
                     with([](auto &f) {
                         f.highlightClip = 0.21f, f.nearWhite = 0.21f, f.blockiness = 0.10f;
                     }),
                     with([](auto &f) { f.nearWhite = 0.205f, f.blockiness = 0.25f; })}
            << 1;
        // A near-white scene, blurred once and twice brightened by 0.6-0.7 stops:
        // its median, on the shoulder of the tone curve, moves by 0.15 stops, its
        // darkest tones by 0.6, and the channels draw together towards white.
        // Neither brightened frame blows more than the frame exposed the camera's
        // way, so the sharper of them, which took more light, is kept.
        QTest::newRow("a near-white scene's step shows in its darkest tones")
            << QList{with([](auto &f) {
                         tones(f, 0.41f, 0.91f, 0.94f), f.nearWhite = 0.675f;
                         f.sharpness = 0.236f, f.coarseSharpness = 0.328f, f.noise = 0;
                         f.redBalance = -0.518f, f.blueBalance = -0.066f;
                     }),
                     with([](auto &f) {
                         tones(f, 0.51f, 0.96f, 0.96f), f.nearWhite = 0.648f;
                         f.sharpness = 0.370f, f.coarseSharpness = 0.441f, f.noise = 0;
                         f.redBalance = -0.442f, f.blueBalance = -0.030f;
                     }),
                     with([](auto &f) {
                         tones(f, 0.49f, 0.95f, 0.95f), f.nearWhite = 0.645f;
                         f.sharpness = 0.412f, f.coarseSharpness = 0.502f, f.noise = 0;
                         f.redBalance = -0.466f, f.blueBalance = -0.028f;
                     }),
                     with([](auto &f) {
                         tones(f, 0.41f, 0.91f, 0.94f), f.nearWhite = 0.643f;
                         f.sharpness = 0.386f, f.coarseSharpness = 0.482f, f.noise = 0;
                         f.redBalance = -0.546f, f.blueBalance = -0.065f;
                     })}
            << 2;
        // A pale surface just under white in the frame exposed right; the brighter
        // frame, its median a third of a stop up, pushed it into white.
        QTest::newRow("a brighter frame clips what a darker one kept under white")
            << QList{with([](auto &f) {
                         f.medianLuma = 0.70f, f.highlightClip = 0.10f, f.nearWhite = 0.35f;
                     }),
                     with([](auto &f) {
                         f.medianLuma = 0.78f, f.highlightClip = 0.32f, f.nearWhite = 0.59f;
                         f.sharpness = 1.2f;
                     }),
                     with([](auto &f) {
                         f.medianLuma = 0.70f, f.highlightClip = 0.10f, f.nearWhite = 0.33f;
                         f.sharpness = 0.4f;
                     })}
            << 0;
        // Three casts of 19-22 % over a scene with a blown sky: the strongest
        // moves the sky far under white, the others a few levels.
        QTest::newRow("casts in most frames, one moving the sky far under white")
            << QList{with([](auto &f) {
                         tones(f, 0.13f, 0.31f, 0.94f), f.nearWhite = 0.215f, f.noise = 0;
                         f.sharpness = 0.380f, f.coarseSharpness = 0.458f;
                         f.redBalance = -0.877f, f.blueBalance = 0.070f;
                     }),
                     with([](auto &f) {
                         tones(f, 0.12f, 0.28f, 0.98f), f.noise = 0;
                         f.highlightClip = 0.238f, f.nearWhite = 0.242f;
                         f.sharpness = 0.378f, f.coarseSharpness = 0.423f;
                         f.redBalance = -0.598f, f.blueBalance = 0.260f;
                     }),
                     with([](auto &f) {
                         tones(f, 0.11f, 0.24f, 0.88f), f.noise = 0;
                         f.sharpness = 0.380f, f.coarseSharpness = 0.418f;
                         f.redBalance = -0.308f, f.blueBalance = 0.568f;
                     }),
                     with([](auto &f) {
                         tones(f, 0.11f, 0.27f, 0.98f), f.nearWhite = 0.207f, f.noise = 0;
                         f.sharpness = 0.379f, f.coarseSharpness = 0.436f;
                         f.redBalance = -0.593f, f.blueBalance = 0.083f;
                     })}
            << 1;
        // Two casts in a burst of four, a warm and a magenta one: both lift the
        // red, so the median of the red lands on theirs.
        QTest::newRow("two casts in four frames")
            << QList{with([](auto &f) {
                         f.redBalance = -0.5f, f.blueBalance = 0.2f, f.sharpness = 0.95f;
                     }),
                     with([](auto &f) { f.redBalance = -0.4f, f.blueBalance = 0.1f; }),
                     with([](auto &f) {
                         f.redBalance = -0.4f, f.blueBalance = 0.3f, f.sharpness = 0.97f;
                     }),
                     with([](auto &f) {
                         f.redBalance = -0.5f, f.blueBalance = 0.2f, f.sharpness = 0.5f;
                     })}
            << 0;
        // A sepia print, twice 1.2-1.4 stops too dark: darker, its tint deepens.
        QTest::newRow("a toned print's tint deepens with a darker exposure")
            << QList{with([](auto &f) {
                         tones(f, 0.08f, 0.29f, 0.51f), f.noise = 0.21f;
                         f.sharpness = 0.180f, f.coarseSharpness = 0.442f;
                         f.redBalance = 1.256f, f.blueBalance = -2.733f;
                     }),
                     with([](auto &f) {
                         tones(f, 0.08f, 0.27f, 0.50f), f.noise = 0.21f;
                         f.sharpness = 0.448f, f.coarseSharpness = 0.755f;
                         f.redBalance = 1.273f, f.blueBalance = -2.756f;
                     }),
                     with([](auto &f) {
                         tones(f, 0.13f, 0.42f, 0.77f), f.noise = 0.28f;
                         f.sharpness = 0.416f, f.coarseSharpness = 0.735f;
                         f.redBalance = 1.200f, f.blueBalance = -2.355f;
                     })}
            << 2;
        // A pattern in one frame read as a small face with narrow eyes: the
        // burst's subject is the face every frame shows.
        QTest::newRow("a face in one frame only is not the subject")
            << QList{with([](auto &f) { face(f, 0.5, 0.4, 0.2, 0.28f), f.sharpness = 0.85f; }),
                     with([](auto &f) {
                         face(f, 0.52, 0.41, 0.2, 0.28f), face(f, 0.1, 0.8, 0.06, 0.12f);
                     }),
                     with([](auto &f) { face(f, 0.49, 0.4, 0.2, 0.27f), f.sharpness = 0.8f; })}
            << 1;
        // Two people: the one with narrower eyes is open in every frame, the
        // other half shuts them in the sharpest frame.
        QTest::newRow("each face against its own open eyes")
            << QList{with([](auto &f) {
                         face(f, 0.3, 0.4, 0.15, 0.32f), face(f, 0.7, 0.4, 0.15, 0.22f);
                         f.sharpness = 0.9f;
                     }),
                     with([](auto &f) {
                         face(f, 0.31, 0.4, 0.15, 0.20f), face(f, 0.7, 0.41, 0.15, 0.22f);
                     }),
                     with([](auto &f) {
                         face(f, 0.3, 0.41, 0.15, 0.32f), face(f, 0.69, 0.4, 0.15, 0.22f);
                         f.sharpness = 0.8f;
                     })}
            << 0;
        // A laughing face, its eyes narrowed: the shut lids' lashes read as
        // tall, as dark and as wide as the narrowed open eyes, but the open
        // eyes' pupils reach far deeper than anything else along the eye.
        const auto measuredFace = [](PhotoFeatures &f, float aspect, float dark, float across,
                                     float relative, float iris, float sharpness, float coarse,
                                     float faceSharpness) {
            face(f, 0.45, 0.45, 0.3, aspect);
            f.faces[0].darkHeight = f.eyeDarkHeight = dark;
            f.faces[0].acrossEdges = f.eyeAcrossEdges = across;
            f.faces[0].relativeDarkHeight = relative;
            f.faces[0].irisDepth = iris;
            f.noise = 0.07f, f.faceSharpness = faceSharpness;
            f.sharpness = sharpness, f.coarseSharpness = coarse;
        };
        QTest::newRow("lashes as dark as a narrowed eye: the pupil's depth tells the blink")
            << QList{with([&](auto &f) {
                         measuredFace(f, 0.31f, 0.14f, 0.150f, 0.247f, 0.272f, 0.077f, 0.232f,
                                      0.046f);
                     }),
                     with([&](auto &f) {
                         measuredFace(f, 0.32f, 0.26f, 0.162f, 0.295f, 0.289f, 0.123f, 0.303f,
                                      0.057f);
                     }),
                     with([&](auto &f) {
                         measuredFace(f, 0.30f, 0.25f, 0.179f, 0.282f, 0.514f, 0.121f, 0.310f,
                                      0.056f);
                     })}
            << 2;
        // A backlit portrait: a vertical smear draws the lashes into the pupil's
        // column and makes it read deeper than in the sharp frame, which is no
        // blink for that.
        QTest::newRow("a pupil read deeper in a blurred frame makes no blink")
            << QList{with([&](auto &f) {
                         measuredFace(f, 0.30f, 0.37f, 0.204f, 0.400f, 0.359f, 0.246f, 0.505f,
                                      0.170f);
                     }),
                     with([&](auto &f) {
                         measuredFace(f, 0.33f, 0.44f, 0.212f, 0.439f, 0.235f, 0.211f, 0.505f,
                                      0.149f);
                     }),
                     with([&](auto &f) {
                         measuredFace(f, 0.34f, 0.43f, 0.252f, 0.452f, 0.214f, 0.309f, 0.567f,
                                      0.260f);
                     })}
            << 2;
        QTest::newRow("a blink against the same face open")
            << QList{with([](auto &f) { f.eyeOpenness = 0.11f, f.sharpness = 1.0f; }),
                     with([](auto &f) { f.eyeOpenness = 0.27f, f.sharpness = 0.85f; }),
                     with([](auto &f) { f.eyeOpenness = 0.12f, f.sharpness = 0.95f; })}
            << 1;
        // A white balance that drifts a little from frame to frame is no cast: a
        // frame 3 % sharper wins with its balance 0.035 off, and loses with 0.045.
        QTest::newRow("a balance within the allowance costs nothing")
            << QList{base, with([](auto &f) { f.redBalance = 0.035f, f.sharpness = 1.03f; }), base}
            << 1;
        QTest::newRow("a balance just past the allowance costs")
            << QList{base, with([](auto &f) { f.redBalance = 0.045f, f.sharpness = 1.03f; }), base}
            << 0;
        // Two frames, the face found in one: with its iris showing, it is the
        // subject that the other frame lost; without, a stray detection.
        QTest::newRow("two frames: the face and its iris found in one")
            << QList{with([](auto &f) { f.eyesTested = true; }),
                     with([](auto &f) { eyes(f, 0.25f, 0.30f), f.sharpness = 0.85f; })}
            << 1;
        // Noise clipped at black lifts a dark channel's mean: two grainy copies
        // of a dark scene agree on a balance the clean frame does not share.
        QTest::newRow("grain moves two copies' balance alike")
            << QList{with([](auto &f) {
                         f.noise = 1.1f, f.redBalance = 0.25f, f.blueBalance = 0.15f;
                     }),
                     with([](auto &f) {
                         f.noise = 1.5f, f.redBalance = 0.27f, f.blueBalance = 0.13f;
                     }),
                     with([](auto &f) { f.noise = 0.2f; })}
            << 2;
        QTest::newRow("two frames apart in balance: the cleaner sets it")
            << QList{with([](auto &f) {
                         f.noise = 0.6f, f.redBalance = 0.2f, f.blueBalance = 0.1f;
                     }),
                     with([](auto &f) { f.noise = 0.2f; })}
            << 1;
        // White noise over a yellow flower, whose blue is a fourteenth of its
        // green: clipped at black, it lifts that blue's mean by a third and
        // more, alike in both copies, where the colour barely moves.
        QTest::newRow("grain lifts a channel the scene hardly holds")
            << QList{with([](auto &f) {
                         f.noise = 0.19f, f.redBalance = 1.328f, f.blueBalance = -2.587f;
                     }),
                     with([](auto &f) {
                         f.noise = 0.97f, f.redBalance = 1.331f, f.blueBalance = -2.280f;
                     }),
                     with([](auto &f) {
                         f.noise = 1.50f, f.redBalance = 1.329f, f.blueBalance = -2.033f;
                     })}
            << 0;
        // A dim scene and the same frame with a little more grain, exposed
        // alike: the grain lifts a third of the pixels at black off it.
        QTest::newRow("grain lifts pixels off black: no shadows kept")
            << QList{with([](auto &f) { f.noise = 3.14f, f.shadowClip = 0.040f; }),
                     with([](auto &f) { f.noise = 3.52f, f.shadowClip = 0.024f; })}
            << 0;
        // The same frame with a little grain added reads 3 % more noise and as
        // sharp: scored alike, the grain makes it the worse picture.
        QTest::newRow("scored alike: the noisier pays")
            << QList{with([](auto &f) { f.noise = 2.03f; }), with([](auto &f) { f.noise = 1.97f; })}
            << 1;
        // Saved again at 85, a frame reads a little less noise: no better picture.
        QTest::newRow("scored alike: another save's smoothing is no cleaner frame")
            << QList{with([](auto &f) { f.noise = 2.03f, f.saveQuality = 95; }),
                     with([](auto &f) { f.noise = 1.97f, f.saveQuality = 85; })}
            << 0;
        // A frame's noise, its sharpness with the noise taken out and left in,
        // its half-size sharpness and its blocks at full scale.
        const auto read = [&](float noise, float sharp, float withNoise, float coarse,
                              float fullScaleBlocks) {
            PhotoFeatures f = base;
            f.noise = noise, f.sharpness = sharp, f.sharpnessWithNoise = withNoise;
            f.coarseSharpness = coarse, f.fullScaleBlocks = fullScaleBlocks;
            return f;
        };
        // HR_RoughPaper and its copy under white noise of 3 levels, as the
        // helper read them: the paper's texture reads as 9 levels of noise, the
        // copy 4 % more, and leads by 0.04 where its extra noise holds 0.14 of
        // the measure with the noise left in.
        const PhotoFeatures roughPaper = read(8.935f, 3.150f, 6.047f, 2.219f, 0);
        QTest::newRow("a lead within the extra noise's share: the noisier pays")
            << QList{read(9.293f, 3.186f, 6.222f, 2.448f, 0), roughPaper} << 1;
        // Its lead beyond that share is detail the cleaner frame lacks.
        QTest::newRow("a lead beyond the extra noise's share: the sharper")
            << QList{read(9.293f, 3.350f, 6.386f, 2.448f, 0), roughPaper} << 0;
        // A recompression rounds the noise away with the detail and shows its
        // blocks at full scale: it witnesses no noise in the frame it came from.
        QTest::newRow("a lead within the extra noise's share over a recompression")
            << QList{read(2.0f, 1.00f, 1.5f, 1.0f, 0.3f), read(1.5f, 0.98f, 1.2f, 1.0f, 2.0f)} << 0;
        // Under a per cent apart, the noise measure reads a fine texture alike.
        QTest::newRow("scored alike: noise read alike")
            << QList{with([](auto &f) { f.noise = 8.86f; }), with([](auto &f) { f.noise = 8.84f; })}
            << 0;
        QTest::newRow("two frames: a stray face without an iris in one")
            << QList{with([](auto &f) { f.eyesTested = true; }),
                     with([](auto &f) { eyes(f, 0.25f, 0.05f), f.sharpness = 0.85f; })}
            << 0;
    }
    void recommendation()
    {
        QFETCH(QList<PhotoFeatures>, frames);
        QFETCH(int, expected);
        std::vector<JudgedPhoto> photos;
        for (int i = 0; i < frames.size(); ++i)
            photos.push_back({i * 800, QStringLiteral("%1.jpg").arg(i), frames[i]});
        const PhotoJudge judge([] {
            FaceEyeOptions options;
            options.landmarkModelPath = QStringLiteral("/nonexistent/landmarks.dat");
            return options;
        }());
        const Judgement judgement = judge.judge(photos, std::chrono::minutes(10));
        QCOMPARE(judgement.groups.size(), std::size_t(1));
        QCOMPARE(judgement.groups[0].representative, expected);
        std::vector<const PhotoFeatures *> measured;
        for (const PhotoFeatures &f : frames)
            measured.push_back(&f);
        for (double score : BurstComparison::scores(measured))
            QVERIFY(score > 0);
    }

    // Bursts recorded from photographs, each frame's measures as the helper
    // read them, for the faults a photographer tells by comparing the frames.
    void recordedBurst_data()
    {
        QTest::addColumn<QList<PhotoFeatures>>("frames");
        QTest::addColumn<int>("expected");
        // Fog: every frame but one as pale as the scene is; the odd one, 1.3
        // stops darker, sits nearer middle grey and loses nothing, and is the
        // sharpest by a little.
        QTest::newRow("a pale scene: the one frame darkened towards grey")
            << QList{recorded({0.577f, 0.924f, 0.22f, 0, 0, 0, 0.001f, 0.24f, 0.68f, 0.85f, -0.080f,
                               0.070f, 0.037f, 0.803f}),
                     recorded({0.605f, 0.973f, 0.16f, 0, 0, 0, 0.002f, 0.16f, 0.45f, 0.57f, -0.090f,
                               0.073f, 0.037f, 1.129f}),
                     recorded({0.189f, 0.531f, 0.17f, 0, 0, 0, 0.001f, 0.25f, 0.68f, 0.85f, -0.082f,
                               0.070f, 0.043f, 0.928f}),
                     recorded({0.425f, 0.844f, 0.18f, 0, 0, 0, 0.001f, 0.25f, 0.68f, 0.85f, -0.085f,
                               0.069f, 0.034f, 0.680f})}
            << 0;
        QTest::newRow("a pale scene: one frame of five darkened towards grey")
            << QList{recorded({0.359f, 0.604f, 0.34f, 0, 0, 0, 0.001f, 0.08f, 0.44f, 0.59f, 0.157f,
                               -1.454f, 0.037f, 0.245f}),
                     recorded({0.351f, 0.613f, 0.40f, 0, 0, 0, 0.001f, 0.13f, 0.63f, 0.85f, 0.150f,
                               -1.344f, 0.044f, 0.216f}),
                     recorded({0.123f, 0.336f, 0.23f, 0, 0, 0, 0.002f, 0.12f, 0.63f, 0.85f, 0.149f,
                               -1.332f, 0.045f, 0.253f}),
                     recorded({0.145f, 0.330f, 0.26f, 0, 0, 0, 0.003f, 0.11f, 0.62f, 0.85f, 0.148f,
                               -1.322f, 0.042f, 0.252f}),
                     recorded({0.127f, 0.348f, 0.22f, 0, 0, 0, 0.002f, 0.12f, 0.63f, 0.85f, 0.150f,
                               -1.336f, 0.045f, 0.250f})}
            << 1;
        // A burst of three: two frames agree on a pale key, the third is a stop
        // darker, nearer grey and as sharp, and keeps nothing they blow.
        QTest::newRow("a pale scene: a pair agreeing beside one frame darkened")
            << QList{recorded({1.150f, 1.629f, 0.17f, 0, 0, 0, 0, 0.29f, 0.45f, 0.53f, 0.004f,
                               -0.224f, 0.037f, 0.584f}),
                     recorded({1.168f, 1.659f, 0.23f, 0, 0, 0, 0, 0.41f, 0.63f, 0.74f, 0.000f,
                               -0.208f, 0.036f, 0.516f}),
                     recorded({0.438f, 0.828f, 0.17f, 0, 0, 0, 0, 0.42f, 0.63f, 0.73f, 0.005f,
                               -0.223f, 0.040f, 0.666f})}
            << 1;
        // The pair that agrees is brightened and out of focus alike: their
        // agreement is one fault shared, and the sharp odd frame stays.
        QTest::newRow("a pair agreeing, both blurred, beside the sharp frame")
            << QList{recorded({0.298f, 0.358f, 0, 0, 0, 0, 0, 0.18f, 0.46f, 0.46f, -0.909f, 0.008f,
                               0.030f, 0}),
                     recorded({0.147f, 0.263f, 0, 0, 0, 0, 0, 0.27f, 0.70f, 0.70f, -0.916f, 0.014f,
                               0.045f, 0}),
                     recorded({0.170f, 0.284f, 0, 0, 0, 0, 0, 0.27f, 0.68f, 0.69f, -0.919f, 0.013f,
                               0.042f, 0})}
            << 0;
        // Deep green shade: the frame 1.1 stops brighter sits nearer grey, but
        // blows its lights in the green channel while its luminance stays far
        // under white.
        QTest::newRow("a dark scene: the one frame brightened blows a channel")
            << QList{recorded({0.327f, 0.546f, 0.53f, 0.001f, 0.005f, 0.057f, 0.171f, 0, 0.40f,
                               0.84f, -1.049f, -1.414f, 0.042f, 0.193f}),
                     recorded({0.357f, 0.584f, 0.48f, 0, 0, 0, 0.199f, 0, 0.29f, 0.64f, -1.089f,
                               -1.475f, 0.036f, 0.261f}),
                     recorded({0.148f, 0.353f, 0.33f, 0, 0, 0, 0.201f, 0, 0.28f, 0.62f, -1.095f,
                               -1.483f, 0.043f, 0.275f}),
                     recorded({0.208f, 0.427f, 0.35f, 0, 0, 0, 0.197f, 0, 0.28f, 0.63f, -1.093f,
                               -1.481f, 0.038f, 0.264f})}
            << 1;
        // A saturated night whose colour is already white in a channel over 43 %
        // of the frame; the brighter frame blows 71 %.
        QTest::newRow("a saturated night: the one frame brightened blows more of it")
            << QList{recorded({0.814f, 1.088f, 0.12f, 0, 0.002f, 0.428f, 0, 0.07f, 0.16f, 0.71f,
                               2.713f, 3.608f, 0.033f, 0.798f}),
                     recorded({0.818f, 1.143f, 0.13f, 0.003f, 0.007f, 0.708f, 0, 0.10f, 0.21f,
                               0.85f, 2.218f, 3.115f, 0.033f, 1.163f}),
                     recorded({0.557f, 0.877f, 0.11f, 0, 0, 0.419f, 0, 0.07f, 0.17f, 0.68f, 2.729f,
                               3.659f, 0.033f, 1.521f}),
                     recorded({0.555f, 0.871f, 0.11f, 0, 0, 0.422f, 0, 0.07f, 0.17f, 0.70f, 2.728f,
                               3.641f, 0.028f, 1.662f})}
            << 0;
        // A saturated subject at the edge of its strongest channel: two frames of
        // four brightened blow that channel over most of the frame while their
        // luminance barely clips, and are placed as well as the frame exposed
        // right.
        QTest::newRow("a saturated subject: two frames brightened blow its strongest channel")
            << QList{recorded({0.811f, 1.185f, 0.20f, 0.006f, 0.012f, 0.954f, 0, 0.29f, 0.48f,
                               0.95f, 0.666f, 1.125f, 0.026f, 0.801f}),
                     recorded({0.785f, 1.165f, 0.18f, 0.005f, 0.011f, 0.785f, 0, 0.28f, 0.47f,
                               0.92f, 0.677f, 1.165f, 0.034f, 1.012f}),
                     recorded({0.472f, 0.741f, 0.19f, 0, 0.002f, 0.001f, 0, 0.23f, 0.38f, 0.81f,
                               0.710f, 1.281f, 0.030f, 1.187f}),
                     recorded({0.844f, 1.141f, 0.20f, 0, 0.004f, 0.005f, 0, 0.22f, 0.39f, 0.82f,
                               0.731f, 1.286f, 0.035f, 1.193f})}
            << 3;
        // The same shape the other way round: three frames share a fault and
        // the odd one is exposed right. Darkened, they lose nothing but their
        // lights' height; brightened, they blow a little in a channel.
        QTest::newRow("three frames of four darkened in a flat scene")
            << QList{recorded({0.493f, 0.960f, 0.33f, 0, 0, 0, 0.001f, 0.09f, 0.44f, 0.67f, 0.295f,
                               -0.273f, 0.042f, 0.158f}),
                     recorded({0.498f, 0.927f, 0.30f, 0, 0, 0, 0.003f, 0.05f, 0.29f, 0.44f, 0.310f,
                               -0.288f, 0.046f, 0.234f}),
                     recorded({0.486f, 0.927f, 0.30f, 0, 0, 0, 0.004f, 0.05f, 0.29f, 0.43f, 0.318f,
                               -0.304f, 0.040f, 0.249f}),
                     recorded({0.487f, 0.942f, 0.30f, 0, 0, 0, 0.003f, 0.05f, 0.29f, 0.44f, 0.307f,
                               -0.285f, 0.041f, 0.233f})}
            << 0;
        QTest::newRow("three frames of four brightened, blowing a little")
            << QList{recorded({0.825f, 1.092f, 0.38f, 0.019f, 0.038f, 0.346f, 0, 0.27f, 0.57f,
                               1.00f, 0.220f, -0.799f, 0.037f, 0.545f}),
                     recorded({0.839f, 1.160f, 0.38f, 0.016f, 0.034f, 0.353f, 0, 0.27f, 0.56f,
                               0.99f, 0.225f, -0.806f, 0.036f, 0.587f}),
                     recorded({0.966f, 1.310f, 0.34f, 0.003f, 0.010f, 0.018f, 0, 0.17f, 0.38f,
                               0.89f, 0.330f, -0.844f, 0.038f, 0.702f}),
                     recorded({0.819f, 1.183f, 0.39f, 0.015f, 0.031f, 0.332f, 0, 0.27f, 0.55f,
                               0.99f, 0.224f, -0.810f, 0.033f, 0.548f})}
            << 2;
        // The frame to keep saved again at quality 80-88: at full scale it reads
        // twice the blocks of the siblings a blur softened, and no more than
        // those of a frame as sharp and exposed alike.
        QTest::newRow("a second save beside blurred siblings")
            << QList{recorded({0.261f, 0.506f, 0.24f, 0, 0, 0, 0.001f, 0.04f, 0.46f, 0.77f, 0.368f,
                               -1.128f, 0.043f, 0.409f}),
                     recorded({0.397f, 0.641f, 0.28f, 0, 0, 0, 0.003f, 0.03f, 0.46f, 0.77f, 0.373f,
                               -1.102f, 0.031f, 0.973f}),
                     recorded({0.205f, 0.486f, 0.26f, 0, 0, 0, 0.001f, 0.04f, 0.47f, 0.77f, 0.369f,
                               -1.119f, 0.037f, 0.513f}),
                     recorded({0.411f, 0.653f, 0.25f, 0, 0, 0, 0.013f, 0.02f, 0.29f, 0.50f, 0.377f,
                               -1.240f, 0.033f, 0.538f}),
                     recorded({0.126f, 0.355f, 0.22f, 0, 0, 0, 0.001f, 0.04f, 0.46f, 0.77f, 0.363f,
                               -1.140f, 0.040f, 0.436f})}
            << 1;
        // The brighter frame, as sharp, reads a third of its blocks.
        QTest::newRow("a second save beside frames exposed otherwise")
            << QList{recorded({0.420f, 1.016f, 0.17f, 0, 0, 0, 0, 0.38f, 0.45f, 0.49f, -0.021f,
                               -0.170f, 0.048f, 1.200f}),
                     recorded({2.024f, 2.742f, 0.15f, 0, 0, 0, 0, 0.37f, 0.45f, 0.49f, -0.021f,
                               -0.175f, 0.028f, 2.601f}),
                     recorded({0.750f, 1.574f, 0.19f, 0, 0, 0, 0, 0.37f, 0.45f, 0.49f, -0.021f,
                               -0.169f, 0.039f, 1.243f}),
                     recorded({2.047f, 2.502f, 0.31f, 0, 0, 0, 0, 0.59f, 0.72f, 0.78f, -0.021f,
                               -0.162f, 0.038f, 0.866f}),
                     recorded({2.068f, 2.585f, 0.16f, 0, 0, 0, 0, 0.22f, 0.27f, 0.30f, -0.024f,
                               -0.189f, 0.035f, 1.387f})}
            << 1;
        // Saves at quality 16-25 read nine to twelve times the blocks of the
        // camera's own, as sharp, and their edges step several levels, which the
        // camera's frame's little more noise could not hide.
        const PhotoFeatures camera =
            blockSteps(recorded({0.497f, 0.950f, 0.34f, 0, 0, 0, 0.001f, 0.09f, 0.44f, 0.67f,
                                 0.297f, -0.278f, 0.045f, 0.164f}),
                       0.4f);
        const PhotoFeatures blocky = recorded({0.505f, 0.958f, 0.24f, 0, 0, 0, 0.001f, 0.09f, 0.45f,
                                               0.64f, 0.294f, -0.260f, 0.043f, 1.455f});
        QTest::newRow("recompressions that show beside the camera's save")
            << QList{blockSteps(blocky, 2.8f), camera,
                     blockSteps(recorded({0.513f, 0.920f, 0.23f, 0, 0, 0, 0, 0.09f, 0.44f, 0.65f,
                                          0.302f, -0.265f, 0.105f, 1.785f}),
                                3.4f),
                     blockSteps(recorded({0.523f, 0.930f, 0.24f, 0, 0, 0, 0.001f, 0.09f, 0.44f,
                                          0.65f, 0.298f, -0.275f, 0.129f, 2.015f}),
                                3.0f)}
            << 1;
        // The same camera's frame beside a frame whose blocks show as many at full
        // scale but step a tenth of a level, as a smooth scene's own save does:
        // the camera's frame has a little more noise, which hides such steps,
        // so it is no witness that the other was saved again.
        QTest::newRow("blocks finer than a sibling's noise are no second save")
            << QList{blockSteps(blocky, 0.1f), camera} << 0;
        // A night with ISO 1600 grain: the frame streaked by 17 pixels along the
        // rows keeps as much detail as the one that held still, and more at half
        // size; it lost what lies across the columns, the vertical streak what
        // lies across the rows.
        QTest::newRow("a dark grainy scene: a horizontal streak reads sharper")
            << QList{directed(recorded({0.684f, 0.479f, 1.51f, 0, 0, 0, 0.004f, 0.02f, 0.08f, 0.40f,
                                        -0.397f, 0.325f, 0.046f, 0.012f}),
                              {0.346f, 0.483f, 0.356f, 0.347f}),
                     directed(recorded({0.664f, 0.432f, 1.49f, 0, 0, 0, 0.003f, 0.02f, 0.08f, 0.41f,
                                        -0.391f, 0.311f, 0.040f, 0.016f}),
                              {0.379f, 0.385f, 0.256f, 0.384f}),
                     directed(recorded({0.690f, 0.452f, 1.48f, 0, 0, 0, 0.004f, 0.02f, 0.08f, 0.41f,
                                        -0.408f, 0.327f, 0.038f, 0.012f}),
                              {0.247f, 0.393f, 0.292f, 0.255f}),
                     directed(recorded({0.657f, 0.498f, 1.49f, 0, 0, 0, 0.003f, 0.02f, 0.09f, 0.41f,
                                        -0.387f, 0.292f, 0.041f, 0.012f}),
                              {0.220f, 0.474f, 0.359f, 0.272f})}
            << 0;
        // Grain-like texture in the sharp frame; the frame streaked down by 11
        // pixels keeps as much at half size along the rows, reads cleaner, and
        // is no witness that the sharp frame's lead is its grain.
        QTest::newRow("a textured scene: a streaked frame witnesses no grain")
            << QList{directed(recorded({0.730f, 1.103f, 0.59f, 0, 0, 0, 0, 0.15f, 0.44f, 0.69f,
                                        -0.206f, 0.162f, 0.031f, 0.110f}),
                              {0.934f, 0.966f, 0.398f, 1.103f}),
                     directed(recorded({0.489f, 0.802f, 0.59f, 0, 0, 0, 0, 0.15f, 0.44f, 0.68f,
                                        -0.214f, 0.164f, 0.038f, 0.123f}),
                              {0.586f, 0.769f, 0.528f, 0.863f}),
                     directed(recorded({1.077f, 1.305f, 1.74f, 0, 0, 0, 0, 0.14f, 0.45f, 0.69f,
                                        -0.198f, 0.154f, 0.033f, 0.034f}),
                              {0.982f, 1.062f, 0.662f, 1.161f})}
            << 2;
        // A second save at a high quality beside frames brightened, streaked by
        // 13 pixels and out of focus: the streak keeps as much at half size along
        // the rows, shows fewer of the camera's blocks, and is no witness that the
        // second save was recompressed.
        QTest::newRow("a second save beside a streaked sibling")
            << QList{directed(recorded({0.401f, 0.666f, 0.26f, 0, 0, 0, 0.001f, 0.04f, 0.47f, 0.77f,
                                        0.358f, -1.113f, 0.025f, 1.292f}),
                              {0.421f, 0.668f, 0.475f, 0.557f}),
                     directed(recorded({0.406f, 0.644f, 0.18f, 0, 0.336f, 0.563f, 0, 0.06f, 0.78f,
                                        0.97f, 0.239f, -0.973f, 0.032f, 0.336f}),
                              {0.395f, 0.639f, 0.491f, 0.569f}),
                     directed(recorded({0.407f, 0.633f, 0.24f, 0, 0.152f, 0.406f, 0, 0.05f, 0.68f,
                                        0.96f, 0.277f, -1.036f, 0.043f, 0.293f}),
                              {0.398f, 0.626f, 0.494f, 0.568f}),
                     directed(recorded({0.292f, 0.537f, 0.25f, 0, 0, 0, 0.001f, 0.04f, 0.46f, 0.77f,
                                        0.360f, -1.128f, 0.033f, 0.488f}),
                              {0.252f, 0.544f, 0.444f, 0.516f}),
                     directed(recorded({0.123f, 0.346f, 0.23f, 0, 0, 0, 0.001f, 0.04f, 0.46f, 0.77f,
                                        0.371f, -1.117f, 0.041f, 0.555f}),
                              {0.225f, 0.414f, 0.241f, 0.327f})}
            << 0;
        // HR_SketchPaper and its copy defocused, the same sensor noise on both:
        // grain on the smoothed paper reads as more detail at full scale than
        // the paper's own, where the scene's band shows the copy holds the
        // frame's detail scaled down, as its half-size detail does.
        QTest::newRow("a defocus under grain reads sharper at full scale")
            << QList{banded(recorded({1.396f, 0.706f, 0.86f, 0, 0, 0, 0, 0.66f, 0.69f, 0.71f,
                                      0.010f, -0.020f, 0.029f, 0.13f}),
                            {6.52f, 6.57f}, 7),
                     banded(recorded({0.904f, 1.088f, 1.00f, 0, 0, 0, 0, 0.65f, 0.69f, 0.72f,
                                      0.010f, -0.020f, 0.038f, 0.17f}),
                            {10.01f, 7.63f}, 7)}
            << 1;
    }
    void recordedBurst()
    {
        QFETCH(QList<PhotoFeatures>, frames);
        QFETCH(int, expected);
        std::vector<const PhotoFeatures *> burst;
        for (const PhotoFeatures &f : frames)
            burst.push_back(&f);
        QCOMPARE(BurstComparison::best(burst), expected);
    }

    // The scores the helper publishes for a group's photos rank its frames as the
    // recommendation does: the photo recommended is the first of those scored
    // best, in a burst and in a group too large to compare all at once. The
    // frames' own scores would rank them otherwise.
    void publishedScoresRankAsTheRecommendation_data()
    {
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("clean");
        QTest::addRow("a burst of three") << 3 << 1;
        QTest::addRow("a time-lapse of 40, the clean frame in its second run") << 40 << 23;
        QTest::addRow("a time-lapse of 300") << 300 << 211;
    }
    void publishedScoresRankAsTheRecommendation()
    {
        QFETCH(int, frames);
        QFETCH(int, clean);
        QList<ClusterPhoto> photos;
        for (int i = 0; i < frames; ++i) {
            PhotoFeatures f = record();
            // Grain reads as a little more detail, which the frame's own score
            // sees; that it is grain, only a sibling as sharp and cleaner shows.
            f.sharpness = f.coarseSharpness = i == clean ? 1.0f : 1.05f + 0.0001f * float(i % 7);
            f.noise = i == clean ? 1.0f : 4.0f;
            PhotoQuality own;
            own.score = f.sharpness; // as the helper's own score ranks them
            photos.append({double(i), f.toBytes(), own});
        }
        const QList<PhotoCluster> clusters = JudgementClusterer().cluster(photos, 600);
        QCOMPARE(clusters.size(), 1);
        const PhotoCluster &group = clusters.first();
        QCOMPARE(group.members.size(), qsizetype(frames));
        QCOMPARE(group.scores.size(), qsizetype(frames));
        const auto first = std::max_element(group.scores.begin(), group.scores.end());
        QCOMPARE(group.representative, group.members[first - group.scores.begin()]);
        QCOMPARE(group.representative, qsizetype(clean));
        QCOMPARE(*first, 1.0);
    }

    // A group's frames cost work in proportion to their number: ten times the
    // frames in one group take about the time of ten groups of a tenth, where
    // comparing every pair would take ten times that.
    void largeGroupCostsLinearWork()
    {
        const auto frames = [](int count) {
            std::vector<PhotoFeatures> made;
            for (int i = 0; i < count; ++i) {
                PhotoFeatures f = record();
                f.sharpness = f.coarseSharpness = 1.0f + 0.001f * float(i % 13);
                f.noise = 1.0f + 0.01f * float(i % 5);
                f.medianLuma = 0.45f + 0.001f * float(i % 3);
                made.push_back(f);
            }
            return made;
        };
        const auto timed = [](const std::vector<PhotoFeatures> &made, int groups) {
            std::vector<const PhotoFeatures *> group;
            for (const PhotoFeatures &f : made)
                group.push_back(&f);
            QElapsedTimer timer;
            timer.start();
            int best = 0;
            for (int g = 0; g < groups; ++g)
                best += BurstComparison::best(group);
            return best >= 0 ? timer.nsecsElapsed() : -1;
        };
        constexpr int small = 300, times = 10;
        const std::vector<PhotoFeatures> few = frames(small), many = frames(small * times);
        timed(few, 1); // warm
        const qint64 reference = timed(few, times);
        const qint64 large = timed(many, 1);
        QVERIFY(reference > 0 && large > 0);
        QVERIFY2(large < 3 * reference,
                 qPrintable(QStringLiteral("%1 ms for one group of %2, %3 ms for %4 of %5")
                                .arg(large / 1e6)
                                .arg(small * times)
                                .arg(reference / 1e6)
                                .arg(times)
                                .arg(small)));
    }

    // Records measured without the landmark model never looked at eyes: once the
    // model is installed, their cache key must differ so they are measured again.
    void cacheKeyFollowsTheEyeModel()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString model = folder.filePath(QStringLiteral("landmarks.dat"));
        const auto embedder = [&] {
            FaceEyeOptions options;
            options.landmarkModelPath = model;
            options.warn = [](const QString &) {
            };
            return JudgementEmbedder(std::make_shared<const PhotoJudge>(options));
        };
        const QByteArray without = embedder().version();
        QFile file(model);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("model");
        file.close();
        const QByteArray with = embedder().version();
        QVERIFY2(with != without, with.constData());
        QCOMPARE(embedder().version(), with);
    }

    // The capture time as an instant: the camera's local time less its offset,
    // else in this computer's time zone (the clock of the file times).
    void captureTime_data()
    {
        QTest::addColumn<QByteArray>("dateTimeOriginal");
        QTest::addColumn<QByteArray>("offset"); // empty: none written
        QTest::addColumn<QDateTime>("instant");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("clock");
        const QDateTime noonUtc(QDate(2026, 6, 13), QTime(12, 0), Qt::UTC);
        QTest::newRow("with its offset")
            << QByteArray("2026:06:13 14:00:00") << QByteArray("+02:00") << noonUtc
            << "2026:06:13 14:00:00+02:00" << int(CaptureClock::cameraWithOffset);
        QTest::newRow("west of UTC, with half hours")
            << QByteArray("2026:06:13 08:30:00") << QByteArray("-03:30") << noonUtc
            << "2026:06:13 08:30:00-03:30" << int(CaptureClock::cameraWithOffset);
        QTest::newRow("without an offset: this computer's zone")
            << QByteArray("2026:06:13 14:00:00") << QByteArray() << noonUtc << "2026:06:13 14:00:00"
            << int(CaptureClock::cameraLocal);
        QTest::newRow("an offset that is none")
            << QByteArray("2026:06:13 14:00:00") << QByteArray("   :  ") << noonUtc
            << "2026:06:13 14:00:00" << int(CaptureClock::cameraLocal);
    }
    void captureTime()
    {
        QFETCH(QByteArray, dateTimeOriginal);
        QFETCH(QByteArray, offset);
        QFETCH(QDateTime, instant);
        QFETCH(QString, text);
        QFETCH(int, clock);
        QList<QPair<quint16, QByteArray>> tags{{0x9003, dateTimeOriginal}};
        if (!offset.isEmpty())
            tags.append({0x9011, offset});
        const CaptureFacts facts = ExifReader::readTiff(exifWith(tags));
        QCOMPARE(facts.captureText, text);
        QCOMPARE(facts.captureSeconds(), double(instant.toSecsSinceEpoch()));
        QCOMPARE(int(ExifReader::clockOf(facts.captureText)), clock);
        QCOMPARE(int(ExifReader::clockOf(QString())), int(CaptureClock::fileTime));
    }
};

QTEST_GUILESS_MAIN(PhotoJudgementBurstTest)
#include "tst_photojudgementburst.moc"
