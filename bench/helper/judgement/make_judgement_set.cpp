// Builds the labelled set that the judgement's quality report runs on, from the
// real photographs listed by judgement_photos.sh.
//
// usage: make_judgement_set <sources.txt> <output folder> [seed]
//
// Every source photo becomes one scene, shot 20 to 90 seconds after the one
// before (well within the helper's ten-minute gap, so only the look can tell
// scenes apart). Each photo is first brought to a normal exposure (median near
// middle grey). Most scenes are bursts of three to five frames 0.3 to 1.5 s
// apart: each frame is a crop of 92-97 % of the photo at its own offset (the
// photographer reframing), one frame is left sharp and well exposed, every other
// frame gets at least one fault: a focus blur, a motion blur, or an exposure
// step of 1.2 to 1.8 stops up or down. Every fourth scene is a single photo. A
// source line ending in "#left" or "#right" takes that half of the photo, so two
// parts of one photograph follow each other as two scenes.
//
// Writes <folder>/NNNN.jpg (the file time is the capture time, as a camera copy
// without EXIF would have) and <folder>/labels.csv: file, capture time in
// milliseconds, scene, frame kind ("best", "single" or the faults).

#include "JudgementFixtures.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QRandomGenerator>
#include <QTextStream>

#include <sys/time.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace {

constexpr int outputLongEdge = 1600;

QImage loadSource(const QString &line)
{
    QString path = line;
    QString half;
    if (const qsizetype hash = line.lastIndexOf(QLatin1Char('#')); hash > 0) {
        path = line.left(hash);
        half = line.mid(hash + 1);
    }
    QImage image = QImageReader(path).read().convertToFormat(QImage::Format_RGB32);
    if (image.isNull() || half.isEmpty())
        return image;
    const int width = image.width() / 2;
    return image.copy(half == QLatin1String("left") ? 0 : image.width() - width, 0, width,
                      image.height());
}

QImage reframe(const QImage &source, QRandomGenerator &random)
{
    const double share = 0.92 + 0.05 * random.generateDouble();
    const int width = int(source.width() * share);
    const int height = int(source.height() * share);
    const int x = random.bounded(source.width() - width + 1);
    const int y = random.bounded(source.height() - height + 1);
    const QImage crop = source.copy(x, y, width, height);
    const double scale = std::min(1.0, double(outputLongEdge) / std::max(width, height));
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

// Wallpapers are often graded dark or bright. The frame that the set calls well
// exposed is the source brought to a median near middle grey, so that the steps
// of the other frames are faults by any measure; it is never brightened so far
// that more than 0.5 % of it turns white.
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

bool setFileTime(const QString &path, qint64 msecs)
{
    const timeval times[2] = {{msecs / 1000, (msecs % 1000) * 1000},
                              {msecs / 1000, (msecs % 1000) * 1000}};
    return utimes(QFile::encodeName(path).constData(), times) == 0;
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
    const QString folder = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(folder);
    QRandomGenerator random(argc > 3 ? std::atoi(argv[3]) : 20261215);
    QFile labels(folder + QStringLiteral("/labels.csv"));
    if (!labels.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        std::fprintf(stderr, "cannot write the labels in %s\n", qPrintable(folder));
        return 1;
    }
    QTextStream out(&labels);
    out << "file,capture_ms,scene,kind\n";

    qint64 clock = QDateTime(QDate(2026, 6, 13), QTime(14, 0), Qt::UTC).toMSecsSinceEpoch();
    int fileNumber = 0;
    int scene = 0;
    while (!list.atEnd()) {
        const QString line = QString::fromUtf8(list.readLine()).trimmed();
        if (line.isEmpty())
            continue;
        QImage source = loadSource(line);
        if (source.isNull()) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(line));
            return 1;
        }
        source = normalExposure(source);
        clock += 20'000 + random.bounded(70'000);
        const bool single = scene % 4 == 3;
        const int frames = single ? 1 : 3 + random.bounded(3);
        const int best = random.bounded(frames);
        for (int frame = 0; frame < frames; ++frame) {
            QImage image = reframe(source, random);
            QStringList kind;
            if (single) {
                kind << QStringLiteral("single");
            } else if (frame == best) {
                kind << QStringLiteral("best");
            } else {
                // One fault for sure, a second one now and then.
                const int faults = random.bounded(4) == 0 ? 2 : 1;
                int first = random.bounded(3);
                for (int f = 0; f < faults; ++f) {
                    const int fault = (first + f) % 3;
                    if (fault == 0) {
                        const double sigma = 2.0 + 2.0 * random.generateDouble();
                        image = focusBlurred(image, sigma);
                        kind << QStringLiteral("focus-blur-%1").arg(sigma, 0, 'f', 1);
                    } else if (fault == 1) {
                        const int length = 11 + 2 * random.bounded(6); // odd: centred
                        image = motionBlurred(image, length);
                        kind << QStringLiteral("motion-blur-%1").arg(length);
                    } else {
                        const double stops =
                            (random.bounded(2) ? 1 : -1) * (1.2 + 0.6 * random.generateDouble());
                        image = exposed(image, stops);
                        kind << QStringLiteral("exposure%1%2")
                                    .arg(stops > 0 ? QStringLiteral("+") : QString())
                                    .arg(stops, 0, 'f', 1);
                    }
                }
            }
            const QString name =
                QStringLiteral("%1.jpg").arg(++fileNumber, 4, 10, QLatin1Char('0'));
            const QString path = folder + QLatin1Char('/') + name;
            if (!image.save(path, "JPEG", 92) || !setFileTime(path, clock)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
                return 1;
            }
            out << name << ',' << clock << ',' << scene << ',' << kind.join(QLatin1Char('+'))
                << '\n';
            clock += 300 + random.bounded(1200);
        }
        ++scene;
    }
    std::printf("%d photos in %d scenes written to %s\n", fileNumber, scene, qPrintable(folder));
    return 0;
}
