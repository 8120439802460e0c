// The properties the recommended frame must keep on every photograph, measured on
// real photographs: each photo is paired with copies of itself that only lose
// (noise, blur, a heavier second save, an exposure step away from the scene's
// own key), and the pair and a burst of three (the photo and two such copies)
// must recommend the photo. Also checks, in every group, that the recommended
// frame is the one the published scores rank first.
//
// usage: judgement_properties <photo list> <work folder> [--helper <tessaro>]
//                             [--photos N] [--long-edge PX] [--keep]
//
// The list holds one photo per line (judgement_property_photos.sh writes it).
// Each photo is brought down to the long edge (1600 px) and saved once at
// quality 95: that file is the original. Every copy is made from its decoded
// pixels and saved at quality 95 too, so that both frames of a pair were saved
// as often, except the second saves, which save the original again.
//
// Each pair or burst is a group of its own: its frames are 2 s apart, the sets
// 20 minutes apart (each file's EXIF capture time, with its offset, and its file
// time), judged with a one-minute gap. A pair is judged in both orders, as a
// tie goes to the earlier frame: only a frame that wins both is preferred. A
// burst has its two copies first, so that the original must win it outright.
//
// Without --helper the judgement library judges each set in this process (the
// measures of PhotoJudge on the helper's own reading of each file); with it, the
// given `tessaro` binary analyses the whole folder once and its analysis.json
// (representative_filename, each photo's published score) is read.
// The table it prints is Markdown, as the README keeps it.

#include "helper/PhotoReader.h"
#include "helper/judgement/PhotoJudge.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <sys/time.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>

namespace {

// Linear light, one plane per channel, in [0, 1].
struct Linear
{
    int width = 0, height = 0;
    std::array<std::vector<float>, 3> planes;
};

const std::array<float, 256> &toLinearTable()
{
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (int v = 0; v < 256; ++v) {
            const double s = v / 255.0;
            t[v] = float(s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4));
        }
        return t;
    }();
    return table;
}

int toSrgb(float linear)
{
    static const std::vector<quint8> table = [] {
        std::vector<quint8> t(65536);
        for (int i = 0; i < 65536; ++i) {
            const double l = i / 65535.0;
            const double s = l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1 / 2.4) - 0.055;
            t[i] = quint8(std::clamp(int(std::lround(s * 255)), 0, 255));
        }
        return t;
    }();
    return table[std::clamp(int(linear * 65535.0f + 0.5f), 0, 65535)];
}

Linear linearOf(const QImage &image)
{
    Linear out{image.width(), image.height(), {}};
    const std::array<float, 256> &table = toLinearTable();
    for (auto &plane : out.planes)
        plane.resize(std::size_t(out.width) * out.height);
    for (int y = 0; y < out.height; ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < out.width; ++x) {
            const std::size_t i = std::size_t(y) * out.width + x;
            out.planes[0][i] = table[qRed(line[x])];
            out.planes[1][i] = table[qGreen(line[x])];
            out.planes[2][i] = table[qBlue(line[x])];
        }
    }
    return out;
}

QImage imageOf(const Linear &linear)
{
    QImage image(linear.width, linear.height, QImage::Format_RGB32);
    for (int y = 0; y < linear.height; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < linear.width; ++x) {
            const std::size_t i = std::size_t(y) * linear.width + x;
            line[x] = qRgb(toSrgb(linear.planes[0][i]), toSrgb(linear.planes[1][i]),
                           toSrgb(linear.planes[2][i]));
        }
    }
    return image;
}

using Random = std::mt19937_64;

// A field of standard normal draws at cells `size` pixels across, brought up to
// the frame's size bilinearly and back to a deviation of one (white for a size
// of one pixel).
std::vector<float> noiseField(int w, int h, double size, Random &random)
{
    std::normal_distribution<float> normal;
    std::vector<float> field(std::size_t(w) * h);
    if (size <= 1) {
        for (float &v : field)
            v = normal(random);
        return field;
    }
    const int cw = int(std::ceil(w / size)) + 2, ch = int(std::ceil(h / size)) + 2;
    std::vector<float> cells(std::size_t(cw) * ch);
    for (float &v : cells)
        v = normal(random);
    double sum = 0, squares = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double fx = x / size, fy = y / size;
            const int ix = int(fx), iy = int(fy);
            const double ax = fx - ix, ay = fy - iy;
            const auto at = [&](int cx, int cy) {
                return cells[std::size_t(cy) * cw + cx];
            };
            const double v = (1 - ay) * ((1 - ax) * at(ix, iy) + ax * at(ix + 1, iy)) +
                             ay * ((1 - ax) * at(ix, iy + 1) + ax * at(ix + 1, iy + 1));
            field[std::size_t(y) * w + x] = float(v);
            sum += v;
            squares += v * v;
        }
    const double n = double(field.size());
    const double deviation = std::sqrt(std::max(1e-12, squares / n - (sum / n) * (sum / n)));
    for (float &v : field)
        v = float(v / deviation);
    return field;
}

// Noise of `level` levels of 255 in the encoded values: white luma noise (the
// same draw in every channel) for a grain of one pixel, else a camera's grain:
// luma grain `grain` pixels across and colour blotches twice that, at half the
// deviation.
QImage withGrain(const QImage &image, double level, double grain, Random &random)
{
    const int w = image.width(), h = image.height();
    const std::vector<float> luma = noiseField(w, h, grain, random);
    std::vector<float> red, blue;
    if (grain > 1) {
        red = noiseField(w, h, 2 * grain, random);
        blue = noiseField(w, h, 2 * grain, random);
    }
    QImage noisy = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(noisy.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(y) * w + x;
            const double shared = level * luma[i];
            const double r = red.empty() ? 0 : 0.5 * level * red[i];
            const double b = blue.empty() ? 0 : 0.5 * level * blue[i];
            const auto c = [](double v) {
                return std::clamp(int(std::lround(v)), 0, 255);
            };
            line[x] =
                qRgb(c(qRed(line[x]) + shared + r), c(qGreen(line[x]) + shared - 0.5 * (r + b)),
                     c(qBlue(line[x]) + shared + b));
        }
    }
    return noisy;
}

// A sensor's noise in linear light: shot noise whose variance grows with the
// signal and a read-noise floor, drawn for each channel on its own (so it holds
// colour noise as well as luma). `level` is its deviation in levels of 255 at
// middle grey.
Linear withSensorNoise(Linear linear, double level, Random &random)
{
    constexpr double grey = 0.18, readFloor = 0.01;
    // The encoded value moves 1.195 per unit of linear light at middle grey.
    const double gain = level / 255.0 / 1.195 / std::sqrt(grey + readFloor);
    std::normal_distribution<float> normal;
    for (auto &plane : linear.planes)
        for (float &v : plane)
            v = std::clamp(
                float(v + gain * std::sqrt(std::max(0.0f, v) + readFloor) * normal(random)), 0.0f,
                1.0f);
    return linear;
}

// A streak of `length` pixels along the rows (a shake).
Linear shaken(const Linear &in, int length)
{
    Linear out = in;
    const int w = in.width, half = length / 2;
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < in.height; ++y) {
            const float *row = &in.planes[c][std::size_t(y) * w];
            float *dst = &out.planes[c][std::size_t(y) * w];
            std::vector<double> prefix(w + 1, 0.0);
            for (int x = 0; x < w; ++x)
                prefix[x + 1] = prefix[x] + row[x];
            for (int x = 0; x < w; ++x) {
                const int a = std::max(0, x - half), b = std::min(w, x - half + length);
                dst[x] = float((prefix[b] - prefix[a]) / std::max(1, b - a));
            }
        }
    return out;
}

// A defocus: the mean over a disc of `radius` pixels.
Linear defocused(const Linear &in, int radius)
{
    Linear out = in;
    const int w = in.width, h = in.height;
    std::vector<int> reach(2 * radius + 1);
    for (int dy = -radius; dy <= radius; ++dy)
        reach[dy + radius] = int(std::floor(std::sqrt(double(radius * radius - dy * dy))));
    for (int c = 0; c < 3; ++c) {
        std::vector<double> prefix(std::size_t(w + 1) * h);
        for (int y = 0; y < h; ++y) {
            double *p = &prefix[std::size_t(y) * (w + 1)];
            p[0] = 0;
            for (int x = 0; x < w; ++x)
                p[x + 1] = p[x] + in.planes[c][std::size_t(y) * w + x];
        }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                double sum = 0;
                int count = 0;
                for (int dy = -radius; dy <= radius; ++dy) {
                    const int yy = std::clamp(y + dy, 0, h - 1), r = reach[dy + radius];
                    const int a = std::max(0, x - r), b = std::min(w, x + r + 1);
                    const double *p = &prefix[std::size_t(yy) * (w + 1)];
                    sum += p[b] - p[a];
                    count += b - a;
                }
                out.planes[c][std::size_t(y) * w + x] = float(sum / count);
            }
    }
    return out;
}

Linear exposedBy(Linear linear, double stops)
{
    const float factor = float(std::pow(2.0, stops));
    for (auto &plane : linear.planes)
        for (float &v : plane)
            v = std::min(1.0f, v * factor);
    return linear;
}

// The share of the frame at white (250 or more) in each channel.
std::array<double, 3> channelClips(const QImage &image)
{
    std::array<long, 3> clipped{};
    long total = 0;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x, ++total) {
            clipped[0] += qRed(line[x]) >= 250;
            clipped[1] += qGreen(line[x]) >= 250;
            clipped[2] += qBlue(line[x]) >= 250;
        }
    }
    return {double(clipped[0]) / total, double(clipped[1]) / total, double(clipped[2]) / total};
}

enum class Key
{
    bright,
    ordinary,
    dark
};

// The scene's key from the median of its luminance in linear light: bright more
// than 2/3 of a stop over middle grey (0.18), dark more than 1.5 stops under.
Key sceneKey(const Linear &linear)
{
    std::vector<float> luma;
    luma.reserve(linear.planes[0].size() / 16 + 1);
    for (std::size_t i = 0; i < linear.planes[0].size(); i += 16)
        luma.push_back(0.2126f * linear.planes[0][i] + 0.7152f * linear.planes[1][i] +
                       0.0722f * linear.planes[2][i]);
    std::nth_element(luma.begin(), luma.begin() + luma.size() / 2, luma.end());
    const double median = luma[luma.size() / 2];
    if (median > 0.18 * std::pow(2.0, 2.0 / 3))
        return Key::bright;
    if (median < 0.18 * std::pow(2.0, -1.5))
        return Key::dark;
    return Key::ordinary;
}

QByteArray jpegBytes(const QImage &image, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", quality);
    return bytes;
}

QImage decoded(const QByteArray &jpeg)
{
    return QImage::fromData(jpeg, "JPEG").convertToFormat(QImage::Format_RGB32);
}

// One row of the table: a property and the model or level of its copies.
struct Row
{
    QString property;
    QString model;
    QString family;    // the copies of one model at other levels: a burst's other copy
    bool burst = true; // whether a burst of three is judged too
    bool tie = false;  // two saves that must not be told apart: judged in both orders
};

// One pair or burst: its frames in capture order, which of them is the original.
struct Set
{
    int photo = 0;
    int row = 0;
    QString kind; // "pair", "burst", "pair, original first"
    QStringList files;
    int original = 0;
    qint64 clock = 0; // the first frame's capture time; the others follow 2 s apart
};

struct Copy
{
    int row = 0;
    QByteArray jpeg;
    // The frame it is judged against when not the plain original: for a blur
    // under noise, the original under the same noise (its own draw).
    QByteArray original;
};

std::vector<Row> rows;
int rowIndex(const QString &property, const QString &model, const QString &family = {},
             bool burst = true, bool tie = false)
{
    for (std::size_t r = 0; r < rows.size(); ++r)
        if (rows[r].property == property && rows[r].model == model)
            return int(r);
    rows.push_back({property, model, family, burst, tie});
    return int(rows.size() - 1);
}

constexpr qint64 firstCapture = 1781352000000; // 2026-06-13 12:00 UTC
constexpr int setsPerPhoto = 200;              // at most; about 100 are made
constexpr std::array<double, 4> noiseLevels{1.5, 3, 6, 10};
constexpr std::array<double, 2> grainSizes{1.5, 2};

QString level(double v)
{
    return QString::number(v, 'g', 3);
}

// All the rows, in the order the table lists them (the exposure rows depend on
// the scene's key, so they are named here whatever the photo).
void listRows()
{
    const QString noise = QStringLiteral("noise"), blur = QStringLiteral("blur");
    for (double l : noiseLevels)
        rowIndex(noise, QStringLiteral("white luma %1").arg(level(l)), QStringLiteral("white"));
    for (double l : noiseLevels)
        rowIndex(noise, QStringLiteral("shot + read %1").arg(level(l)), QStringLiteral("sensor"));
    for (double grain : grainSizes)
        for (double l : noiseLevels)
            rowIndex(noise, QStringLiteral("grain %1 px %2").arg(level(grain), level(l)),
                     QStringLiteral("grain %1").arg(level(grain)));
    for (const char *noisy : {"", ", shot + read 3 on both"}) {
        for (double share : {0.5, 1.0, 2.0})
            rowIndex(blur,
                     QStringLiteral("shake %1 %%2").arg(level(share)).arg(QLatin1String(noisy)),
                     QStringLiteral("shake") + QLatin1String(noisy));
        for (double share : {0.25, 0.5, 1.0})
            rowIndex(
                blur,
                QStringLiteral("defocus radius %1 %%2").arg(level(share)).arg(QLatin1String(noisy)),
                QStringLiteral("defocus") + QLatin1String(noisy));
    }
    const QString save = QStringLiteral("second save");
    for (int q : {60, 50, 40})
        rowIndex(save, QStringLiteral("q95, again at q%1").arg(q), QStringLiteral("heavy"));
    for (int q : {85, 80})
        rowIndex(save, QStringLiteral("q95, again at q%1 (a tie)").arg(q), QStringLiteral("tie"),
                 false, true);
    const QString exposure = QStringLiteral("exposure");
    for (const char *key : {"bright", "ordinary", "dark"})
        for (const char *step : key == QByteArray("bright") ? std::array{"-0.7", "-1"}
                                : key == QByteArray("dark") ? std::array{"+1", "+1.5"}
                                                            : std::array{"-0.7", "+0.7"})
            rowIndex(exposure,
                     QStringLiteral("%1 scene %2 EV").arg(QLatin1String(key), QLatin1String(step)),
                     QLatin1String(key));
}

struct PhotoResult
{
    QString name;
    QString key; // the scene's key: bright, ordinary or dark
    QByteArray original;
    std::vector<Copy> copies;      // in row order
    std::vector<QString> excluded; // exposure pairs left out, with why
    QString failure;
};

// Every copy of one photo.
PhotoResult makeCopies(const QString &path, int index, int longEdge)
{
    PhotoResult result;
    // A wallpaper's file is named after its size: the wallpaper's folder names it.
    const QFileInfo info(path);
    result.name = info.path().endsWith(QLatin1String("/contents/images"))
                      ? QDir(info.path() + QStringLiteral("/../.."))
                            .canonicalPath()
                            .section(QLatin1Char('/'), -1)
                      : info.fileName();
    QImageReader reader(path);
    QImage source = reader.read();
    if (source.isNull()) {
        result.failure = reader.errorString();
        return result;
    }
    source = source.convertToFormat(QImage::Format_RGB32);
    if (std::max(source.width(), source.height()) > longEdge)
        source = source.scaled(longEdge, longEdge, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    result.original = jpegBytes(source, 95);
    const QImage base = decoded(result.original);
    const Linear linear = linearOf(base);
    const int edge = std::max(base.width(), base.height());
    Random random(0x9e3779b97f4a7c15ULL * quint64(index + 1));
    const auto add = [&](const QString &property, const QString &model, const QImage &image,
                         int quality = 95) {
        result.copies.push_back({rowIndex(property, model), jpegBytes(image, quality), {}});
    };
    for (double l : noiseLevels)
        add(QStringLiteral("noise"), QStringLiteral("white luma %1").arg(level(l)),
            withGrain(base, l, 1, random));
    for (double l : noiseLevels)
        add(QStringLiteral("noise"), QStringLiteral("shot + read %1").arg(level(l)),
            imageOf(withSensorNoise(linear, l, random)));
    for (double grain : grainSizes)
        for (double l : noiseLevels)
            add(QStringLiteral("noise"),
                QStringLiteral("grain %1 px %2").arg(level(grain), level(l)),
                withGrain(base, l, grain, random));
    for (bool noisy : {false, true}) {
        const QLatin1String suffix(noisy ? ", shot + read 3 on both" : "");
        const auto finish = [&](const Linear &blurred) {
            return imageOf(noisy ? withSensorNoise(blurred, 3, random) : blurred);
        };
        const std::size_t firstBlurred = result.copies.size();
        const QByteArray noisyOriginal =
            noisy ? jpegBytes(imageOf(withSensorNoise(linear, 3, random)), 95) : QByteArray();
        for (double share : {0.5, 1.0, 2.0})
            add(QStringLiteral("blur"),
                QStringLiteral("shake %1 %%2").arg(level(share)).arg(suffix),
                finish(shaken(linear, std::max(2, int(std::lround(edge * share / 100))))));
        for (double share : {0.25, 0.5, 1.0})
            add(QStringLiteral("blur"),
                QStringLiteral("defocus radius %1 %%2").arg(level(share)).arg(suffix),
                finish(defocused(linear, std::max(1, int(std::lround(edge * share / 100))))));
        for (std::size_t c = firstBlurred; c < result.copies.size(); ++c)
            result.copies[c].original = noisyOriginal;
    }
    for (int q : {60, 50, 40})
        add(QStringLiteral("second save"), QStringLiteral("q95, again at q%1").arg(q), base, q);
    for (int q : {85, 80})
        add(QStringLiteral("second save"), QStringLiteral("q95, again at q%1 (a tie)").arg(q), base,
            q);
    const Key key = sceneKey(linear);
    const QString keyName = key == Key::bright ? QStringLiteral("bright")
                            : key == Key::dark ? QStringLiteral("dark")
                                               : QStringLiteral("ordinary");
    result.key = keyName;
    const std::vector<double> steps = key == Key::bright ? std::vector<double>{-0.7, -1}
                                      : key == Key::dark ? std::vector<double>{1, 1.5}
                                                         : std::vector<double>{-0.7, 0.7};
    const std::array<double, 3> ownClips = channelClips(base);
    for (double stops : steps) {
        const QImage shifted = imageOf(exposedBy(linear, stops));
        const std::array<double, 3> clips = channelClips(shifted);
        const QString model =
            QStringLiteral("%1 scene %2%3 EV")
                .arg(keyName, stops > 0 ? QStringLiteral("+") : QString(), level(stops));
        // A darker frame that keeps clearly more from clipping may rightly win.
        bool keepsMore = false;
        for (int c = 0; c < 3; ++c)
            keepsMore = keepsMore || ownClips[c] - clips[c] >= 0.02;
        if (keepsMore) {
            result.excluded.push_back(
                QStringLiteral("%1 (%2): clipped %3/%4/%5 %, shifted %6/%7/%8 %")
                    .arg(result.name, model)
                    .arg(100 * ownClips[0], 0, 'f', 1)
                    .arg(100 * ownClips[1], 0, 'f', 1)
                    .arg(100 * ownClips[2], 0, 'f', 1)
                    .arg(100 * clips[0], 0, 'f', 1)
                    .arg(100 * clips[1], 0, 'f', 1)
                    .arg(100 * clips[2], 0, 'f', 1));
            continue;
        }
        add(QStringLiteral("exposure"), model, shifted);
    }
    return result;
}

bool setFileTime(const QString &path, qint64 msecs)
{
    const timeval times[2] = {{time_t(msecs / 1000), suseconds_t(msecs % 1000 * 1000)},
                              {time_t(msecs / 1000), suseconds_t(msecs % 1000 * 1000)}};
    return utimes(QFile::encodeName(path).constData(), times) == 0;
}

// The JPEG with an EXIF segment holding its capture time (DateTimeOriginal,
// SubSecTimeOriginal and OffsetTimeOriginal, in UTC), as a camera writes it.
QByteArray withCaptureTime(const QByteArray &jpeg, qint64 msecs)
{
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
    QByteArray tiff;
    const auto u16 = [&](int v) {
        tiff.append(char(v & 0xff)).append(char(v >> 8 & 0xff));
    };
    const auto u32 = [&](qint64 v) {
        u16(int(v & 0xffff));
        u16(int(v >> 16 & 0xffff));
    };
    const auto entry = [&](int tag, int type, int count, qint64 value) {
        u16(tag);
        u16(type);
        u32(count);
        u32(value);
    };
    constexpr int ascii = 2, longType = 4;
    // Little-endian header; IFD0 at 8 holds only the Exif IFD's place (26),
    // whose three entries end at 68, where the two strings follow.
    tiff.append("II*\0", 4);
    u32(8);
    u16(1);
    entry(0x8769, longType, 1, 26);
    u32(0);
    u16(3);
    entry(0x9003, ascii, 20, 68);
    entry(0x9011, ascii, 7, 88);
    const QByteArray subSeconds = QByteArray::number(msecs % 1000).rightJustified(3, '0');
    u16(0x9291);
    u16(ascii);
    u32(4);
    tiff.append(subSeconds).append('\0');
    u32(0);
    tiff.append(when.toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")).toLatin1()).append('\0');
    tiff.append("+00:00", 6).append('\0');
    QByteArray segment("\xff\xe1", 2);
    const int length = 2 + 6 + int(tiff.size());
    segment.append(char(length >> 8))
        .append(char(length & 0xff))
        .append("Exif\0\0", 6)
        .append(tiff);
    return jpeg.left(2) + segment + jpeg.mid(2);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// What the judgement said about one group: its frames, the recommended one and
// each frame's published score.
struct Verdict
{
    QStringList files;
    QString recommended;
    std::map<QString, double> scores;
};

std::vector<Verdict> judgeInProcess(const QString &folder, const std::vector<Set> &sets,
                                    const std::map<QString, qint64> &times)
{
    const PhotoJudge judge;
    judge.prepare();
    QStringList files;
    for (const Set &set : sets)
        files << set.files;
    std::vector<std::optional<PhotoFeatures>> features(files.size());
    std::atomic<int> next{0};
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < std::max(1u, std::thread::hardware_concurrency()); ++t)
        workers.emplace_back([&] {
            for (int i = next++; i < files.size(); i = next++) {
                const QString path = folder + QLatin1Char('/') + files[i];
                const PhotoReading reading = PhotoReader::read(path, PhotoReader::kindOf(path));
                if (reading.failure.isEmpty())
                    features[i] = judge.measure(reading.analysisImage, reading.fullScaleBand,
                                                reading.saveQuality);
            }
        });
    for (std::thread &worker : workers)
        worker.join();
    std::vector<Verdict> verdicts;
    int offset = 0;
    for (const Set &set : sets) {
        std::vector<JudgedPhoto> photos;
        for (int k = 0; k < set.files.size(); ++k)
            photos.push_back({times.at(set.files[k]), set.files[k], features[offset + k]});
        offset += int(set.files.size());
        const Judgement judgement = judge.judge(photos, std::chrono::minutes(1));
        for (const JudgedGroup &group : judgement.groups) {
            Verdict verdict;
            for (int p : group.photos) {
                verdict.files << photos[p].filename;
                if (judgement.qualities[p])
                    verdict.scores[photos[p].filename] = judgement.qualities[p]->score;
            }
            if (group.representative >= 0)
                verdict.recommended = photos[group.representative].filename;
            verdicts.push_back(verdict);
        }
    }
    return verdicts;
}

std::vector<Verdict> judgeWithHelper(const QString &helper, const QString &folder,
                                     const QString &work, QString *error)
{
    const QString output = work + QStringLiteral("/helper-output");
    const QString cache = work + QStringLiteral("/helper-cache");
    QDir(output).removeRecursively();
    QDir(cache).removeRecursively();
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(helper,
                  {QStringLiteral("group"), folder, QStringLiteral("--output"), output,
                   QStringLiteral("--cache-root"), cache, QStringLiteral("--max-time-gap-min"),
                   QStringLiteral("1"), QStringLiteral("--thumbnail-workers"), QStringLiteral("2"),
                   QStringLiteral("--progress-format"), QStringLiteral("jsonl")});
    if (!process.waitForFinished(-1) || process.exitCode() != 0) {
        *error = QStringLiteral("the helper failed: exit %1").arg(process.exitCode());
        return {};
    }
    QFile file(output + QStringLiteral("/analysis.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("no analysis.json in ") + output;
        return {};
    }
    const QJsonObject analysis = QJsonDocument::fromJson(file.readAll()).object();
    std::vector<Verdict> verdicts;
    for (const QJsonValue &groupValue : analysis.value(QStringLiteral("groups")).toArray()) {
        const QJsonObject group = groupValue.toObject();
        Verdict verdict;
        verdict.recommended = group.value(QStringLiteral("representative_filename")).toString();
        for (const QJsonValue &photoValue : group.value(QStringLiteral("photos")).toArray()) {
            const QJsonObject photo = photoValue.toObject();
            const QString name = photo.value(QStringLiteral("filename")).toString();
            verdict.files << name;
            verdict.scores[name] = photo.value(QStringLiteral("quality"))
                                       .toObject()
                                       .value(QStringLiteral("score"))
                                       .toDouble();
        }
        verdicts.push_back(verdict);
    }
    for (const QJsonValue &photoValue : analysis.value(QStringLiteral("ungrouped")).toArray()) {
        const QString name = photoValue.toObject().value(QStringLiteral("filename")).toString();
        verdicts.push_back({{name}, name, {}});
    }
    return verdicts;
}

struct Tally
{
    int won = 0, judged = 0;
    QString text() const
    {
        if (judged == 0)
            return QStringLiteral("-");
        return QStringLiteral("%1/%2 (%3 %)")
            .arg(won)
            .arg(judged)
            .arg(100.0 * won / judged, 0, 'f', 1);
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: %s <photo list> <work folder> [--helper <tessaro>] [--photos N] "
                     "[--long-edge PX]\n",
                     argv[0]);
        return 2;
    }
    const QString listPath = QString::fromLocal8Bit(argv[1]);
    const QString work = QDir(QString::fromLocal8Bit(argv[2])).absolutePath();
    QString helper;
    int maxPhotos = 1 << 30, longEdge = 1600;
    bool keep = false;
    for (int a = 3; a < argc; ++a) {
        const QByteArray option = argv[a];
        if (option == "--keep")
            keep = true;
        else if (a + 1 == argc)
            break;
        else if (option == "--helper")
            helper = QString::fromLocal8Bit(argv[++a]);
        else if (option == "--photos")
            maxPhotos = std::max(1, std::atoi(argv[++a]));
        else if (option == "--long-edge")
            longEdge = std::max(256, std::atoi(argv[++a]));
    }
    QFile list(listPath);
    if (!list.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(listPath));
        return 1;
    }
    QStringList paths;
    while (!list.atEnd() && paths.size() < maxPhotos) {
        const QString line = QString::fromUtf8(list.readLine()).trimmed();
        if (!line.isEmpty() && !line.startsWith(QLatin1Char('#')))
            paths << line;
    }
    const QString folder = work + QStringLiteral("/set");
    QDir(folder).removeRecursively();
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot make %s\n", qPrintable(folder));
        return 1;
    }
    listRows();

    QElapsedTimer timer;
    timer.start();
    // Making the copies, on every core; the rows are all listed already, so the
    // workers only read them.
    std::vector<PhotoResult> results(paths.size());
    std::vector<std::vector<Set>> photoSets(paths.size());
    std::atomic<int> next{0};
    std::mutex failing;
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < std::max(1u, std::thread::hardware_concurrency()); ++t)
        workers.emplace_back([&] {
            for (int p = next++; p < paths.size(); p = next++) {
                PhotoResult &result = results[p];
                result = makeCopies(paths[p], p, longEdge);
                if (!result.failure.isEmpty())
                    continue;
                std::vector<Set> &sets = photoSets[p];
                int fileNumber = 0;
                std::vector<const QByteArray *> frames; // the set being made
                const auto file = [&](const QByteArray &bytes) {
                    frames.push_back(&bytes);
                    return QStringLiteral("p%1-%2.jpg")
                        .arg(p, 3, 10, QLatin1Char('0'))
                        .arg(++fileNumber, 3, 10, QLatin1Char('0'));
                };
                // Writes the set's frames with their capture times: the sets 20
                // minutes apart, in the order they are made.
                const auto push = [&](Set set) {
                    set.clock = firstCapture +
                                (qint64(p) * setsPerPhoto + qint64(sets.size())) * 20 * 60 * 1000;
                    for (int k = 0; k < set.files.size(); ++k) {
                        const QString path = folder + QLatin1Char('/') + set.files[k];
                        const qint64 when = set.clock + 2000 * k;
                        if (!writeFile(path, withCaptureTime(*frames[k], when)) ||
                            !setFileTime(path, when)) {
                            const std::lock_guard lock(failing);
                            result.failure = QStringLiteral("cannot write ") + set.files[k];
                        }
                    }
                    frames.clear();
                    sets.push_back(set);
                };
                for (std::size_t c = 0; c < result.copies.size(); ++c) {
                    const Copy &copy = result.copies[c];
                    const Row &row = rows[copy.row];
                    const QByteArray &original =
                        copy.original.isEmpty() ? result.original : copy.original;
                    // Each pair in both orders: a tie goes to the earlier
                    // frame, so only a frame that wins both is preferred.
                    push({p,
                          copy.row,
                          QStringLiteral("pair"),
                          {file(copy.jpeg), file(original)},
                          1});
                    push({p,
                          copy.row,
                          QStringLiteral("pair, original first"),
                          {file(original), file(copy.jpeg)},
                          0});
                    if (!row.burst)
                        continue;
                    // The burst's other copy: the same model's neighbouring level
                    // (the next one, or the one before for the last).
                    const Copy *sibling = nullptr;
                    for (std::size_t o : {c + 1, c - 1})
                        if (!sibling && o < result.copies.size() &&
                            rows[result.copies[o].row].family == row.family)
                            sibling = &result.copies[o];
                    if (sibling)
                        push({p,
                              copy.row,
                              QStringLiteral("burst"),
                              {file(copy.jpeg), file(sibling->jpeg), file(original)},
                              2});
                }
                result.copies.clear();
                result.original.clear();
            }
        });
    for (std::thread &worker : workers)
        worker.join();
    std::vector<Set> sets;
    for (std::size_t p = 0; p < photoSets.size(); ++p) {
        if (!results[p].failure.isEmpty())
            std::fprintf(stderr, "skipped %s: %s\n", qPrintable(paths[int(p)]),
                         qPrintable(results[p].failure));
        sets.insert(sets.end(), photoSets[p].begin(), photoSets[p].end());
    }
    std::map<QString, qint64> times;
    for (const Set &set : sets)
        for (int k = 0; k < set.files.size(); ++k)
            times[set.files[k]] = set.clock + 2000 * k;
    const double makeSeconds = timer.nsecsElapsed() / 1e9;
    timer.restart();

    QString error;
    const std::vector<Verdict> verdicts = helper.isEmpty()
                                              ? judgeInProcess(folder, sets, times)
                                              : judgeWithHelper(helper, folder, work, &error);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const double judgeSeconds = timer.nsecsElapsed() / 1e9;
    std::map<QString, const Verdict *> verdictOf;
    for (const Verdict &verdict : verdicts)
        for (const QString &file : verdict.files)
            verdictOf[file] = &verdict;

    // The one ranking: in every group, the recommended frame has the highest
    // published score.
    QStringList rankingViolations;
    for (const Verdict &verdict : verdicts) {
        if (verdict.files.size() < 2 || !verdict.scores.count(verdict.recommended))
            continue;
        const double top =
            std::max_element(verdict.scores.begin(), verdict.scores.end(),
                             [](const auto &a, const auto &b) { return a.second < b.second; })
                ->second;
        if (verdict.scores.at(verdict.recommended) < top) {
            QString text = QStringLiteral("recommended %1 (%2), scores")
                               .arg(verdict.recommended)
                               .arg(verdict.scores.at(verdict.recommended), 0, 'f', 3);
            for (const QString &file : verdict.files)
                text += QStringLiteral(" %1 %2").arg(file).arg(verdict.scores.at(file), 0, 'f', 3);
            rankingViolations << text;
        }
    }

    std::vector<Tally> pairs(rows.size()), bursts(rows.size());
    std::map<QString, Tally> pairTotals, burstTotals;
    // Per photo and row, which frame won the pair in each order.
    std::map<std::pair<int, int>, QStringList> pairWinners;
    QStringList losses, splits;
    std::map<int, std::set<QString>> losers; // per row, the photos losing a pair or a burst
    for (const Set &set : sets) {
        const QString &original = set.files[set.original];
        const Verdict *verdict = verdictOf.count(original) ? verdictOf.at(original) : nullptr;
        bool whole = verdict && verdict->files.size() == set.files.size();
        for (const QString &file : set.files)
            whole = whole && verdictOf.count(file) && verdictOf.at(file) == verdict;
        const Row &row = rows[set.row];
        const QString where = QStringLiteral("%1 | %2 | %3 | %4")
                                  .arg(row.property, row.model, set.kind, results[set.photo].name);
        if (!whole)
            splits << where;
        const bool won = whole && verdict->recommended == original;
        if (set.kind == QLatin1String("burst")) {
            bursts[set.row].won += won;
            ++bursts[set.row].judged;
            burstTotals[row.property].won += won;
            ++burstTotals[row.property].judged;
        } else {
            pairWinners[{set.photo, set.row}]
                << (!whole ? QStringLiteral("split")
                           : (won ? QStringLiteral("original") : QStringLiteral("copy")));
        }
        if (!won && !row.tie) {
            QString text = where;
            if (verdict && whole) {
                text += QStringLiteral(": recommended ") + verdict->recommended;
                for (const QString &file : set.files)
                    if (verdict->scores.count(file))
                        text += QStringLiteral(" %1%2 %3")
                                    .arg(file == original ? QStringLiteral("original ") : QString(),
                                         file)
                                    .arg(verdict->scores.at(file), 0, 'f', 3);
            }
            losses << text;
            losers[set.row].insert(results[set.photo].name);
        }
    }
    // A pair the original wins in both orders is won; one whose earlier frame
    // won in both was not told apart (a tie); the copy winning both is a loss.
    std::vector<Tally> byOrder(rows.size()), copyWins(rows.size());
    for (const auto &[key, winners] : pairWinners) {
        const int r = key.second;
        const bool both = winners.size() == 2;
        const bool won = both && winners[0] == QLatin1String("original") &&
                         winners[1] == QLatin1String("original");
        const bool lost =
            both && winners[0] == QLatin1String("copy") && winners[1] == QLatin1String("copy");
        ++pairs[r].judged;
        ++byOrder[r].judged;
        ++copyWins[r].judged;
        pairs[r].won += won;
        copyWins[r].won += lost;
        byOrder[r].won += both && !won && !lost && !winners.contains(QLatin1String("split"));
        if (!rows[r].tie) {
            pairTotals[rows[r].property].won += won;
            ++pairTotals[rows[r].property].judged;
        }
    }

    int photos = 0;
    std::map<QString, QStringList> keys;
    for (const PhotoResult &result : results)
        if (result.failure.isEmpty()) {
            ++photos;
            keys[result.key] << result.name;
        }
    std::printf("%d photos, %zu sets, %d files; copies made in %.0f s, judged (%s) in %.0f s\n\n",
                photos, sets.size(), int(times.size()), makeSeconds,
                helper.isEmpty() ? "in process" : qPrintable(QStringLiteral("helper ") + helper),
                judgeSeconds);
    std::printf("| property | copy | pairs the original wins (both orders) | pairs tied (the "
                "earlier frame wins) | bursts the original wins |\n");
    std::printf("|---|---|---|---|---|\n");
    QString property;
    const auto totals = [&] {
        std::printf("| **%s** | all | **%s** | | **%s** |\n", qPrintable(property),
                    qPrintable(pairTotals[property].text()),
                    qPrintable(burstTotals[property].text()));
    };
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (rows[r].tie)
            continue;
        if (!property.isEmpty() && rows[r].property != property)
            totals();
        property = rows[r].property;
        std::printf("| %s | %s | %s | %s | %s |\n", qPrintable(rows[r].property),
                    qPrintable(rows[r].model), qPrintable(pairs[r].text()),
                    qPrintable(byOrder[r].text()), qPrintable(bursts[r].text()));
    }
    totals();
    std::printf("\nTwo saves at quality 80 or more, which must not be told apart (a tie: the "
                "earlier frame wins in either order):\n\n");
    std::printf("| copy | tied | the original wins both orders | the copy wins both orders |\n"
                "|---|---|---|---|\n");
    for (std::size_t r = 0; r < rows.size(); ++r)
        if (rows[r].tie)
            std::printf("| %s | %s | %s | %s |\n", qPrintable(rows[r].model),
                        qPrintable(byOrder[r].text()), qPrintable(pairs[r].text()),
                        qPrintable(copyWins[r].text()));
    std::printf("\nOne ranking (the recommended frame has the group's highest published "
                "score): %lld violations in %zu groups\n",
                qlonglong(rankingViolations.size()), verdicts.size());
    for (const QString &text : std::as_const(rankingViolations))
        std::printf("  %s\n", qPrintable(text));
    std::printf("\nSets not judged as one group: %lld\n", qlonglong(splits.size()));
    for (const QString &text : std::as_const(splits))
        std::printf("  %s\n", qPrintable(text));
    std::printf("\nExposure pairs left out (the shifted frame keeps 2 %% of the frame or more "
                "from clipping in a channel): \n");
    for (const PhotoResult &result : results)
        for (const QString &text : result.excluded)
            std::printf("  %s\n", qPrintable(text));
    std::printf("\nScene keys:\n");
    for (const auto &[key, names] : keys)
        std::printf("  %s (%lld): %s\n", qPrintable(key), qlonglong(names.size()),
                    qPrintable(names.join(QStringLiteral(", "))));
    std::printf("\nThe photos that lose a pair (in either order) or a burst, per copy:\n");
    for (const auto &[row, names] : losers) {
        QStringList list(names.begin(), names.end());
        std::printf("  %s, %s (%lld): %s\n", qPrintable(rows[row].property),
                    qPrintable(rows[row].model), qlonglong(list.size()),
                    qPrintable(list.join(QStringLiteral(", "))));
    }
    std::printf("\nLosses (property | copy | set | photo: what was recommended, scores):\n");
    for (const QString &text : std::as_const(losses))
        std::printf("  %s\n", qPrintable(text));
    if (!keep)
        QDir(folder).removeRecursively();
    return 0;
}
