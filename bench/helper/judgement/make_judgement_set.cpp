// Builds the labelled set that the judgement's quality report runs on, from the
// real photographs listed by judgement_photos.sh.
//
// usage: make_judgement_set <sources.txt> <output folder> [seed]
//
// Each line of the list is "<family> <photo>" ("#left"/"#right" after the photo
// takes that half of it), or "faces <dlib landmark XML>" for every face listed
// there. Every photo becomes one scene (a burst of three to five frames, or a
// single photo every fourth scene of the classic family), shot 20 to 90 seconds
// after the one before (well within the helper's ten-minute gap, so only the look
// tells scenes apart). Each frame is a crop of 92-97 % of the photo at its own
// offset (the photographer reframing); one frame of a burst is the intended one,
// every other gets faults. The families differ in the scene and its faults:
//   classic   focus blur, horizontal motion blur, exposure steps of 1.2-1.8 stops;
//   motion    the subject moves across the frame from shot to shot; motion blur
//             along or across it, focus blur;
//   noise     sensor-like noise (shot noise that grows with the signal, read
//             noise, colour noise) at ISO 800, 3200 and 6400 against the intended
//             frame's ISO 100, or a blur;
//   dark      the scene 2.5-3.5 stops down with ISO 1600 noise on every frame;
//             blur faults;
//   backlit   a bright, partly clipped surround and a subject 1-1.5 stops under;
//             blur faults;
//   bright / darksubject   the scene kept up to 1-1.3 stops over (no more than
//             1 % of it white) or 1.3-1.8 stops
//             under middle grey (a white flower, a stormy sky), with bracket frames
//             0.7-1.5 stops either side and a blur;
//   faces     a crop around a face of the dlib examples (real faces, some
//             smiling), with blinks (the upper lids shut over the eye landmarks,
//             the socket's shading kept, the lashes a soft line), and a blur;
//   localtime classic faults; the frames alternate between camera files with
//             EXIF in local time (UTC+2, with OffsetTimeOriginal in every other
//             scene) and exports without EXIF whose file time is the instant;
//             the EXIF is written by exiftool after the set is made;
//   bw        a classic burst, then a black-and-white copy of the photo a few
//             seconds later, a scene of its own;
//   lookalike the two halves of one photograph as two bursts 40-200 s apart;
//   texture   a finely textured scene (moss, bark, fur, cork, canvas) with one
//             sharp frame and blurred siblings;
//   majority  most frames share one exposure fault (0.8-1.4 stops either way),
//             some of them blurred too; the one frame exposed right is intended;
//   subjectfocus  focus missed on the subject only: a soft-edged region of the
//             frame blurred, the rest as sharp as the intended frame;
//   subjectmotion the subject smeared by its own motion (11-31 pixels) against
//             a still, sharp background;
//   clipping  a scene bright enough to clip a few per cent: siblings blurred
//             (which clips less) or half a stop brighter (which clips more);
//   cast      siblings with a colour cast (warm, cool, green, magenta; 12-25 %
//             on a channel), or a blur;
//   recompress  siblings recompressed at quality 16-25 (blocks showing) before
//             the camera's own quality, or a blur;
//   palekey / darkkey  a scene with a key of its own: pale (fog, a white flower:
//             its light raised to the power 0.45-0.6, its whites kept) or dark
//             (deep shade, a night: to the power 1.8-2.4, its shadows sunk into
//             black, its few lights kept). Either one
//             frame exposed 0.8-1.3 stops off either way, the others blurred, or
//             a majority sharing a fault of 0.8-1.3 stops that loses detail the
//             intended frame keeps (brighter in a pale scene, darker in a dark
//             one), some of them blurred too;
//   saturated a saturated subject at the edge of its strongest channel: one
//             frame (two in a burst of four or five) 0.6-1.3 stops brighter clips
//             that channel, the others blurred;
//   cleangrain a nearly noiseless intended frame beside frames exactly as sharp
//             with soft grain (1.5-3 pixels, colour blotches twice that) at ISO
//             1600-6400, one in four blurred instead;
//   secondsave the intended frame saved again at quality 80-88 (an export or an
//             edit's round trip) before the camera's own save; classic faults on
//             the others.
//
// Writes <folder>/NNNN.jpg (the file time is the capture time, as a copy without
// EXIF would have), <folder>/labels.csv: file, capture time in milliseconds (UTC),
// scene, frame kind ("best", "single" or the faults), family; and
// <folder>/exif.txt: "file local-time offset" for the frames given EXIF (exiftool,
// from libimage-exiftool-perl, must be on the PATH).

#include "JudgementFixtures.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QRandomGenerator>
#include <QTextStream>
#include <QTransform>
#include <QXmlStreamReader>

#include <sys/time.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace {

constexpr int outputLongEdge = 1600;

// One scene to make: its family, the photo and, for a face, its landmarks.
struct Source
{
    QString family;
    QString line;
    QImage image;
    std::vector<QPointF> landmarks; // 68 points in the image's pixels, faces only
};

QImage loadSource(const QString &line)
{
    QString path = line;
    QString half;
    if (const qsizetype hash = line.lastIndexOf(QLatin1Char('#')); hash > 0) {
        path = line.left(hash);
        half = line.mid(hash + 1);
    }
    QImage image = QImageReader(path).read().convertToFormat(QImage::Format_RGB32);
    // Wallpapers of 5K are brought to a size the set needs, no more.
    if (std::max(image.width(), image.height()) > 3000)
        image = image.scaled(2560, 2560, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (image.isNull() || half.isEmpty())
        return image;
    const int width = image.width() / 2;
    return image.copy(half == QLatin1String("left") ? 0 : image.width() - width, 0, width,
                      image.height());
}

// Every face of a dlib landmark file, each cropped to a square about 2.6 times
// its box so that it fills more than a fifth of the frame, as a portrait would.
std::vector<Source> loadFaces(const QString &xmlPath)
{
    std::vector<Source> faces;
    QFile file(xmlPath);
    if (!file.open(QIODevice::ReadOnly))
        return faces;
    const QString folder = QFileInfo(xmlPath).absolutePath();
    QXmlStreamReader xml(&file);
    QImage image;
    QRect box;
    std::vector<QPointF> points;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("image")) {
            image = QImage(folder + QLatin1Char('/') + xml.attributes().value("file").toString())
                        .convertToFormat(QImage::Format_RGB32);
        } else if (xml.isStartElement() && xml.name() == QLatin1String("box")) {
            const auto a = xml.attributes();
            box = QRect(a.value("left").toInt(), a.value("top").toInt(), a.value("width").toInt(),
                        a.value("height").toInt());
            points.clear();
        } else if (xml.isStartElement() && xml.name() == QLatin1String("part")) {
            points.emplace_back(xml.attributes().value("x").toDouble(),
                                xml.attributes().value("y").toDouble());
        } else if (xml.isEndElement() && xml.name() == QLatin1String("box")) {
            if (image.isNull() || points.size() != 68 || box.width() < 40)
                continue;
            const int side = int(box.width() * 2.6);
            const QRect crop(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
            if (!image.rect().contains(crop))
                continue;
            Source face{QStringLiteral("faces"),
                        xmlPath + QStringLiteral("#face%1").arg(faces.size()),
                        image.copy(crop),
                        {}};
            for (const QPointF &p : points)
                face.landmarks.push_back(p - crop.topLeft());
            faces.push_back(std::move(face));
        }
    }
    return faces;
}

QImage cropped(const QImage &source, double share, double x, double y)
{
    const int width = int(source.width() * share);
    const int height = int(source.height() * share);
    const QImage crop = source.copy(int(x * (source.width() - width)),
                                    int(y * (source.height() - height)), width, height);
    const double scale = double(outputLongEdge) / std::max(width, height);
    return crop.scaled(int(width * scale), int(height * scale), Qt::IgnoreAspectRatio,
                       Qt::SmoothTransformation);
}

// The median luminance and the share of pixels at or near white.
std::pair<double, double> tones(const QImage &image)
{
    std::array<long, 256> histogram{};
    long total = 0;
    for (int y = 0; y < image.height(); y += 4) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); x += 4, ++total)
            ++histogram[qGray(line[x])];
    }
    long seen = 0, white = 0;
    double median = 1.0;
    for (int level = 0; level < 256; ++level) {
        if (seen * 2 < total && (seen + histogram[level]) * 2 >= total)
            median = level / 255.0;
        seen += histogram[level];
        if (level >= 250)
            white += histogram[level];
    }
    return {median, double(white) / std::max(1L, total)};
}

// Wallpapers are often graded dark or bright. The scene is first brought to a
// median near middle grey (never brightened so far that more than 0.5 % of it
// turns white); a family then sets its own exposure.
QImage normalExposure(const QImage &image)
{
    double low = -2, high = 2;
    for (int i = 0; i < 12; ++i) {
        const double stops = (low + high) / 2;
        const auto [median, white] = tones(exposed(image, stops));
        (median < 0.45 && (white <= 0.005 || stops <= 0) ? low : high) = stops;
    }
    return exposed(image, (low + high) / 2);
}

// Sensor-like noise at an ISO setting: shot noise whose deviation grows with the
// square root of the signal, a read-noise floor, and colour noise half as strong,
// at the output size (the helper sees it after a 1/3 downscale).
QImage withNoise(const QImage &image, int iso, QRandomGenerator &random)
{
    const double gain = std::sqrt(iso / 100.0) * 0.55;
    QImage noisy = image.convertToFormat(QImage::Format_RGB32);
    const auto gaussian = [&] {
        const double u = std::max(1e-12, random.generateDouble()), v = random.generateDouble();
        return std::sqrt(-2 * std::log(u)) * std::cos(2 * M_PI * v);
    };
    for (int y = 0; y < noisy.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(noisy.scanLine(y));
        for (int x = 0; x < noisy.width(); ++x) {
            const int r = qRed(line[x]), g = qGreen(line[x]), b = qBlue(line[x]);
            const double signal = (r + g + b) / 3.0;
            const double sigma = gain * (std::sqrt(signal + 4.0) + 1.5);
            const double luma = sigma * gaussian();
            const auto channel = [&](int value) {
                return std::clamp(int(std::lround(value + luma + 0.5 * sigma * gaussian())), 0,
                                  255);
            };
            line[x] = qRgb(channel(r), channel(g), channel(b));
        }
    }
    return noisy;
}

// Soft grain, as a sensor's noise looks after its camera's noise reduction and
// demosaicing: the deviation of withNoise at that ISO, its luminance grain
// `grain` pixels across and its colour blotches twice that.
QImage withSoftNoise(const QImage &image, int iso, double grain, QRandomGenerator &random)
{
    const double gain = std::sqrt(iso / 100.0) * 0.55;
    const auto gaussian = [&] {
        const double u = std::max(1e-12, random.generateDouble()), v = random.generateDouble();
        return std::sqrt(-2 * std::log(u)) * std::cos(2 * M_PI * v);
    };
    // A field of standard normal draws at the grain's own size, brought up to the
    // frame's smoothly; the smoothing takes about half the deviation away, which
    // the factor 2 gives back.
    const auto field = [&](double size) {
        QImage small(std::max(1, int(image.width() / size)),
                     std::max(1, int(image.height() / size)), QImage::Format_RGB32);
        for (int y = 0; y < small.height(); ++y) {
            QRgb *line = reinterpret_cast<QRgb *>(small.scanLine(y));
            for (int x = 0; x < small.width(); ++x) {
                const auto draw = [&] {
                    return std::clamp(int(std::lround(128 + 32 * gaussian())), 0, 255);
                };
                line[x] = qRgb(draw(), draw(), draw());
            }
        }
        return small.scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    };
    const QImage luma = field(grain), colour = field(2 * grain);
    QImage noisy = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < noisy.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(noisy.scanLine(y));
        const QRgb *l = reinterpret_cast<const QRgb *>(luma.constScanLine(y));
        const QRgb *c = reinterpret_cast<const QRgb *>(colour.constScanLine(y));
        for (int x = 0; x < noisy.width(); ++x) {
            const int r = qRed(line[x]), g = qGreen(line[x]), b = qBlue(line[x]);
            const double sigma = 2 * gain * (std::sqrt((r + g + b) / 3.0 + 4.0) + 1.5);
            const double shared = sigma * (qRed(l[x]) - 128) / 32.0;
            const double red = 0.5 * sigma * (qGreen(c[x]) - 128) / 32.0;
            const double blue = 0.5 * sigma * (qBlue(c[x]) - 128) / 32.0;
            const auto channel = [](double value) {
                return std::clamp(int(std::lround(value)), 0, 255);
            };
            line[x] = qRgb(channel(r + shared + red), channel(g + shared - 0.5 * (red + blue)),
                           channel(b + shared + blue));
        }
    }
    return noisy;
}

// The share of pixels whose strongest channel is at white.
double channelClip(const QImage &image)
{
    long clipped = 0, total = 0;
    for (int y = 0; y < image.height(); y += 4) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); x += 4, ++total)
            clipped += std::max({qRed(line[x]), qGreen(line[x]), qBlue(line[x])}) >= 250;
    }
    return double(clipped) / std::max(1L, total);
}

// Each channel's light raised to a power: under 1 lifts the shadows and middle
// tones towards white (a pale scene), over 1 sinks them into black (a dark one);
// white stays white and black black either way.
QImage toneCurve(const QImage &image, double power)
{
    std::array<int, 256> table;
    for (int v = 0; v < 256; ++v) {
        const double s = v / 255.0;
        const double linear =
            std::pow(s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4), power);
        const double back =
            linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
        table[std::size_t(v)] = std::clamp(int(std::lround(back * 255)), 0, 255);
    }
    QImage out = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < out.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            line[x] = qRgb(table[std::size_t(qRed(line[x]))], table[std::size_t(qGreen(line[x]))],
                           table[std::size_t(qBlue(line[x]))]);
    }
    return out;
}

// Bright surround, subject under: a light source behind the subject.
QImage backLit(const QImage &image, double subjectStops)
{
    QImage lit = image.convertToFormat(QImage::Format_RGB32);
    const double cx = lit.width() / 2.0, cy = lit.height() / 2.0;
    const double reach = std::hypot(cx, cy);
    for (int y = 0; y < lit.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(lit.scanLine(y));
        for (int x = 0; x < lit.width(); ++x) {
            const double r = std::hypot(x - cx, y - cy) / reach;
            const double stops =
                subjectStops + (1.8 - subjectStops) * std::clamp((r - 0.35) / 0.4, 0.0, 1.0);
            const double gain = std::pow(2.0, stops / 2.2);
            const auto channel = [&](int value) {
                return std::clamp(int(std::lround(value * gain)), 0, 255);
            };
            line[x] =
                qRgb(channel(qRed(line[x])), channel(qGreen(line[x])), channel(qBlue(line[x])));
        }
    }
    return lit;
}

QImage verticalMotionBlurred(const QImage &image, int length)
{
    return motionBlurred(image.transformed(QTransform().rotate(90)), length)
        .transformed(QTransform().rotate(-90));
}

// Both eyes shut, as a closed eye looks: the upper lid covers the eye, its skin
// carrying the shading of the socket from the brow side to the cheek side, with a
// soft crease above and the lashes as a dark, soft line along the lower lid.
// Each eye's outline (landmarks 36-41, 42-47), grown to take in the lids, is
// filled column by column by blending the skin just above it into the skin just
// below it, and feathered into the face.
QImage blinked(const QImage &image, const std::vector<QPointF> &landmarks)
{
    const QImage source = image.convertToFormat(QImage::Format_RGB32);
    QImage shut = source;
    const QRect inside = source.rect().adjusted(0, 0, -1, -1);
    for (int first : {36, 42}) {
        QPolygonF eye;
        QPointF centre;
        for (int i = 0; i < 6; ++i) {
            eye << landmarks[first + i];
            centre += landmarks[first + i] / 6;
        }
        const double width = QLineF(landmarks[first], landmarks[first + 3]).length();
        if (width < 4)
            continue;
        QTransform grow;
        grow.translate(centre.x(), centre.y());
        grow.scale(1.45, 2.2);
        grow.translate(-centre.x(), -centre.y());
        const QPolygonF lid = grow.map(eye);
        // A soft-edged mask of the lid.
        const QRect box = lid.boundingRect().toAlignedRect().adjusted(-4, -4, 4, 4);
        QImage mask(box.size(), QImage::Format_RGB32);
        mask.fill(Qt::black);
        {
            QPainter painter(&mask);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(Qt::white);
            painter.drawPolygon(lid.translated(-box.topLeft()));
        }
        mask = focusBlurred(mask, std::max(0.8, width * 0.06));
        const auto pixelAt = [&](int x, int y) {
            return source.pixel(std::clamp(x, 0, inside.right()),
                                std::clamp(y, 0, inside.bottom()));
        };
        for (int x = box.left(); x <= box.right(); ++x) {
            // The lid's extent in this column, and the skin just outside it.
            int top = -1, bottom = -1;
            for (int y = box.top(); y <= box.bottom(); ++y)
                if (lid.containsPoint(QPointF(x + 0.5, y + 0.5), Qt::OddEvenFill)) {
                    if (top < 0)
                        top = y;
                    bottom = y;
                }
            if (top < 0) {
                top = bottom = int(centre.y());
            }
            const int gap = std::max(2, int(width * 0.08));
            const QRgb above = pixelAt(x, top - gap), below = pixelAt(x, bottom + gap);
            for (int y = box.top(); y <= box.bottom(); ++y) {
                if (!inside.contains(x, y))
                    continue;
                const double alpha = qRed(mask.pixel(x - box.left(), y - box.top())) / 255.0;
                if (alpha <= 0)
                    continue;
                const double t =
                    std::clamp(double(y - top + gap) / (bottom - top + 2 * gap), 0.0, 1.0);
                const QRgb original = source.pixel(x, y);
                const auto channel = [&](int (*part)(QRgb)) {
                    const double skin = part(above) * (1 - t) + part(below) * t;
                    return int(std::lround(skin * alpha + part(original) * (1 - alpha)));
                };
                shut.setPixel(x, y, qRgb(channel(qRed), channel(qGreen), channel(qBlue)));
            }
        }
        // The crease of the lid above and the lashes along the lower lid.
        QPainter painter(&shut);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::NoBrush);
        const QPointF outer = landmarks[first], inner = landmarks[first + 3];
        QPainterPath lashes;
        lashes.moveTo(outer);
        lashes.quadTo(centre + QPointF(0, width * 0.18), inner);
        painter.setPen(
            QPen(QColor(20, 12, 8, 150), std::max(1.0, width * 0.06), Qt::SolidLine, Qt::RoundCap));
        painter.drawPath(lashes);
        QPainterPath crease;
        crease.moveTo(outer + QPointF(width * 0.1, -width * 0.25));
        crease.quadTo(centre + QPointF(0, -width * 0.45),
                      inner + QPointF(-width * 0.05, -width * 0.3));
        painter.setPen(QPen(QColor(40, 20, 10, 30), std::max(1.0, width * 0.05)));
        painter.drawPath(crease);
    }
    // The lid's soft edges are no sharper than the rest of the photo.
    return focusBlurred(shut, 0.6);
}

QImage blackAndWhite(const QImage &image)
{
    return image.convertToFormat(QImage::Format_Grayscale8).convertToFormat(QImage::Format_RGB32);
}

bool setFileTime(const QString &path, qint64 msecs)
{
    const timeval times[2] = {{msecs / 1000, (msecs % 1000) * 1000},
                              {msecs / 1000, (msecs % 1000) * 1000}};
    return utimes(QFile::encodeName(path).constData(), times) == 0;
}

QString stopsText(const char *what, double stops)
{
    return QStringLiteral("%1%2%3")
        .arg(QLatin1String(what), stops > 0 ? QStringLiteral("+") : QString())
        .arg(stops, 0, 'f', 1);
}

// A blur fault: focus, or motion along one of the two axes.
QImage blurred(const QImage &image, QRandomGenerator &random, QStringList &kind, bool anyAxis)
{
    if (random.bounded(2) == 0) {
        const double sigma = 2.0 + 2.0 * random.generateDouble();
        kind << QStringLiteral("focus-blur-%1").arg(sigma, 0, 'f', 1);
        return focusBlurred(image, sigma);
    }
    const int length = 11 + 2 * random.bounded(6); // odd: centred
    if (anyAxis && random.bounded(2) == 0) {
        kind << QStringLiteral("vertical-motion-blur-%1").arg(length);
        return verticalMotionBlurred(image, length);
    }
    kind << QStringLiteral("motion-blur-%1").arg(length);
    return motionBlurred(image, length);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <sources.txt> <output folder> [seed]\n", argv[0]);
        return 2;
    }
    QFile list(QString::fromLocal8Bit(argv[1]));
    if (!list.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<Source> sources;
    while (!list.atEnd()) {
        const QString line = QString::fromUtf8(list.readLine()).trimmed();
        const qsizetype blank = line.indexOf(u' ');
        if (line.isEmpty() || blank < 0)
            continue;
        const QString family = line.left(blank), path = line.mid(blank + 1);
        if (family == QLatin1String("faces")) {
            for (Source &face : loadFaces(path))
                sources.push_back(std::move(face));
            continue;
        }
        Source source{family, path, loadSource(path), {}};
        if (source.image.isNull()) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
            return 1;
        }
        sources.push_back(std::move(source));
    }

    const QString folder = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(folder);
    QRandomGenerator random(argc > 3 ? std::atoi(argv[3]) : 20261215);
    QFile labels(folder + QStringLiteral("/labels.csv"));
    QFile exifList(folder + QStringLiteral("/exif.txt"));
    if (!labels.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text) ||
        !exifList.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        std::fprintf(stderr, "cannot write the labels in %s\n", qPrintable(folder));
        return 1;
    }
    QTextStream out(&labels);
    QTextStream exif(&exifList);
    out << "file,capture_ms,scene,kind,family\n";

    qint64 clock = QDateTime(QDate(2026, 6, 13), QTime(14, 0), Qt::UTC).toMSecsSinceEpoch();
    int fileNumber = 0;
    int scene = 0;
    int classicScenes = 0;
    const auto write = [&](const QImage &image, const QStringList &kind, const QString &family,
                           const QString &exifOffset) {
        const QString name = QStringLiteral("%1.jpg").arg(++fileNumber, 4, 10, QLatin1Char('0'));
        const QString path = folder + QLatin1Char('/') + name;
        if (!image.save(path, "JPEG", 92))
            return false;
        if (!exifOffset.isNull()) {
            // The camera's clock runs two hours ahead of UTC.
            const QDateTime local = QDateTime::fromMSecsSinceEpoch(clock, Qt::UTC).addSecs(7200);
            QStringList arguments{QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                  QStringLiteral("-DateTimeOriginal=") +
                                      local.toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")),
                                  QStringLiteral("-SubSecTimeOriginal=%1")
                                      .arg(clock % 1000, 3, 10, QLatin1Char('0'))};
            if (!exifOffset.isEmpty())
                arguments << QStringLiteral("-OffsetTimeOriginal=") + exifOffset;
            if (QProcess::execute(QStringLiteral("exiftool"), arguments << path) != 0)
                return false;
            exif << name << ' ' << local.toString(Qt::ISODate) << ' '
                 << (exifOffset.isEmpty() ? QStringLiteral("none") : exifOffset) << '\n';
        }
        if (!setFileTime(path, clock))
            return false;
        out << name << ',' << clock << ',' << scene << ',' << kind.join(QLatin1Char('+')) << ','
            << family << '\n';
        return true;
    };

    for (std::size_t s = 0; s < sources.size(); ++s) {
        const Source &source = sources[s];
        const QString &family = source.family;
        QImage base = normalExposure(source.image);
        clock +=
            family == QLatin1String("lookalike") && source.line.endsWith(QLatin1String("#right"))
                ? 40'000 + random.bounded(160'000)
                : 20'000 + random.bounded(70'000);
        const bool single = family == QLatin1String("classic") && classicScenes++ % 4 == 3;
        const int frames = single ? 1 : 3 + random.bounded(3);
        const int best = random.bounded(frames);
        // Family-wide conditions of the scene.
        double sceneStops = 0;
        if (family == QLatin1String("dark"))
            sceneStops = -2.5 - random.generateDouble();
        else if (family == QLatin1String("bright")) {
            // As bright as it goes with at most 1 % of it white: a photographer
            // exposing for a white subject keeps its highlights.
            sceneStops = 1.0 + 0.3 * random.generateDouble();
            while (sceneStops > 0.2 && tones(exposed(base, sceneStops)).second > 0.01)
                sceneStops -= 0.1;
        } else if (family == QLatin1String("darksubject"))
            sceneStops = -1.3 - 0.5 * random.generateDouble();
        if (sceneStops != 0)
            base = exposed(base, sceneStops);
        if (family == QLatin1String("backlit"))
            base = backLit(base, -1.0 - 0.5 * random.generateDouble());
        if (family == QLatin1String("palekey")) {
            // Fog, a white flower: the light lifted towards white, its whites kept.
            base = toneCurve(base, 0.45 + 0.15 * random.generateDouble());
        } else if (family == QLatin1String("darkkey")) {
            // Deep shade, a night: the scene sunk into black, its few lights kept.
            base = toneCurve(base, 1.8 + 0.6 * random.generateDouble());
        } else if (family == QLatin1String("saturated")) {
            // Up to where the subject's strongest channel starts to clip.
            double stops = -1;
            while (stops < 2 && channelClip(exposed(base, stops + 0.1)) < 0.003 &&
                   tones(exposed(base, stops + 0.1)).second < 0.005)
                stops += 0.1;
            base = exposed(base, stops);
        }
        // A key scene's faults: one frame off either way, or a majority off the way
        // that loses detail.
        // (Drawn for these families only, so the scenes of the others stay as they were.)
        const bool keyFamily =
            family == QLatin1String("palekey") || family == QLatin1String("darkkey");
        const bool keyMajority = keyFamily && random.bounded(2) == 0;
        const double keyStops = keyFamily ? 0.8 + 0.5 * random.generateDouble() : 0;
        const double keySign = keyMajority ? (family == QLatin1String("palekey") ? 1 : -1)
                               : keyFamily ? (random.bounded(2) ? 1 : -1)
                                           : 0;
        int keyFaultsLeft = keyMajority ? (frames <= 4 ? frames - 1 : frames - 2) : 1;
        int saturatedLeft = 1 + int(family == QLatin1String("saturated") && frames > 3);
        if (family == QLatin1String("clipping")) {
            // Bright enough that 2-8 % of the frame is white.
            double stops = 0.3;
            while (stops < 2.5 &&
                   tones(exposed(base, stops)).second < 0.02 + 0.06 * random.generateDouble())
                stops += 0.1;
            base = exposed(base, stops);
        }
        // The subject of the subject families, and the fault shared by a majority.
        const double subjectX = 0.35 + 0.3 * random.generateDouble();
        const double subjectY = 0.35 + 0.3 * random.generateDouble();
        const double subjectRadius = 0.2 + 0.1 * random.generateDouble();
        const double majorityStops =
            (random.bounded(2) ? 1 : -1) * (0.8 + 0.6 * random.generateDouble());
        const int faulty = frames <= 4 ? frames - 1 : frames - 2;
        int faultyLeft = faulty;
        static const std::array<std::array<double, 3>, 4> casts = {
            {{1, 0, -1}, {-1, 0, 1}, {-0.5, 1, -0.5}, {0.5, -1, 0.5}}};
        int castsMade = 2 * int(random.bounded(2)); // opposite casts pair up
        const bool withOffset = (s % 2) == 0;
        // Where the subject sits: moving across the frame from shot to shot in the
        // motion family, at random offsets otherwise.
        const double startX = random.generateDouble(), stepX = (random.bounded(2) ? 1 : -1) * 0.18;
        int bracketsLeft = 2;
        for (int frame = 0; frame < frames; ++frame) {
            double x = random.generateDouble(), y = random.generateDouble();
            if (family == QLatin1String("motion"))
                x = std::clamp(startX + stepX * (frame - frames / 2.0), 0.0, 1.0);
            const double share = family == QLatin1String("faces")
                                     ? 0.95 + 0.03 * random.generateDouble()
                                     : 0.92 + 0.05 * random.generateDouble();
            QImage image = cropped(base, share, x, y);
            QStringList kind;
            if (single) {
                kind << QStringLiteral("single");
            } else if (frame == best) {
                kind << QStringLiteral("best");
            } else if (family == QLatin1String("noise")) {
                static const int isos[] = {800, 3200, 6400};
                if (random.bounded(4) == 0) {
                    image = blurred(image, random, kind, true);
                } else {
                    const int iso = isos[random.bounded(3)];
                    image = withNoise(image, iso, random);
                    kind << QStringLiteral("iso-%1").arg(iso);
                }
            } else if (family == QLatin1String("bright") ||
                       family == QLatin1String("darksubject")) {
                if (bracketsLeft > 0) {
                    const double sign = bracketsLeft-- == 2 ? 1 : -1;
                    const double stops = sign * (0.7 + 0.8 * random.generateDouble());
                    image = exposed(image, stops);
                    kind << stopsText("bracket", stops);
                } else {
                    image = blurred(image, random, kind, true);
                }
            } else if (family == QLatin1String("texture")) {
                image = blurred(image, random, kind, true);
            } else if (family == QLatin1String("majority")) {
                if (faultyLeft-- > 0) {
                    image = exposed(image, majorityStops + 0.1 * (random.generateDouble() - 0.5));
                    kind << stopsText("exposure", majorityStops);
                    if (random.bounded(3) == 0)
                        image = blurred(image, random, kind, true);
                } else {
                    image = blurred(image, random, kind, true);
                }
            } else if (family == QLatin1String("subjectfocus") ||
                       family == QLatin1String("subjectmotion")) {
                // The subject's place in this crop.
                const double cx = (subjectX - x * (1 - share)) / share;
                const double cy = (subjectY - y * (1 - share)) / share;
                QImage changed;
                if (family == QLatin1String("subjectfocus")) {
                    const double sigma = 2.5 + 2.0 * random.generateDouble();
                    changed = focusBlurred(image, sigma);
                    kind << QStringLiteral("subject-focus-blur-%1").arg(sigma, 0, 'f', 1);
                } else {
                    const int length = 11 + 2 * random.bounded(11);
                    const bool vertical = random.bounded(2) == 0;
                    changed = vertical ? verticalMotionBlurred(image, length)
                                       : motionBlurred(image, length);
                    kind << QStringLiteral("subject-motion-blur-%1").arg(length);
                }
                image = inRegion(image, changed, cx, cy, subjectRadius);
            } else if (family == QLatin1String("clipping")) {
                if (random.bounded(3) == 0) {
                    const double stops = 0.5 + 0.3 * random.generateDouble();
                    image = exposed(image, stops);
                    kind << stopsText("exposure", stops);
                } else {
                    image = blurred(image, random, kind, true);
                    if (random.bounded(2) == 0) {
                        image = exposed(image, -0.3);
                        kind << stopsText("exposure", -0.3);
                    }
                }
            } else if (family == QLatin1String("cast")) {
                if (random.bounded(4) == 0) {
                    image = blurred(image, random, kind, true);
                } else {
                    const auto &cast = casts[std::size_t(castsMade++ % 4)];
                    const double strength = 0.12 + 0.13 * random.generateDouble();
                    image = withCast(image, 1 + strength * cast[0], 1 + strength * cast[1],
                                     1 + strength * cast[2]);
                    kind << QStringLiteral("cast-%1").arg(strength, 0, 'f', 2);
                }
            } else if (family == QLatin1String("recompress")) {
                if (random.bounded(4) == 0) {
                    image = blurred(image, random, kind, true);
                } else {
                    const int quality = 16 + int(random.bounded(10));
                    image = recompressed(image, quality);
                    kind << QStringLiteral("quality-%1").arg(quality);
                }
            } else if (family == QLatin1String("palekey") || family == QLatin1String("darkkey")) {
                if (keyFaultsLeft-- > 0) {
                    const double stops = keySign * keyStops + 0.1 * (random.generateDouble() - 0.5);
                    image = exposed(image, stops);
                    kind << stopsText("exposure", stops);
                    if (keyMajority && random.bounded(3) == 0)
                        image = blurred(image, random, kind, true);
                } else {
                    image = blurred(image, random, kind, true);
                }
            } else if (family == QLatin1String("saturated")) {
                if (saturatedLeft-- > 0) {
                    const double stops = 0.6 + 0.7 * random.generateDouble();
                    image = exposed(image, stops);
                    kind << stopsText("exposure", stops);
                } else {
                    image = blurred(image, random, kind, true);
                }
            } else if (family == QLatin1String("cleangrain")) {
                if (random.bounded(4) == 0) {
                    image = blurred(image, random, kind, true);
                } else {
                    static const int isos[] = {1600, 3200, 6400};
                    const int iso = isos[random.bounded(3)];
                    const double grain = 1.5 + 1.5 * random.generateDouble();
                    image = withSoftNoise(image, iso, grain, random);
                    kind << QStringLiteral("soft-iso-%1-%2").arg(iso).arg(grain, 0, 'f', 1);
                }
            } else if (family == QLatin1String("faces")) {
                if (random.bounded(3) != 0) {
                    const double scale = double(image.width()) / (source.image.width() * share);
                    const double offsetX = x * (source.image.width() * (1 - share));
                    const double offsetY = y * (source.image.height() * (1 - share));
                    std::vector<QPointF> moved;
                    for (const QPointF &p : source.landmarks)
                        moved.push_back((p - QPointF(offsetX, offsetY)) * scale);
                    image = blinked(image, moved);
                    kind << QStringLiteral("blink");
                } else {
                    image = focusBlurred(image, 3.0 + 2.0 * random.generateDouble());
                    kind << QStringLiteral("focus-blur");
                }
            } else if (family == QLatin1String("classic") || family == QLatin1String("localtime") ||
                       family == QLatin1String("secondsave") || family == QLatin1String("bw") ||
                       family == QLatin1String("lookalike")) {
                // One fault for sure, a second one now and then.
                const int faults = random.bounded(4) == 0 ? 2 : 1;
                const int first = random.bounded(3);
                for (int f = 0; f < faults; ++f) {
                    const int fault = (first + f) % 3;
                    if (fault < 2) {
                        image = blurred(image, random, kind, false);
                    } else {
                        const double stops =
                            (random.bounded(2) ? 1 : -1) * (1.2 + 0.6 * random.generateDouble());
                        image = exposed(image, stops);
                        kind << stopsText("exposure", stops);
                    }
                }
            } else {
                // motion, dark, backlit: blur of either kind, either axis.
                image = blurred(image, random, kind, true);
            }
            if (family == QLatin1String("dark"))
                image = withNoise(image, 1600, random);
            else if (frame == best && family == QLatin1String("secondsave")) {
                const int quality = 80 + int(random.bounded(9));
                // Its kind stays "best": the quality that saved it again is the family's.
                image = recompressed(image, quality);
            } else if (frame == best && family == QLatin1String("noise"))
                image = withNoise(image, 100, random);
            const QString offset =
                family == QLatin1String("localtime") && frame % 2 == 0
                    ? (withOffset ? QStringLiteral("+02:00") : QStringLiteral(""))
                    : QString();
            if (!write(image, kind, family, offset)) {
                std::fprintf(stderr, "cannot write into %s\n", qPrintable(folder));
                return 1;
            }
            clock += 300 + random.bounded(1200);
        }
        ++scene;
        if (family == QLatin1String("bw")) {
            clock += 2'000 + random.bounded(3'000);
            if (!write(blackAndWhite(cropped(base, 0.95, 0.5, 0.5)), {QStringLiteral("single")},
                       family, QString())) {
                std::fprintf(stderr, "cannot write into %s\n", qPrintable(folder));
                return 1;
            }
            ++scene;
        }
    }
    std::printf("%d photos in %d scenes written to %s\n", fileNumber, scene, qPrintable(folder));
    return 0;
}
