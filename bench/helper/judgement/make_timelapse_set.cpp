// Makes the two folders the helper's per-group cost is measured on
// (helper_timelapse_cost.sh), each of `count` small photos (640 px on the long
// edge, JPEG quality 90) taken 5 s apart (their file times):
//   <folder>/timelapse  one scene, a time-lapse: the photograph of the list of
//                       typical detail (the median size of their JPEGs at that
//                       size), each frame a 92 % crop drifting by a pixel or two
//                       and with its own light noise, so that every frame is a
//                       near twin of the one before and all form one group;
//   <folder>/unrelated  as many photos that share no scene: crops of 60-90 % of
//                       every photograph of the list in turn, each at its own
//                       place, so that consecutive photos never look alike.
//
// usage: make_timelapse_set <photo list> <folder> [count]

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QRandomGenerator>

#include <sys/time.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <thread>

namespace {

constexpr int longEdge = 640;

QImage loaded(const QString &path)
{
    QImageReader reader(path);
    QImage image = reader.read().convertToFormat(QImage::Format_RGB32);
    // Large wallpapers are brought down first: the crops need no more.
    if (!image.isNull() && std::max(image.width(), image.height()) > 2 * 1600)
        image = image.scaled(1600, 1600, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

// The part of `image` at `share` of its size whose top left corner lies at
// (x, y) of the room left, brought to the long edge.
QImage cropped(const QImage &image, double share, double x, double y)
{
    const int w = std::max(1, int(image.width() * share)),
              h = std::max(1, int(image.height() * share));
    const QImage part =
        image.copy(int((image.width() - w) * x), int((image.height() - h) * y), w, h);
    return part.scaled(longEdge, longEdge, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// Light noise (a deviation of 1.5 levels), so that no two frames are identical.
QImage withNoise(QImage image, QRandomGenerator &random)
{
    for (int y = 0; y < image.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int n = int(std::lround(1.5 *
                                          (random.generateDouble() + random.generateDouble() +
                                           random.generateDouble() - 1.5) *
                                          2));
            const auto c = [n](int v) {
                return std::clamp(v + n, 0, 255);
            };
            line[x] = qRgb(c(qRed(line[x])), c(qGreen(line[x])), c(qBlue(line[x])));
        }
    }
    return image;
}

bool save(const QImage &image, const QString &path, qint64 msecs)
{
    if (!image.save(path, "JPEG", 90))
        return false;
    const timeval times[2] = {{time_t(msecs / 1000), suseconds_t(msecs % 1000 * 1000)},
                              {time_t(msecs / 1000), suseconds_t(msecs % 1000 * 1000)}};
    return utimes(QFile::encodeName(path).constData(), times) == 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <photo list> <folder> [count]\n", argv[0]);
        return 2;
    }
    const int count = argc > 3 ? std::max(2, std::atoi(argv[3])) : 2500;
    QFile list(QString::fromLocal8Bit(argv[1]));
    if (!list.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<QImage> photos;
    while (!list.atEnd()) {
        const QString line = QString::fromUtf8(list.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (QImage image = loaded(line); !image.isNull())
            photos.push_back(image);
    }
    if (photos.size() < 2) {
        std::fprintf(stderr, "too few photographs in %s\n", argv[1]);
        return 1;
    }
    // The time-lapse's scene: a photograph neither flatter nor busier than most,
    // so that its frames cost what an unrelated photo does to decode.
    std::vector<std::pair<qsizetype, std::size_t>> detail;
    for (std::size_t p = 0; p < photos.size(); ++p) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        cropped(photos[p], 0.92, 0.5, 0.5).save(&buffer, "JPEG", 90);
        detail.emplace_back(bytes.size(), p);
    }
    std::nth_element(detail.begin(), detail.begin() + detail.size() / 2, detail.end());
    const QImage &scene = photos[detail[detail.size() / 2].second];
    const QString folder = QString::fromLocal8Bit(argv[2]);
    const QString timelapse = folder + QStringLiteral("/timelapse");
    const QString unrelated = folder + QStringLiteral("/unrelated");
    for (const QString &sub : {timelapse, unrelated}) {
        QDir(sub).removeRecursively();
        if (!QDir().mkpath(sub)) {
            std::fprintf(stderr, "cannot make %s\n", qPrintable(sub));
            return 1;
        }
    }
    const qint64 start = 1781352000000; // 2026-06-13 12:00 UTC
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < std::max(1u, std::thread::hardware_concurrency()); ++t)
        workers.emplace_back([&] {
            for (int i = next++; i < count; i = next++) {
                QRandomGenerator random(quint32(i) * 2654435761u + 1);
                const QString name = QStringLiteral("/%1.jpg").arg(i, 5, 10, QLatin1Char('0'));
                const qint64 when = start + 5000LL * i;
                // A drift of a few pixels back and forth around the middle.
                const double phase = 2 * M_PI * i / 97.0;
                const QImage frame = withNoise(
                    cropped(scene, 0.92, 0.5 + 0.1 * std::sin(phase), 0.5 + 0.1 * std::cos(phase)),
                    random);
                const QImage &photo = photos[std::size_t(i) % photos.size()];
                const QImage other = cropped(photo, 0.6 + 0.3 * random.generateDouble(),
                                             random.generateDouble(), random.generateDouble());
                if (!save(frame, timelapse + name, when) || !save(other, unrelated + name, when))
                    failed = true;
            }
        });
    for (std::thread &worker : workers)
        worker.join();
    if (failed) {
        std::fprintf(stderr, "cannot write the photos under %s\n", qPrintable(folder));
        return 1;
    }
    std::printf("%d photos in %s and %s\n", count, qPrintable(timelapse), qPrintable(unrelated));
    return 0;
}
