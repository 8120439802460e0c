#include "JudgementFixtures.h"
#include "support/TestPaths.h"

#include "helper/JpegCodec.h"
#include "helper/PhotoReader.h"
#include "helper/judgement/BurstComparison.h"
#include "helper/judgement/CompressionMeter.h"
#include "helper/judgement/ExposureMeter.h"
#include "helper/judgement/FaceEyeAssessor.h"
#include "helper/judgement/LuminancePlane.h"
#include "helper/judgement/PhotoFeatures.h"
#include "helper/judgement/PhotoJudge.h"
#include "helper/judgement/QualityScorer.h"
#include "helper/judgement/SceneBand.h"
#include "helper/judgement/SharpnessMeter.h"

#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

namespace {

LuminancePlane luma(const QImage &image)
{
    return LuminancePlane::fromImage(image, PhotoJudge::workingLongEdge);
}

double sharpness(const QImage &image)
{
    return SharpnessMeter::score(SharpnessMeter::measure(luma(image)));
}

double exposure(const QImage &image)
{
    PhotoFeatures features;
    ExposureMeter::measure(luma(image), features);
    return ExposureMeter::score(features);
}

// A vertical motion streak of `length` pixels: the horizontal one, turned.
QImage streakedDown(const QImage &image, int length)
{
    return motionBlurred(image.transformed(QTransform().rotate(90)), length)
        .transformed(QTransform().rotate(-90));
}

// A sharp subject in the middle third of a frame whose rest is out of focus.
QImage portrait(const QImage &scene)
{
    QImage frame = focusBlurred(scene, 4.0);
    const QRect subject(scene.width() / 3, scene.height() / 3, scene.width() / 3,
                        scene.height() / 3);
    for (int y = subject.top(); y <= subject.bottom(); ++y)
        for (int x = subject.left(); x <= subject.right(); ++x)
            frame.setPixel(x, y, scene.pixel(x, y));
    return frame;
}

// Grain like a sensor's: independent from pixel to pixel, its deviation growing
// with the square root of the signal, so bright detail is grainier than a dark
// flat wall.
QImage grainy(const QImage &image, double gain, quint32 seed)
{
    QRandomGenerator random(seed);
    QImage out = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < out.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const double u = std::max(1e-12, random.generateDouble()), v = random.generateDouble();
            const double grain = gain * std::sqrt(qGray(line[x]) + 4.0) *
                                 std::sqrt(-2 * std::log(u)) * std::cos(2 * M_PI * v);
            const auto channel = [&](int value) {
                return std::clamp(int(std::lround(value + grain)), 0, 255);
            };
            line[x] =
                qRgb(channel(qRed(line[x])), channel(qGreen(line[x])), channel(qBlue(line[x])));
        }
    }
    return out;
}

// 68 landmarks with the two eyes (points 36-41 and 42-47) drawn with the given
// aspect ratios: 30 pixels wide, lids that far apart.
std::vector<QPointF> face(double leftAspect, double rightAspect)
{
    std::vector<QPointF> points(68, QPointF(0, 0));
    const auto eye = [&](int first, double left, double aspect) {
        const double halfGap = 30 * aspect / 2;
        points[first + 0] = {left, 100};
        points[first + 1] = {left + 10, 100 - halfGap};
        points[first + 2] = {left + 20, 100 - halfGap};
        points[first + 3] = {left + 30, 100};
        points[first + 4] = {left + 20, 100 + halfGap};
        points[first + 5] = {left + 10, 100 + halfGap};
    };
    eye(36, 50, leftAspect);
    eye(42, 120, rightAspect);
    return points;
}

// How an eye looks in a photo: skin, and within the eye's outline (30 pixels
// wide, centred on (65, 100)) what the lids leave to see.
enum class EyeLook
{
    open,    // white between lids 9 pixels apart, the iris across the gap
    smiling, // the same, the lids 5 pixels apart
    shut,    // skin, the lashes a 2-pixel line along the lower lid
    // skin, the lashes a line along the lower lid as tall as a smile's gap and
    // as dark as an iris
    shutHeavyLashes,
    noIris, // skin only
    // open, in shadow and out of focus: a dim iris and white, little darker
    // than the lids, softened by a blur of 2 pixels
    shadowed,
};

// The six landmarks of the eye eyePhoto() draws, its lids a third of its width
// apart (as the landmarks often place them, open or not).
const std::array<QPointF, 6> drawnEye{QPointF(50, 100), QPointF(60, 95),  QPointF(70, 95),
                                      QPointF(80, 100), QPointF(70, 105), QPointF(60, 105)};

QImage eyePhoto(EyeLook look)
{
    QImage image(200, 200, QImage::Format_RGB32);
    image.fill(QColor(200, 160, 140));
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    const QColor iris(60, 40, 30), sclera(235, 235, 230), lashes(50, 35, 30);
    switch (look) {
    case EyeLook::shadowed:
        painter.setBrush(QColor(175, 140, 122));
        painter.drawEllipse(QRectF(50, 95.5, 30, 9));
        painter.setBrush(QColor(125, 95, 80));
        painter.drawRect(QRectF(59, 95.5, 12, 9));
        painter.end();
        return focusBlurred(image, 2.0);
    case EyeLook::open:
    case EyeLook::smiling: {
        const int gap = look == EyeLook::smiling ? 5 : 9;
        painter.setBrush(sclera);
        painter.drawEllipse(QRectF(50, 100 - gap / 2.0, 30, gap));
        painter.setBrush(iris);
        painter.drawRect(QRectF(59, 100 - gap / 2.0, 12, gap));
        break;
    }
    case EyeLook::shut:
        painter.setBrush(lashes);
        painter.drawRect(50, 102, 30, 2);
        break;
    case EyeLook::shutHeavyLashes:
        painter.setBrush(iris);
        painter.drawRect(50, 99, 30, 5);
        break;
    case EyeLook::noIris:
        break;
    }
    painter.end();
    return image;
}

// Noise as cameras make it, `level` its deviation in levels of 255 at middle
// grey. white: the same Gaussian draw in every channel of a pixel. sensor: shot
// and read noise in linear light (its deviation growing with the square root of
// the signal over a floor), a luma draw shared by the channels and a chroma
// draw of half its deviation in each. grain: white noise softened into blobs of
// 1-2 pixels (a Gaussian of 1 pixel), rescaled to the level.
QImage withCameraNoise(const QImage &image, const QString &model, double level, quint32 seed)
{
    QRandomGenerator random(seed);
    const auto gauss = [&] {
        const double u = std::max(1e-12, random.generateDouble()), v = random.generateDouble();
        return std::sqrt(-2 * std::log(u)) * std::cos(2 * M_PI * v);
    };
    QImage out = image.convertToFormat(QImage::Format_RGB32);
    const int w = out.width(), h = out.height();
    std::vector<double> field(std::size_t(w) * std::size_t(h));
    for (double &value : field)
        value = gauss();
    if (model == QLatin1String("grain")) {
        QImage plane(w, h, QImage::Format_RGB32);
        // Softened in floating point: a 1-pixel Gaussian, both ways.
        const double kernel[] = {0.054, 0.242, 0.399, 0.242, 0.054};
        std::vector<double> pass(field.size());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                double sum = 0;
                for (int k = -2; k <= 2; ++k)
                    sum += kernel[k + 2] * field[std::size_t(y * w + std::clamp(x + k, 0, w - 1))];
                pass[std::size_t(y * w + x)] = sum;
            }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                double sum = 0;
                for (int k = -2; k <= 2; ++k)
                    sum += kernel[k + 2] * pass[std::size_t(std::clamp(y + k, 0, h - 1) * w + x)];
                field[std::size_t(y * w + x)] = sum;
            }
        double variance = 0;
        for (double value : field)
            variance += value * value;
        const double deviation = std::sqrt(variance / double(field.size()));
        for (double &value : field)
            value /= deviation;
    }
    const auto toLinear = [](double s) {
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    const auto toEncoded = [](double l) {
        l = std::clamp(l, 0.0, 1.0);
        return l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1 / 2.4) - 0.055;
    };
    for (int y = 0; y < h; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const double shared = field[std::size_t(y * w + x)];
            int channels[3] = {qRed(line[x]), qGreen(line[x]), qBlue(line[x])};
            for (int &c : channels) {
                if (model == QLatin1String("sensor")) {
                    // Middle grey (0.18 linear) encodes at about 1.2 levels per
                    // linear level there.
                    const double linear = toLinear(c / 255.0);
                    const double deviation =
                        level / 255 / 1.2 * std::sqrt((linear + 0.02) / (0.18 + 0.02));
                    c = int(std::lround(255 *
                                        toEncoded(linear + deviation * (shared + 0.5 * gauss()))));
                } else {
                    c = std::clamp(int(std::lround(c + level * shared)), 0, 255);
                }
            }
            line[x] = qRgb(channels[0], channels[1], channels[2]);
        }
    }
    return out;
}

// `image` saved as a JPEG of `quality` at `path` and measured as the helper
// reads the file, so that its full-scale band and its save are the helper's own;
// none when the file cannot be written or read.
std::optional<PhotoFeatures> measuredFromFile(const PhotoJudge &judge, const QImage &image,
                                              int quality, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(JpegCodec::encode(image, quality)) <= 0 ||
        !file.flush())
        return std::nullopt;
    file.close();
    const PhotoReading reading = PhotoReader::read(path, PhotoKind::jpeg);
    if (!reading.failure.isEmpty())
        return std::nullopt;
    return judge.measure(reading.analysisImage, reading.fullScaleBand, reading.saveQuality);
}

// A scene with a key of its own, from a photograph: its light raised to a power
// under 1 makes it pale (fog, a beach), over 1 dark (a night), its ends kept.
QImage keyed(const QImage &image, double power)
{
    return mappedChannels(image, [power](double s) { return std::pow(s, power); });
}

// A rendered picture as a desktop background holds one: flat planes of colour
// meeting on crisp slanted edges under a faintly graded sky, without a trace of
// noise. Saved at a camera's quality, the edges ring into the flat blocks beside
// them, whose steps are otherwise nil, so the save's blocks stand out plainly,
// though each block edge steps a small fraction of a level.
QImage smoothRender()
{
    QImage image(1200, 800, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // Coverage of the wall below each slanted roof line, anti-aliased.
            const double left = std::clamp(y - (400 - 0.18 * x) + 0.5, 0.0, 1.0);
            const double right = std::clamp(y - (280 + 0.33 * (x - 700)) + 0.5, 0.0, 1.0);
            const bool leftWall = x < 700;
            const double wall = leftWall ? left : right;
            const QColor face = leftWall ? QColor(3, 80, 112) : QColor(215, 240, 225);
            const double t = double(x + y) / 2000;
            const double sky[] = {2 + 6 * t, 30 + 14 * t, 80 + 20 * t};
            const int rgb[] = {face.red(), face.green(), face.blue()};
            int c[3];
            for (int k = 0; k < 3; ++k)
                c[k] = int(std::lround(sky[k] + (rgb[k] - sky[k]) * wall));
            image.setPixel(x, y, qRgb(c[0], c[1], c[2]));
        }
    return image;
}

// A copy saved at `copyQuality` and its original at a camera's 92, each measured
// from its file as the helper reads it (faces not looked for); none when a file
// cannot be written or read.
std::vector<PhotoFeatures> measuredPair(const QImage &copy, int copyQuality, const QImage &original)
{
    const PhotoJudge judge([] {
        FaceEyeOptions options;
        options.landmarkModelPath = QStringLiteral("/nonexistent/landmarks.dat");
        return options;
    }());
    QTemporaryDir dir;
    std::vector<PhotoFeatures> measured;
    for (const auto &[image, quality] : {std::pair{copy, copyQuality}, {original, 92}}) {
        const std::optional<PhotoFeatures> f = measuredFromFile(
            judge, image, quality, dir.filePath(QStringLiteral("%1.jpg").arg(measured.size())));
        if (!dir.isValid() || !f)
            return {};
        measured.push_back(*f);
    }
    return measured;
}

// A copy and its original as judged: their shares and measures, to tell why.
QString pairText(const std::vector<double> &shares, const std::vector<PhotoFeatures> &measured)
{
    return QStringLiteral("copy %1, original %2; sharpness %3 / %4, coarse %5 / %6, noise %7 / "
                          "%8, blocks %9 / %10, block steps %11 / %12")
        .arg(shares[0])
        .arg(shares[1])
        .arg(measured[0].sharpness)
        .arg(measured[1].sharpness)
        .arg(measured[0].coarseSharpness)
        .arg(measured[1].coarseSharpness)
        .arg(measured[0].noise)
        .arg(measured[1].noise)
        .arg(measured[0].fullScaleBlocks)
        .arg(measured[1].fullScaleBlocks)
        .arg(measured[0].fullScaleBlockStep)
        .arg(measured[1].fullScaleBlockStep);
}

// Marks a photo of the faulty-copy table that is first made dim and soft.
const QString dimAndSoft = QStringLiteral("dim+soft:");
// A fine texture all over the frame (paper, gravel, a dry field), the scene's
// own: at the analysis size it reads as noise of some ten levels, and a blur
// takes it away as it would take grain.
const QString fineTexture = QStringLiteral("textured:");
// `image` as such a scene: softened at the analysis size, under a grain of its own.
QImage fineTextured(const QImage &image)
{
    const QImage analysisSize =
        image.scaled(512, 512, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return withCameraNoise(focusBlurred(analysisSize, 3), QStringLiteral("grain"), 12, 5);
}

// A photo of the tables below: the file, first made dim and soft or finely
// textured when its name carries that mark; null when the file does not read.
QImage tablePhoto(const QString &photo)
{
    const bool dim = photo.startsWith(dimAndSoft);
    const bool textured = photo.startsWith(fineTexture);
    QImage image(dim        ? photo.mid(dimAndSoft.size())
                 : textured ? photo.mid(fineTexture.size())
                            : photo);
    if (image.isNull())
        return image;
    image = image.convertToFormat(QImage::Format_RGB32);
    if (dim)
        image = focusBlurred(keyed(image, 2.0), 1.5);
    if (textured)
        image = fineTextured(image);
    return image;
}

// `original` shaken along a streak of `level` of its long edge, or defocused by
// `level` pixels of a 512-pixel frame.
QImage blurredCopy(const QImage &original, bool shake, double level)
{
    const int longEdge = std::max(original.width(), original.height());
    return shake ? motionBlurred(original, std::max(3, int(std::lround(level * longEdge))))
                 : focusBlurred(original, level * longEdge / 512);
}

} // namespace

class PhotoJudgementQualityTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The first frame of each row must read clearly sharper than the second.
    void sharpness_data()
    {
        QTest::addColumn<QImage>("sharper");
        QTest::addColumn<QImage>("softer");
        const QImage scene = generatedScene(11);
        QTest::newRow("focus blur") << scene << focusBlurred(scene, 1.5);
        QTest::newRow("slight focus blur") << scene << focusBlurred(scene, 0.8);
        QTest::newRow("motion blur") << scene << motionBlurred(scene, 9);
        QTest::newRow("a sharp subject on a soft background, against all soft")
            << portrait(scene) << focusBlurred(scene, 4.0);
        QTest::newRow("a soft frame, darker, against a softer one")
            << exposed(focusBlurred(scene, 1.0), -1.5) << focusBlurred(scene, 2.5);
    }
    void sharpness()
    {
        QFETCH(QImage, sharper);
        QFETCH(QImage, softer);
        const double a = ::sharpness(sharper), b = ::sharpness(softer);
        QVERIFY2(a > b + 0.08, qPrintable(QStringLiteral("%1 against %2").arg(a).arg(b)));
    }

    // Detail along each direction at half size: a streak takes away what lies
    // across its own direction and keeps most of what runs with it, where a
    // focus blur, grain or an exposure step move the two directions of each
    // perpendicular pair alike. `lost` is the direction that must lose clearly
    // more than the one across it, -1 for none.
    void directionalSharpness_data()
    {
        QTest::addColumn<QImage>("sharp");
        QTest::addColumn<QImage>("changed");
        QTest::addColumn<int>("lost");
        const QImage tabby(QStringLiteral(BRINVALE_TESTS_DIR "/helper/judgement/tabby.jpg"));
        QVERIFY(!tabby.isNull());
        const QImage scene = tabby.convertToFormat(QImage::Format_RGB32);
        // Turned by 45 degrees, streaked and turned back, a streak running down to
        // the right: the middle of the canvas the turns grew.
        const QImage turned = motionBlurred(scene.transformed(QTransform().rotate(-45)), 13)
                                  .transformed(QTransform().rotate(45));
        const QImage diagonal = turned.copy(QRect(
            QPoint((turned.width() - scene.width()) / 2, (turned.height() - scene.height()) / 2),
            scene.size()));
        QTest::newRow("a horizontal streak")
            << scene << motionBlurred(scene, 13) << int(SharpnessMeter::acrossColumns);
        QTest::newRow("a vertical streak")
            << scene << streakedDown(scene, 13) << int(SharpnessMeter::acrossRows);
        QTest::newRow("a diagonal streak")
            << scene << diagonal << int(SharpnessMeter::fallingDiagonal);
        QTest::newRow("a focus blur") << scene << focusBlurred(scene, 2.0) << -1;
        QTest::newRow("grain") << scene << withColourGrain(scene, 8.0, 5) << -1;
        QTest::newRow("a stop darker") << scene << exposed(scene, -1.0) << -1;
    }
    void directionalSharpness()
    {
        QFETCH(QImage, sharp);
        QFETCH(QImage, changed);
        QFETCH(int, lost);
        SharpnessMeter::Directions before, after;
        SharpnessMeter::coarseMeasure(luma(sharp), &before);
        SharpnessMeter::coarseMeasure(luma(changed), &after);
        std::array<double, 4> kept{};
        QStringList text;
        for (std::size_t d = 0; d < kept.size(); ++d) {
            QVERIFY(before[d] > 0);
            kept[d] = after[d] / before[d];
            text << QString::number(kept[d], 'f', 2);
        }
        const QByteArray bytes = text.join(QLatin1Char(' ')).toLatin1();
        const char *shown = bytes.constData();
        if (lost >= 0) {
            QCOMPARE(std::size_t(std::min_element(kept.begin(), kept.end()) - kept.begin()),
                     std::size_t(lost));
            QVERIFY2(kept[std::size_t(lost)] < 0.5 * kept[std::size_t(lost + 2) % 4], shown);
        } else {
            for (std::size_t d = 0; d < 2; ++d)
                QVERIFY2(std::min(kept[d], kept[d + 2]) > 0.85 * std::max(kept[d], kept[d + 2]),
                         shown);
        }
    }

    // The sharpness of the subject, not of the whole frame, and the same whatever
    // the exposure.
    void sharpnessJudgesTheSharpestRegion()
    {
        const QImage scene = generatedScene(12);
        const double whole = ::sharpness(scene);
        QVERIFY2(whole > 0.6, qPrintable(QString::number(whole)));
        QVERIFY(std::abs(::sharpness(portrait(scene)) - whole) < 0.1);
        QVERIFY(std::abs(::sharpness(exposed(scene, -1.0)) - whole) < 0.1);
        QImage flat(200, 100, QImage::Format_RGB32);
        flat.fill(QColor(120, 110, 100));
        QCOMPARE(::sharpness(flat), 0.0);
    }

    // A subject out of focus leaves the cells around it as they were: each frame
    // is measured with its own noise estimate, which the sharp subject's fine
    // texture lifts, and the cells must not read that as detail lost elsewhere.
    void cellsAroundABlurredSubjectReadAlike()
    {
        const QImage tabby(QStringLiteral(BRINVALE_TESTS_DIR "/helper/judgement/tabby.jpg"));
        QVERIFY(!tabby.isNull());
        const QImage sharp = tabby.convertToFormat(QImage::Format_RGB32);
        const QImage soft = inRegion(sharp, focusBlurred(sharp, 3.0), 0.5, 0.5, 0.25);
        const auto grid = [](const QImage &image) {
            const LuminancePlane plane = luma(image);
            SharpnessMeter::DetailGrid cells;
            SharpnessMeter::measure(plane, SharpnessMeter::noise(plane), &cells);
            return cells;
        };
        const SharpnessMeter::DetailGrid a = grid(sharp), b = grid(soft);
        constexpr int side = PhotoFeatures::detailGrid;
        const double shortSide = std::min(sharp.width(), sharp.height());
        int compared = 0;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const double dx = ((x + 0.5) / side - 0.5) * sharp.width() / 1.3;
                const double dy = ((y + 0.5) / side - 0.5) * sharp.height();
                if (std::hypot(dx, dy) < 0.45 * shortSide)
                    continue;
                ++compared;
                const std::size_t cell = std::size_t(y * side + x);
                const double ratio = (SharpnessMeter::decodeDetail(a[cell]) + 0.01) /
                                     (SharpnessMeter::decodeDetail(b[cell]) + 0.01);
                QVERIFY2(ratio > 0.9 && ratio < 1.1,
                         qPrintable(QStringLiteral("cell %1, %2: %3").arg(x).arg(y).arg(ratio)));
            }
        QVERIFY(compared > side * side / 4);
    }

    // A face's sharpness: the whole box counts, a blur lowers it, an exposure
    // step does not, and what is drawn in the band left out (lids, lashes)
    // changes nothing.
    void regionSharpnessLeavesOutTheEyeBand()
    {
        const QImage scene = generatedScene(12);
        const QRect face(120, 80, 160, 160), eyes(140, 120, 120, 40);
        const auto measure = [&](const QImage &image) {
            return SharpnessMeter::regionMeasure(luma(image), face, eyes, 0.0f);
        };
        const double sharp = measure(scene);
        QVERIFY2(measure(focusBlurred(scene, 2.0)) < 0.6 * sharp,
                 qPrintable(QString::number(sharp)));
        QVERIFY(std::abs(measure(exposed(scene, -1.0)) - sharp) < 0.15 * sharp);
        QImage lashes = scene;
        {
            QPainter painter(&lashes);
            painter.setPen(QPen(Qt::black, 2));
            painter.drawLine(150, 140, 250, 140);
        }
        QCOMPARE(measure(lashes), sharp);
        QCOMPARE(SharpnessMeter::regionMeasure(luma(scene), QRect(), eyes, 0.0f), 0.0f);
    }

    // Where part of the frame is clipped, the noise was clipped with it: the
    // estimate must come from the rest, as in the same frame without the clipping.
    void noiseBesideClippedAreas_data()
    {
        QTest::addColumn<QColor>("clippedTo");
        QTest::newRow("shadows crushed to black") << QColor(Qt::black);
        QTest::newRow("highlights burnt to white") << QColor(Qt::white);
    }
    void noiseBesideClippedAreas()
    {
        QFETCH(QColor, clippedTo);
        const QImage scene = generatedScene(14);
        QImage clipped = scene;
        QPainter(&clipped).fillRect(0, 0, scene.width() * 2 / 5, scene.height(), clippedTo);
        const double whole = SharpnessMeter::noise(luma(grainy(scene, 0.5, 1)));
        const double beside = SharpnessMeter::noise(luma(grainy(clipped, 0.5, 1)));
        QVERIFY2(whole > 2.0, qPrintable(QString::number(whole)));
        QVERIFY2(beside > 0.8 * whole,
                 qPrintable(QStringLiteral("%1 against %2").arg(beside).arg(whole)));
    }

    // In a dim, grainy burst the grain reads as detail on every frame alike; the
    // sharp frame must still clearly win over its blurred siblings. The frames are
    // made at three times the analysis size, as a camera's would be, from a scene
    // whose edges are a little soft at that size, as a photograph's are.
    void grainyDimBurstPrefersTheSharpFrame_data()
    {
        QTest::addColumn<int>("scene");
        QTest::addColumn<double>("focusSigma");
        QTest::addColumn<int>("motionLength");
        QTest::newRow("focus blur") << 15 << 3.0 << 0;
        QTest::newRow("motion blur") << 15 << 0.0 << 15;
        QTest::newRow("focus blur, another scene") << 16 << 3.0 << 0;
        QTest::newRow("motion blur, another scene") << 16 << 0.0 << 15;
    }
    void grainyDimBurstPrefersTheSharpFrame()
    {
        QFETCH(int, scene);
        QFETCH(double, focusSigma);
        QFETCH(int, motionLength);
        const QImage dim = exposed(generatedScene(scene).scaled(1440, 960, Qt::IgnoreAspectRatio,
                                                                Qt::SmoothTransformation),
                                   -3.0);
        const QImage blurred =
            motionLength > 0 ? motionBlurred(dim, motionLength) : focusBlurred(dim, focusSigma);
        const PhotoJudge judge([] {
            FaceEyeOptions options;
            options.landmarkModelPath = QStringLiteral("/nonexistent/landmarks.dat");
            return options;
        }());
        std::vector<PhotoFeatures> frames;
        for (const QImage &frame :
             {grainy(blurred, 3.0, 1), grainy(dim, 3.0, 2), grainy(blurred, 3.0, 3)})
            frames.push_back(judge.measure(
                frame.scaled(480, 320, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
        const std::vector<double> scores =
            BurstComparison::scores({&frames[0], &frames[1], &frames[2]});
        QVERIFY2(scores[1] > 1.15 * std::max(scores[0], scores[2]),
                 qPrintable(QStringLiteral("%1 against %2 and %3")
                                .arg(scores[1])
                                .arg(scores[0])
                                .arg(scores[2])));
    }

    // Bursts of three to four frames made from real photographs, each with one of
    // the faults a photographer compares frames by; the intended frame is the
    // second. Each row is a fault the frames' own measures read wrongly unless
    // the burst is compared where and how the frames differ.
    void realBurstRecommendsTheIntendedFrame_data()
    {
        QTest::addColumn<QString>("photo");
        QTest::addColumn<QString>("fault");
        const QString tabby = QStringLiteral(BRINVALE_TESTS_DIR "/helper/judgement/tabby.jpg");
        const QString shop = testDataPath(QStringLiteral("camera/DSC_3079.jpg"));
        const QString astronaut =
            QStringLiteral(BRINVALE_TESTS_DIR "/helper/judgement/astronaut.jpg");
        QTest::newRow("most frames a stop too bright") << shop << "majority-bright";
        QTest::newRow("most frames 0.8 stop too dark") << tabby << "majority-dark";
        QTest::newRow("the subject moved, the background still") << astronaut << "subject-motion";
        // A subject of a tenth of the frame's short side changes too few cells of a
        // coarse grid to tell its blur from the reframing.
        QTest::newRow("a small subject out of focus, the background sharp")
            << astronaut << "small-subject-focus";
        QTest::newRow("a small subject moved, the background still")
            << astronaut << "small-subject-motion";
        QTest::newRow("focus caught on the background behind the face")
            << astronaut << "focus-behind-face";
        QTest::newRow("blurred frames clip less of a bright scene") << shop << "clipping";
        QTest::newRow("colour casts either way") << shop << "cast";
        QTest::newRow("saved at a low quality, then again at the camera's") << shop << "recompress";
    }
    void realBurstRecommendsTheIntendedFrame()
    {
        QFETCH(QString, photo);
        QFETCH(QString, fault);
        QImage source(photo);
        QVERIFY2(!source.isNull(), qPrintable(photo));
        source = source.convertToFormat(QImage::Format_RGB32);
        if (fault == QLatin1String("clipping"))
            source = exposed(source, 1.0);
        // The photographer reframing a little between frames.
        const auto frame = [&](double dx, double dy) {
            return reframed(source, 0.96, dx, dy);
        };
        const QImage sharp = frame(0.01, 0.01);
        std::vector<QImage> frames;
        if (fault.startsWith(QLatin1String("majority"))) {
            const double stops = fault.endsWith(QLatin1String("bright")) ? 1.1 : -0.8;
            frames = {exposed(frame(0, 0.02), stops), sharp, exposed(frame(0.02, 0), stops),
                      exposed(focusBlurred(frame(0.02, 0.02), 1.5), stops)};
        } else if (fault.endsWith(QLatin1String("subject-focus")) ||
                   fault.endsWith(QLatin1String("subject-motion"))) {
            const bool small = fault.startsWith(QLatin1String("small"));
            const auto smeared = [&](const QImage &image) {
                return inRegion(image,
                                fault.endsWith(QLatin1String("subject-focus"))
                                    ? focusBlurred(image, 2.5)
                                    : motionBlurred(image, 9),
                                0.5, 0.45, small ? 0.1 : 0.22);
            };
            frames = {smeared(frame(0, 0.02)), sharp, smeared(frame(0.02, 0))};
        } else if (fault == QLatin1String("focus-behind-face")) {
            // The face where the detector finds it, and focus on it or on all
            // but it.
            FaceEyeAssessor assessor;
            if (!assessor.prepare())
                QSKIP("the face landmark model of libdlib-data is not installed");
            const LuminancePlane plane = luma(sharp);
            const QRect face = assessor.assess(sharp, plane).largestFace;
            QVERIFY(!face.isEmpty());
            const double cx = face.center().x() / double(plane.width);
            const double cy = face.center().y() / double(plane.height);
            const double radius = 0.6 * face.width() / std::min(plane.width, plane.height);
            const auto behind = [&](const QImage &image) {
                return inRegion(image, focusBlurred(image, 2.5), cx, cy, radius);
            };
            frames = {behind(frame(0, 0.02)),
                      inRegion(focusBlurred(sharp, 2.5), sharp, cx, cy, radius),
                      behind(frame(0.02, 0))};
        } else if (fault == QLatin1String("clipping")) {
            frames = {exposed(focusBlurred(frame(0, 0.02), 1.2), -0.3), sharp,
                      motionBlurred(frame(0.02, 0), 5)};
        } else if (fault == QLatin1String("recompress")) {
            frames = {recompressed(frame(0, 0.02), 20), sharp, recompressed(frame(0.02, 0), 17)};
        } else {
            QVERIFY2(fault == QLatin1String("cast"), qPrintable(fault));
            frames = {withCast(frame(0, 0.02), 1.18, 1.0, 0.82), sharp,
                      withCast(frame(0.02, 0), 0.82, 1.0, 1.18)};
        }
        // Faces are looked for only where the fault is the face's.
        const PhotoJudge judge([&] {
            FaceEyeOptions options;
            if (!fault.endsWith(QLatin1String("face")))
                options.landmarkModelPath = QStringLiteral("/nonexistent/landmarks.dat");
            return options;
        }());
        std::vector<PhotoFeatures> measured;
        std::vector<const PhotoFeatures *> burst;
        if (fault == QLatin1String("recompress")) {
            // Every frame as the camera saves it, read as the helper reads a file:
            // the blocks of the earlier save are whole only at full scale.
            QTemporaryDir dir;
            QVERIFY(dir.isValid());
            for (std::size_t i = 0; i < frames.size(); ++i) {
                const std::optional<PhotoFeatures> f = measuredFromFile(
                    judge, frames[i], 92, dir.filePath(QStringLiteral("%1.jpg").arg(i)));
                QVERIFY(f);
                measured.push_back(*f);
            }
        } else {
            for (const QImage &image : frames)
                measured.push_back(judge.measure(image));
        }
        for (const PhotoFeatures &f : measured)
            burst.push_back(&f);
        const std::vector<double> scores = BurstComparison::scores(burst);
        QStringList text;
        for (double score : scores)
            text << QString::number(score, 'f', 3);
        QVERIFY2(BurstComparison::best(burst) == 1, qPrintable(text.join(QStringLiteral(", "))));
    }

    // A photograph beside the same frame with one fault added, as the camera
    // saves it (quality 92), read as the helper reads a file: the frame as taken
    // wins whatever the photograph, for noise of each kind a camera makes from
    // 1.5 levels up, a streak of 0.5 % of the long edge or a defocus (with or
    // without the same noise on both), a second save at quality 60 or less, and
    // an exposure step away from the scene's own key. The copy comes first, so
    // that a tie does not decide for the original.
    void aFrameBeatsItsFaultyCopy_data()
    {
        QTest::addColumn<QString>("photo");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<double>("level");
        // The tabby once more as a dim, soft scene (its tones squared, a little
        // out of focus): there its fur reads as noise, and noise barely lifts
        // the detail seen at half size.
        const QStringList photos{
            QStringLiteral(BRINVALE_TESTS_DIR "/helper/judgement/tabby.jpg"),
            QStringLiteral(BRINVALE_TESTS_DIR "/helper/judgement/astronaut.jpg"),
            testDataPath(QStringLiteral("camera/DSC_3079.jpg")),
            dimAndSoft + QStringLiteral(BRINVALE_TESTS_DIR "/helper/judgement/tabby.jpg"),
            fineTexture + QStringLiteral(BRINVALE_TESTS_DIR "/helper/judgement/tabby.jpg")};
        const QList<QPair<QString, QList<double>>> faults{
            {QStringLiteral("white"), {1.5, 3, 6, 10}},
            {QStringLiteral("sensor"), {1.5, 3, 6, 10}},
            {QStringLiteral("grain"), {1.5, 3, 6}},
            {QStringLiteral("shake"), {0.005, 0.01}},
            {QStringLiteral("shake under grain"), {0.005}},
            {QStringLiteral("defocus"), {0.8, 1.5}},
            {QStringLiteral("defocus under grain"), {0.8}},
            {QStringLiteral("second save"), {60, 45}},
            {QStringLiteral("bright scene"), {-0.7, -1.0}},
            {QStringLiteral("dark scene"), {1.0, 1.5}},
            {QStringLiteral("ordinary scene"), {-0.7, 0.7}},
        };
        for (const QString &photo : photos)
            for (const auto &[fault, levels] : faults)
                for (double level : levels)
                    QTest::addRow("%s%s, %s %g",
                                  photo.startsWith(dimAndSoft)    ? "dim, soft "
                                  : photo.startsWith(fineTexture) ? "textured "
                                                                  : "",
                                  qPrintable(QFileInfo(photo).baseName()), qPrintable(fault), level)
                        << photo << fault << level;
    }
    void aFrameBeatsItsFaultyCopy()
    {
        QFETCH(QString, photo);
        QFETCH(QString, fault);
        QFETCH(double, level);
        QImage original = tablePhoto(photo);
        QVERIFY2(!original.isNull(), qPrintable(photo));
        if (fault == QLatin1String("bright scene"))
            original = keyed(original, 0.5);
        else if (fault == QLatin1String("dark scene"))
            original = keyed(original, 2.0);
        QImage copy;
        int copyQuality = 92;
        const bool shake = fault.startsWith(QLatin1String("shake"));
        if (shake || fault.startsWith(QLatin1String("defocus"))) {
            if (fault.endsWith(QLatin1String("grain")))
                original = withCameraNoise(original, QStringLiteral("sensor"), 3, 7);
            copy = blurredCopy(original, shake, level);
        } else if (fault == QLatin1String("second save")) {
            copy = QImage::fromData(JpegCodec::encode(original, 92), "JPEG")
                       .convertToFormat(QImage::Format_RGB32);
            copyQuality = int(level);
        } else if (fault.endsWith(QLatin1String("scene"))) {
            copy = exposed(original, level);
        } else {
            copy = withCameraNoise(original, fault, level, 11);
        }
        QVERIFY(!copy.isNull());
        if (fault.endsWith(QLatin1String("under grain")))
            copy = withCameraNoise(copy, QStringLiteral("sensor"), 3, 7);
        const std::vector<PhotoFeatures> measured = measuredPair(copy, copyQuality, original);
        QCOMPARE(measured.size(), std::size_t(2));
        // What the judgement still cannot tell (the README's "What it cannot
        // see"): a brighter copy that blows under 2 % of the frame more in any
        // channel is read as the frame that took more light, whatever the
        // scene's key.
        static const QSet<QString> stillLoses{
            QStringLiteral("tabby, dark scene 1"), QStringLiteral("tabby, dark scene 1.5"),
            QStringLiteral("tabby, ordinary scene 0.7"),
            // Made brighter for the table, the camera's frame blows a channel
            // over more than 2 % of the frame that the darker copy keeps.
            QStringLiteral("DSC_3079, bright scene -0.7"),
            QStringLiteral("DSC_3079, bright scene -1"), QStringLiteral("DSC_3079, dark scene 1"),
            QStringLiteral("DSC_3079, dark scene 1.5"),
            QStringLiteral("dim, soft tabby, dark scene 1"),
            QStringLiteral("dim, soft tabby, dark scene 1.5"),
            QStringLiteral("dim, soft tabby, ordinary scene 0.7"),
            // Sensor noise grows with the light: on a dim
            // scene it lifts the lit cells more than the
            // dark ones, as detail would.
            QStringLiteral("dim, soft tabby, sensor 1.5"),
            QStringLiteral("dim, soft tabby, shake under grain 0.005"),
            QStringLiteral("textured tabby, dark scene 1"),
            QStringLiteral("textured tabby, dark scene 1.5"),
            QStringLiteral("textured tabby, ordinary scene 0.7")};
        const std::vector<double> shares = BurstComparison::shares({&measured[0], &measured[1]});
        if (stillLoses.contains(QString::fromLatin1(QTest::currentDataTag())))
            QEXPECT_FAIL("", "a fault the judgement cannot see yet", Continue);
        QVERIFY2(shares[1] > shares[0], qPrintable(pairText(shares, measured)));
    }

    // Where two frames line up, a blur leaves the scene's detail scaled down in
    // the blurred frame, where noise only adds to it and an exposure step or a
    // reframing scales or moves all of it: only the blur makes the other frame
    // one that lost the detail.
    void theSceneBandTellsABlurFromNoise_data()
    {
        QTest::addColumn<QString>("photo");
        QTest::addColumn<QString>("change");
        QTest::addColumn<double>("level");
        QTest::addColumn<bool>("blurred");
        const QString camera = testDataPath(QStringLiteral("camera/DSC_3079.jpg"));
        const QString texture =
            fineTexture + QStringLiteral(BRINVALE_TESTS_DIR "/helper/judgement/tabby.jpg");
        for (const QString &photo : {camera, texture}) {
            const char *name = photo == camera ? "camera" : "texture";
            QTest::addRow("%s, shake 0.5 %%", name) << photo << "shake" << 0.005 << true;
            QTest::addRow("%s, defocus 0.8", name) << photo << "defocus" << 0.8 << true;
            QTest::addRow("%s, white noise 6", name) << photo << "white" << 6.0 << false;
            QTest::addRow("%s, sensor noise 10", name) << photo << "sensor" << 10.0 << false;
            QTest::addRow("%s, grain 6", name) << photo << "grain" << 6.0 << false;
            QTest::addRow("%s, 0.3 stops darker", name) << photo << "exposure" << -0.3 << false;
            QTest::addRow("%s, reframed 2 %%", name) << photo << "reframed" << 0.02 << false;
        }
    }
    void theSceneBandTellsABlurFromNoise()
    {
        QFETCH(QString, photo);
        QFETCH(QString, change);
        QFETCH(double, level);
        QFETCH(bool, blurred);
        const QImage original = tablePhoto(photo);
        QVERIFY2(!original.isNull(), qPrintable(photo));
        QImage copy;
        if (change == QLatin1String("shake") || change == QLatin1String("defocus"))
            copy = blurredCopy(original, change == QLatin1String("shake"), level);
        else if (change == QLatin1String("exposure"))
            copy = exposed(original, level);
        else if (change == QLatin1String("reframed")) {
            const int shift =
                int(std::lround(level * std::max(original.width(), original.height())));
            copy = original.copy(shift, shift, original.width(), original.height());
        } else
            copy = withCameraNoise(original, change, level, 11);
        const std::vector<PhotoFeatures> measured = measuredPair(copy, 92, original);
        QCOMPARE(measured.size(), std::size_t(2));
        const SceneBand::Bands copyBand = SceneBand::decode(measured[0]);
        const SceneBand::Bands originalBand = SceneBand::decode(measured[1]);
        QVERIFY(originalBand.width > 0);
        QCOMPARE(SceneBand::lostByOther(originalBand, copyBand), blurred);
        QVERIFY(!SceneBand::lostByOther(copyBand, originalBand));
    }

    // A noiseless render beside its copy with a camera's noise: the render's
    // own save shows many times the blocks of the grainy copy's at full scale,
    // as the grain hides them, but its block edges step a small fraction of a
    // level; it was saved once, like the copy, and wins.
    void aSmoothRenderBeatsItsGrainyCopy_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<double>("level");
        QTest::newRow("sensor 6") << "sensor" << 6.0;
        QTest::newRow("sensor 10") << "sensor" << 10.0;
        QTest::newRow("grain 10") << "grain" << 10.0;
    }
    void aSmoothRenderBeatsItsGrainyCopy()
    {
        QFETCH(QString, model);
        QFETCH(double, level);
        const QImage original = smoothRender();
        const QImage copy = withCameraNoise(original, model, level, 11);
        const std::vector<PhotoFeatures> measured = measuredPair(copy, 92, original);
        QCOMPARE(measured.size(), std::size_t(2));
        QVERIFY2(measured[1].fullScaleBlocks > 4 * std::max(0.25f, measured[0].fullScaleBlocks) &&
                     measured[1].fullScaleBlockStep < 0.2f,
                 qPrintable(QStringLiteral("%1, stepping %2 levels")
                                .arg(measured[1].fullScaleBlocks)
                                .arg(measured[1].fullScaleBlockStep)));
        const std::vector<double> shares = BurstComparison::shares({&measured[0], &measured[1]});
        QVERIFY2(shares[1] > shares[0], qPrintable(pairText(shares, measured)));
    }

    // Blocks of an earlier save at a low quality, on a band of the file decoded
    // at full scale, wherever a crop between the saves put their grid; a camera's
    // own save of the same picture shows little.
    void fullScaleBlocks_data()
    {
        QTest::addColumn<QImage>("picture");
        QTest::addColumn<int>("earlierQuality"); // 0: none
        QTest::addColumn<QPoint>("cropBetweenSaves");
        QTest::addColumn<double>("least");
        QTest::addColumn<double>("most");
        // How far the block edges step, in levels.
        QTest::addColumn<double>("leastStep");
        QTest::addColumn<double>("mostStep");
        const QImage shop(testDataPath(QStringLiteral("camera/DSC_3079.jpg")));
        const QImage tabby(QStringLiteral(BRINVALE_TESTS_DIR "/helper/judgement/tabby.jpg"));
        QTest::newRow("the camera's own save") << shop << 0 << QPoint() << 0.0 << 0.3 << 0.0 << 1.5;
        QTest::newRow("quality 20, then the camera's")
            << shop << 20 << QPoint() << 0.6 << 10.0 << 2.0 << 20.0;
        // The second save's own grid, at another phase, hides part of the first.
        QTest::newRow("quality 20, cropped, then the camera's")
            << shop << 20 << QPoint(3, 5) << 0.4 << 10.0 << 2.0 << 20.0;
        QTest::newRow("fur: the camera's own save")
            << tabby << 0 << QPoint() << 0.0 << 0.3 << 0.0 << 1.5;
        QTest::newRow("fur: quality 25, then the camera's")
            << tabby << 25 << QPoint(1, 0) << 0.6 << 10.0 << 2.0 << 20.0;
        // Pickets 8 pixels apart step across the columns on the block grid, but
        // nothing steps down the rows: blocks step both ways.
        QImage fence(640, 480, QImage::Format_RGB32);
        for (int y = 0; y < fence.height(); ++y)
            for (int x = 0; x < fence.width(); ++x)
                fence.setPixel(x, y, (x % 8) < 4 ? qRgb(200, 190, 170) : qRgb(60, 50, 40));
        QTest::newRow("a fence steps across the columns only")
            << fence << 0 << QPoint() << 0.0 << 0.3 << 0.0 << 0.0;
        QImage flat(640, 480, QImage::Format_RGB32);
        flat.fill(QColor(120, 130, 140));
        QTest::newRow("nothing to see") << flat << 20 << QPoint() << 0.0 << 0.0 << 0.0 << 0.0;
    }
    void fullScaleBlocks()
    {
        QFETCH(QImage, picture);
        QFETCH(int, earlierQuality);
        QFETCH(QPoint, cropBetweenSaves);
        QFETCH(double, least);
        QFETCH(double, most);
        QFETCH(double, leastStep);
        QFETCH(double, mostStep);
        QVERIFY(!picture.isNull());
        QImage saved = picture.convertToFormat(QImage::Format_RGB32);
        if (earlierQuality > 0)
            saved = recompressed(saved, earlierQuality);
        saved = saved.copy(QRect(cropBetweenSaves, saved.size()).intersected(saved.rect()));
        const QByteArray bytes = JpegCodec::encode(saved, 92);
        const QRect band(0, saved.height() / 3 / 16 * 16, saved.width(),
                         std::min(128, saved.height() / 3));
        const DecodingLimits limits;
        const QImage luminance =
            JpegCodec::decodeLuminanceBand(bytes, band, limits, DecodingDeadline(limits));
        QCOMPARE(luminance.format(), QImage::Format_Grayscale8);
        QCOMPARE(luminance.height(), band.height());
        const CompressionMeter::FullScaleBlocks blocks =
            CompressionMeter::fullScaleBlocks(luminance);
        QVERIFY2(blocks.strength >= least && blocks.strength <= most,
                 qPrintable(QString::number(blocks.strength)));
        QVERIFY2(blocks.step >= leastStep && blocks.step <= mostStep,
                 qPrintable(QString::number(blocks.step)));
    }

    void exposure_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<double>("least");
        QTest::addColumn<double>("most");
        const QImage scene = generatedScene(13);
        QTest::newRow("balanced") << scene << 0.85 << 1.0;
        QTest::newRow("half a stop over is fine") << exposed(scene, 0.5) << 0.9 << 1.0;
        QTest::newRow("half a stop under is fine") << exposed(scene, -0.5) << 0.9 << 1.0;
        QTest::newRow("one and a half stops over") << exposed(scene, 1.5) << 0.0 << 0.7;
        QTest::newRow("one and a half stops under") << exposed(scene, -1.5) << 0.0 << 0.7;
        QTest::newRow("highlights clipped, two stops over") << exposed(scene, 2.0) << 0.0 << 0.3;
        QTest::newRow("three stops under") << exposed(scene, -3.0) << 0.0 << 0.3;
        QImage white(300, 200, QImage::Format_RGB32);
        white.fill(Qt::white);
        // Never quite 0, so a frame this poor still ranks by its other measures.
        QTest::newRow("all white") << white << 0.0 << 0.001;
    }
    void exposure()
    {
        QFETCH(QImage, image);
        QFETCH(double, least);
        QFETCH(double, most);
        const double value = ::exposure(image);
        QVERIFY2(value >= least && value <= most, qPrintable(QString::number(value)));
    }

    // An exposure step moves every middle tone that stays off black and white by
    // the step, whatever the scene's tones (a real photograph here).
    void middleTonesFollowTheExposure_data()
    {
        QTest::addColumn<double>("stops");
        QTest::newRow("0.8 stop under") << -0.8;
        QTest::newRow("half a stop over") << 0.5;
        QTest::newRow("a stop and a half under") << -1.5;
    }
    void middleTonesFollowTheExposure()
    {
        QFETCH(double, stops);
        const QImage tabby(QStringLiteral(BRINVALE_TESTS_DIR "/helper/judgement/tabby.jpg"));
        QVERIFY(!tabby.isNull());
        const QImage scene = tabby.convertToFormat(QImage::Format_RGB32);
        PhotoFeatures normal, stepped;
        ExposureMeter::measure(luma(scene), normal);
        ExposureMeter::measure(luma(exposed(scene, stops)), stepped);
        int compared = 0;
        for (std::size_t q = 0; q < normal.middleTones.size(); ++q) {
            const int a = normal.middleTones[q], b = stepped.middleTones[q];
            if (std::min(a, b) < 6 || std::max(a, b) > 249)
                continue;
            ++compared;
            const double step = ExposureMeter::stopsFromMiddleGrey(float(b / 255.0)) -
                                ExposureMeter::stopsFromMiddleGrey(float(a / 255.0));
            QVERIFY2(std::abs(step - stops) < 0.15,
                     qPrintable(QStringLiteral("tone %1: %2 -> %3").arg(q).arg(a).arg(b)));
        }
        QVERIFY(compared >= 3);
    }

    // White in any channel counts as lost highlights, where the luminance of
    // a saturated colour stays far under white.
    void channelClip_data()
    {
        QTest::addColumn<QColor>("left");
        QTest::addColumn<double>("channelClip");
        QTest::addColumn<double>("highlightClip");
        QTest::newRow("a red at full scale") << QColor(255, 40, 30) << 0.5 << 0.0;
        QTest::newRow("a green just under it") << QColor(30, 249, 40) << 0.0 << 0.0;
        QTest::newRow("white") << QColor(Qt::white) << 0.5 << 0.5;
    }
    void channelClip()
    {
        QFETCH(QColor, left);
        QFETCH(double, channelClip);
        QFETCH(double, highlightClip);
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(QColor(120, 120, 120));
        QPainter(&image).fillRect(0, 0, 200, 300, left);
        PhotoFeatures features;
        ExposureMeter::measure(luma(image), features);
        ExposureMeter::measureChannels(image, features);
        QCOMPARE(features.channelClip, float(channelClip));
        QCOMPARE(features.highlightClip, float(highlightClip));
    }

    // The overall score: a fault on either count loses against a frame without
    // one, and closed eyes halve it.
    void score_data()
    {
        QTest::addColumn<float>("sharpnessRaw");
        QTest::addColumn<float>("highlightClip");
        QTest::addColumn<float>("median");
        QTest::addColumn<int>("closedEyes");
        QTest::addColumn<double>("least");
        QTest::addColumn<double>("most");
        QTest::newRow("sharp, well exposed") << 1.5f << 0.0f << 0.45f << 0 << 0.95 << 1.0;
        QTest::newRow("blurred, well exposed") << 0.15f << 0.0f << 0.45f << 0 << 0.3 << 0.6;
        QTest::newRow("sharp, overexposed") << 1.5f << 0.05f << 0.7f << 0 << 0.0 << 0.75;
        QTest::newRow("sharp, underexposed") << 1.5f << 0.0f << 0.2f << 0 << 0.0 << 0.8;
        QTest::newRow("sharp, well exposed, eyes closed")
            << 1.5f << 0.0f << 0.45f << 1 << 0.47 << 0.5;
        QTest::newRow("nothing measured") << 0.0f << 0.0f << 0.0f << 0 << 0.0 << 0.0;
    }
    void score()
    {
        QFETCH(float, sharpnessRaw);
        QFETCH(float, highlightClip);
        QFETCH(float, median);
        QFETCH(int, closedEyes);
        QFETCH(double, least);
        QFETCH(double, most);
        PhotoFeatures features;
        features.sharpness = sharpnessRaw;
        features.highlightClip = highlightClip;
        features.medianLuma = median;
        features.brightLuma = std::min(1.0f, median + 0.4f);
        features.closedEyeFaces = quint8(closedEyes);
        const PhotoQuality quality = QualityScorer::score(features);
        QVERIFY2(quality.score >= least && quality.score <= most,
                 qPrintable(QString::number(quality.score)));
        QVERIFY(quality.sharpness && *quality.sharpness >= 0 && *quality.sharpness <= 1);
        QVERIFY(quality.exposure && *quality.exposure >= 0 && *quality.exposure <= 1);
    }

    void eyeAspectRatio_data()
    {
        QTest::addColumn<double>("left");
        QTest::addColumn<double>("right");
        QTest::addColumn<bool>("closed");
        QTest::newRow("both open") << 0.30 << 0.28 << false;
        QTest::newRow("both shut") << 0.08 << 0.10 << true;
        QTest::newRow("nearly shut, both") << 0.12 << 0.14 << true;
        // A smile narrows open eyes this far: alone, a frame cannot tell it from a
        // blink, so it is not called one.
        QTest::newRow("narrowed by a smile, both") << 0.17 << 0.18 << false;
        QTest::newRow("a wink") << 0.08 << 0.30 << false;
        QTest::newRow("at the threshold") << 0.15 << 0.15 << false;
        QTest::newRow("squinting just open") << 0.21 << 0.22 << false;
    }
    void eyeAspectRatio()
    {
        QFETCH(double, left);
        QFETCH(double, right);
        QFETCH(bool, closed);
        const std::vector<QPointF> points = face(left, right);
        std::array<QPointF, 6> eye;
        std::copy(points.begin() + 36, points.begin() + 42, eye.begin());
        QCOMPARE(qRound(FaceEyeAssessor::eyeAspectRatio(eye) * 1000), qRound(left * 1000));
        QCOMPARE(FaceEyeAssessor::eyesClosed(points), closed);
    }

    // The dark height of an eye: the iris across the gap between the lids, the
    // lashes' line alone once they shut.
    void eyeDarkHeight_data()
    {
        QTest::addColumn<int>("look");
        QTest::addColumn<double>("eyeWidth");
        QTest::addColumn<double>("least");
        QTest::addColumn<double>("most");
        QTest::newRow("open") << int(EyeLook::open) << 30.0 << 0.25 << 0.35;
        QTest::newRow("narrowed by a smile") << int(EyeLook::smiling) << 30.0 << 0.15 << 0.2;
        QTest::newRow("shut") << int(EyeLook::shut) << 30.0 << 0.05 << 0.08;
        QTest::newRow("nothing but skin") << int(EyeLook::noIris) << 30.0 << 0.0 << 0.0;
        QTest::newRow("too small to read") << int(EyeLook::open) << 6.0 << 0.0 << 0.0;
        QTest::newRow("past the photo's edge") << int(EyeLook::open) << 300.0 << 0.0 << 0.0;
    }
    void eyeDarkHeight()
    {
        QFETCH(int, look);
        QFETCH(double, eyeWidth);
        QFETCH(double, least);
        QFETCH(double, most);
        const QImage photo = eyePhoto(EyeLook(look));
        // The landmarks of an eye of that width centred where the eye is drawn,
        // lids a third of the width apart (as the landmarks often place them,
        // open or not).
        const double half = eyeWidth / 2, lid = eyeWidth / 6;
        const std::array<QPointF, 6> eye{
            QPointF(65 - half, 100),           QPointF(65 - half / 3, 100 - lid),
            QPointF(65 + half / 3, 100 - lid), QPointF(65 + half, 100),
            QPointF(65 + half / 3, 100 + lid), QPointF(65 - half / 3, 100 + lid)};
        const double height = FaceEyeAssessor::darkHeight(luma(photo), eye);
        QVERIFY2(height >= least - 1e-9 && height <= most + 1e-9,
                 qPrintable(QString::number(height)));
    }
    // What tells them apart within one burst: a shut eye shows well under half
    // the dark height of the same eye open; a smile keeps more than half.
    void aShutEyeShowsLessThanHalfItsIris()
    {
        const double open = FaceEyeAssessor::darkHeight(luma(eyePhoto(EyeLook::open)), drawnEye);
        const double smiling =
            FaceEyeAssessor::darkHeight(luma(eyePhoto(EyeLook::smiling)), drawnEye);
        const double shut = FaceEyeAssessor::darkHeight(luma(eyePhoto(EyeLook::shut)), drawnEye);
        QVERIFY(shut < BurstComparison::closedEyeDarkShare * open);
        QVERIFY(smiling >= BurstComparison::closedEyeDarkShare * open);
    }

    // An open eye steps across from the white to the iris and back; a shut lid
    // is skin with the lashes' line along it, and barely changes across.
    void aShutEyeBarelyChangesAcross()
    {
        const double open = FaceEyeAssessor::acrossEdges(luma(eyePhoto(EyeLook::open)), drawnEye);
        const double shut = FaceEyeAssessor::acrossEdges(luma(eyePhoto(EyeLook::shut)), drawnEye);
        QVERIFY2(open > 0.1, qPrintable(QString::number(open)));
        QVERIFY2(shut < 0.2 * open, qPrintable(QString::number(shut)));
    }

    // Read at half its own depth, a soft open eye in shadow shows its iris across
    // the gap, though nothing in it is dark enough for the dark height; a shut
    // lid shows its lashes' line alone, however dark.
    void relativeDarkHeight_data()
    {
        QTest::addColumn<int>("look");
        QTest::addColumn<double>("least");
        QTest::addColumn<double>("most");
        QTest::newRow("open") << int(EyeLook::open) << 0.25 << 0.35;
        QTest::newRow("open, in shadow and soft") << int(EyeLook::shadowed) << 0.25 << 0.4;
        QTest::newRow("shut") << int(EyeLook::shut) << 0.05 << 0.1;
        QTest::newRow("nothing but skin") << int(EyeLook::noIris) << 0.0 << 0.0;
    }
    void relativeDarkHeight()
    {
        QFETCH(int, look);
        QFETCH(double, least);
        QFETCH(double, most);
        const LuminancePlane plane = luma(eyePhoto(EyeLook(look)));
        const double height = FaceEyeAssessor::relativeDarkHeight(plane, drawnEye);
        QVERIFY2(height >= least - 1e-9 && height <= most + 1e-9,
                 qPrintable(QString::number(height)));
        if (EyeLook(look) == EyeLook::shadowed)
            QVERIFY(FaceEyeAssessor::darkHeight(plane, drawnEye) <
                    BurstComparison::openEyeDarkHeight);
    }

    // The iris is a spot darker than what lies beside it along the eye; a shut
    // lid's lashes are a line as dark all along, however tall and dark, and
    // reach nowhere near as deep below their own typical column.
    void irisDepth_data()
    {
        QTest::addColumn<int>("look");
        QTest::addColumn<double>("least");
        QTest::addColumn<double>("most");
        QTest::newRow("open") << int(EyeLook::open) << 0.7 << 1.0;
        QTest::newRow("smiling") << int(EyeLook::smiling) << 0.7 << 1.0;
        QTest::newRow("open, in shadow and soft") << int(EyeLook::shadowed) << 0.12 << 0.3;
        QTest::newRow("shut") << int(EyeLook::shut) << 0.0 << 0.02;
        QTest::newRow("shut, heavy lashes") << int(EyeLook::shutHeavyLashes) << 0.0 << 0.02;
        QTest::newRow("nothing but skin") << int(EyeLook::noIris) << 0.0 << 0.0;
    }
    void irisDepth()
    {
        QFETCH(int, look);
        QFETCH(double, least);
        QFETCH(double, most);
        const LuminancePlane plane = luma(eyePhoto(EyeLook(look)));
        const double depth = FaceEyeAssessor::irisDepth(plane, drawnEye);
        QVERIFY2(depth >= least - 1e-9 && depth <= most + 1e-9, qPrintable(QString::number(depth)));
        // Heavy lashes read as tall as an open eye's iris by the dark height.
        if (EyeLook(look) == EyeLook::shutHeavyLashes)
            QVERIFY(FaceEyeAssessor::darkHeight(plane, drawnEye) >=
                    BurstComparison::closedEyeDarkShare *
                        FaceEyeAssessor::darkHeight(luma(eyePhoto(EyeLook::open)), drawnEye));
    }

    void eyesOfAnotherShapeAreNotJudged()
    {
        std::vector<QPointF> points = face(0.05, 0.05);
        points.pop_back();
        QVERIFY(!FaceEyeAssessor::eyesClosed(points));
        QCOMPARE(FaceEyeAssessor::eyeAspectRatio({}), 0.0);
    }

    // A real face with open eyes: found, and not flagged.
    void aRealFaceWithOpenEyesIsNotFlagged()
    {
        FaceEyeAssessor assessor;
        if (!assessor.prepare())
            QSKIP("the face landmark model of libdlib-data is not installed");
        const QImage photo(QStringLiteral(BRINVALE_TESTS_DIR "/helper/judgement/astronaut.jpg"));
        QVERIFY(!photo.isNull());
        const FaceFindings found = assessor.assess(photo, luma(photo));
        QVERIFY(found.eyesTested);
        QCOMPARE(found.faces, 1);
        QCOMPARE(found.closedEyeFaces, 0);
        // Its irises are read where the landmarks put the eyes on the working plane.
        QVERIFY2(found.eyeDarkHeight >= BurstComparison::openEyeDarkHeight,
                 qPrintable(QString::number(found.eyeDarkHeight)));
    }

    // Without a usable model the photos are still measured, without the eye test,
    // and the user is told once.
    void missingOrBrokenModel_data()
    {
        QTest::addColumn<QByteArray>("contents"); // empty: no file at all
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("not a model") << QByteArray("this is not a dlib model");
    }
    void missingOrBrokenModel()
    {
        QFETCH(QByteArray, contents);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("landmarks.dat"));
        if (!contents.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(contents);
        }
        QStringList warnings;
        FaceEyeOptions options;
        options.landmarkModelPath = path;
        options.warn = [&](const QString &message) {
            warnings << message;
        };
        const PhotoJudge judge(options);
        const QImage photo(QStringLiteral(BRINVALE_TESTS_DIR "/helper/judgement/astronaut.jpg"));
        const PhotoFeatures first = judge.measure(photo);
        const PhotoFeatures second = judge.measure(generatedScene(14));
        QCOMPARE(warnings.size(), 1);
        QVERIFY(warnings[0].contains(path));
        QVERIFY(!first.eyesTested && !second.eyesTested);
        QCOMPARE(first.closedEyeFaces, quint8(0));
        QVERIFY(first.sharpness > 0);
    }

    // A run that is being stopped does not wait for the models to load: the
    // photo in hand is measured without the eye test at once.
    void aStoppingRunDoesNotWaitForTheModels()
    {
        FaceEyeOptions options;
        if (!QFileInfo::exists(options.landmarkModelPath))
            QSKIP("the face landmark model of libdlib-data is not installed");
        options.stopRequested = [] {
            return true;
        };
        const PhotoJudge judge(options);
        const QImage photo(QStringLiteral(BRINVALE_TESTS_DIR "/helper/judgement/astronaut.jpg"));
        QElapsedTimer clock;
        clock.start();
        const PhotoFeatures features = judge.measure(photo);
        QVERIFY2(clock.elapsed() < 200, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!features.eyesTested);
        QVERIFY(features.sharpness > 0);
    }

    void skinShare_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<double>("least");
        QTest::addColumn<double>("most");
        QImage foliage(200, 100, QImage::Format_RGB32);
        foliage.fill(QColor(40, 120, 50));
        QImage grey = generatedScene(15).convertToFormat(QImage::Format_Grayscale8);
        QTest::newRow("a portrait")
            << QImage(QStringLiteral(BRINVALE_TESTS_DIR "/helper/judgement/astronaut.jpg")) << 0.1
            << 1.0;
        QTest::newRow("foliage") << foliage << 0.0 << 0.0;
        QTest::newRow("black and white: cannot tell") << grey << 1.0 << 1.0;
    }
    void skinShare()
    {
        QFETCH(QImage, image);
        QFETCH(double, least);
        QFETCH(double, most);
        const double share = FaceEyeAssessor::skinShare(image);
        QVERIFY2(share >= least && share <= most, qPrintable(QString::number(share)));
    }
};

QTEST_GUILESS_MAIN(PhotoJudgementQualityTest)
#include "tst_photojudgementquality.moc"
