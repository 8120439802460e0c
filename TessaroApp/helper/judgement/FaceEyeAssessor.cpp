#include "helper/judgement/FaceEyeAssessor.h"

#include "helper/judgement/LuminancePlane.h"

#include <QFileInfo>
#include <QLineF>

#include <dlib/image_processing.h>
#include <dlib/image_processing/frontal_face_detector.h>

#include <atomic>
#include <cstdio>
#include <future>
#include <mutex>

namespace {

// LuminancePlane seen as a dlib grey image, without a copy.
struct DlibLuminance
{
    const LuminancePlane *plane;
};

// dlib's generic image interface, found by argument-dependent lookup.
long num_rows(const DlibLuminance &image)
{
    return image.plane->height;
}
long num_columns(const DlibLuminance &image)
{
    return image.plane->width;
}
const void *image_data(const DlibLuminance &image)
{
    return image.plane->pixels.data();
}
long width_step(const DlibLuminance &image)
{
    return image.plane->width;
}

} // namespace

namespace dlib {
template <> struct image_traits<DlibLuminance>
{
    typedef unsigned char pixel_type;
};
} // namespace dlib

struct FaceEyeAssessor::Models
{
    // The detector is loaded first (about a second); the landmark model, three
    // times as long to read, only once a face has been found, so a shoot
    // without faces never waits for it.
    std::once_flag detectorLoaded;
    bool eyeTest = false;
    dlib::frontal_face_detector prototype;
    std::once_flag landmarksLoaded;
    std::atomic<bool> landmarksReady = false;
    std::atomic<bool> landmarksFailed = false;
    dlib::shape_predictor landmarks;
    std::future<void> loading;
    // The detector keeps scratch buffers, so each concurrent caller takes its own
    // copy from this pool.
    std::mutex poolMutex;
    std::vector<std::unique_ptr<dlib::frontal_face_detector>> pool;
};

QString FaceEyeOptions::defaultLandmarkModelPath()
{
    return QStringLiteral("/usr/share/dlib/shape_predictor_68_face_landmarks.dat");
}

FaceEyeAssessor::FaceEyeAssessor(FaceEyeOptions options)
    : options(std::move(options)), models(std::make_unique<Models>())
{
    if (!this->options.warn)
        this->options.warn = [](const QString &message) {
            std::fprintf(stderr, "%s\n", qUtf8Printable(message));
            std::fflush(stderr);
        };
}

// Waits for a load that startLoading() began.
FaceEyeAssessor::~FaceEyeAssessor() = default;

void FaceEyeAssessor::startLoading() const
{
    models->loading = std::async(std::launch::async, [this] { prepare(); });
}

bool FaceEyeAssessor::prepare() const
{
    std::call_once(models->detectorLoaded, [this] {
        if (!QFileInfo(options.landmarkModelPath).isFile()) {
            options.warn(QStringLiteral("warning: face landmark model %1 not found; photos are "
                                        "scored without the closed-eye test")
                             .arg(options.landmarkModelPath));
            return;
        }
        models->prototype = dlib::get_frontal_face_detector();
        models->eyeTest = true;
    });
    return models->eyeTest;
}

bool FaceEyeAssessor::landmarksReady() const
{
    std::call_once(models->landmarksLoaded, [this] {
        const QString path = options.landmarkModelPath;
        try {
            dlib::deserialize(path.toStdString()) >> models->landmarks;
            models->landmarksReady = true;
        } catch (const std::exception &error) {
            models->landmarksFailed = true;
            options.warn(QStringLiteral("warning: face landmark model %1 cannot be read (%2); "
                                        "photos are scored without the closed-eye test")
                             .arg(path, QString::fromLocal8Bit(error.what())));
        }
    });
    return models->landmarksReady;
}

FaceFindings FaceEyeAssessor::assess(const QImage &image, const LuminancePlane &luma) const
{
    FaceFindings findings;
    if (!prepare() || luma.isEmpty())
        return findings;
    // Once the landmark model has failed to load, no photo is eye-tested.
    findings.eyesTested = !models->landmarksFailed;
    if (!findings.eyesTested || skinShare(image) < options.minimumSkinShare)
        return findings;
    const double scale =
        std::min(1.0, double(options.detectionLongEdge) / std::max(luma.width, luma.height));
    const LuminancePlane small = scale < 1.0 ? luma.resampled(std::max(1, int(luma.width * scale)),
                                                              std::max(1, int(luma.height * scale)))
                                             : luma;

    std::unique_ptr<dlib::frontal_face_detector> detector;
    {
        std::lock_guard lock(models->poolMutex);
        if (!models->pool.empty()) {
            detector = std::move(models->pool.back());
            models->pool.pop_back();
        }
    }
    if (!detector)
        detector = std::make_unique<dlib::frontal_face_detector>(models->prototype);
    const DlibLuminance grey{&small};
    const std::vector<dlib::rectangle> faces = (*detector)(grey);
    {
        std::lock_guard lock(models->poolMutex);
        models->pool.push_back(std::move(detector));
    }

    findings.faces = int(faces.size());
    if (faces.empty())
        return findings;
    if (!landmarksReady()) {
        findings.eyesTested = false;
        return findings;
    }
    for (const dlib::rectangle &face : faces) {
        const dlib::full_object_detection shape = models->landmarks(grey, face);
        std::vector<QPointF> points;
        points.reserve(shape.num_parts());
        for (unsigned long i = 0; i < shape.num_parts(); ++i)
            points.emplace_back(shape.part(i).x(), shape.part(i).y());
        if (eyesClosed(points))
            ++findings.closedEyeFaces;
    }
    return findings;
}

double FaceEyeAssessor::skinShare(const QImage &image)
{
    if (image.isNull())
        return 0;
    const QImage rgb = asRgb32(image);
    const int step = std::max(1, std::max(rgb.width(), rgb.height()) / 128);
    long skin = 0, total = 0, chroma = 0;
    for (int y = 0; y < rgb.height(); y += step) {
        const QRgb *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); x += step) {
            const int r = qRed(line[x]), g = qGreen(line[x]), b = qBlue(line[x]);
            const int cb = 128 + ((-43 * r - 85 * g + 128 * b) >> 8);
            const int cr = 128 + ((128 * r - 107 * g - 21 * b) >> 8);
            skin += cb >= 77 && cb <= 127 && cr >= 133 && cr <= 173;
            chroma += std::abs(cb - 128) + std::abs(cr - 128);
            ++total;
        }
    }
    if (total == 0)
        return 0;
    // A black-and-white (or nearly so) frame: skin cannot be told by colour.
    if (chroma < 6 * total)
        return 1;
    return double(skin) / total;
}

double FaceEyeAssessor::eyeAspectRatio(const std::array<QPointF, 6> &eye)
{
    const double width = QLineF(eye[0], eye[3]).length();
    if (width <= 0)
        return 0;
    return (QLineF(eye[1], eye[5]).length() + QLineF(eye[2], eye[4]).length()) / (2 * width);
}

bool FaceEyeAssessor::eyesClosed(const std::vector<QPointF> &landmarks)
{
    if (landmarks.size() != 68)
        return false;
    const auto eye = [&](int first) {
        std::array<QPointF, 6> points;
        for (int i = 0; i < 6; ++i)
            points[i] = landmarks[first + i];
        return eyeAspectRatio(points);
    };
    return eye(36) < closedEyeAspectRatio && eye(42) < closedEyeAspectRatio;
}
