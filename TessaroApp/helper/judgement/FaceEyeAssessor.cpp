#include "helper/judgement/FaceEyeAssessor.h"

#include "helper/judgement/LuminancePlane.h"

#include <QFileInfo>
#include <QLineF>

#include <dlib/image_processing.h>
#include <dlib/image_processing/frontal_face_detector.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <future>
#include <mutex>
#include <optional>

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

// The mean of an eye's six landmarks.
QPointF eyeCentre(const std::array<QPointF, 6> &eye)
{
    QPointF centre;
    for (const QPointF &point : eye)
        centre += point / 6;
    return centre;
}

// Under this width (in pixels) an iris is a pixel or two: nothing to read.
constexpr double smallestEye = 8;

// A box on an eye, in whole pixels: its corners moved in by `inset` of its
// width, and `halfHeight` of its width above and below its centre.
struct EyeWindow
{
    int left, right, top, bottom;
};

EyeWindow eyeWindow(const std::array<QPointF, 6> &eye, double width, double inset,
                    double halfHeight)
{
    const QPointF centre = eyeCentre(eye);
    return {int(std::lround(std::min(eye[0].x(), eye[3].x()) + inset * width)),
            int(std::lround(std::max(eye[0].x(), eye[3].x()) - inset * width)),
            int(std::lround(centre.y() - halfHeight * width)),
            int(std::lround(centre.y() + halfHeight * width))};
}

// The skin level about an eye: the upper quartile of `box`'s rows within the
// plane, lids and cheek included (the white of an open eye is no darker than
// skin either), at least 8; 0 when no row of it lies within the plane.
int skinLevel(const LuminancePlane &luma, const EyeWindow &box)
{
    std::vector<std::uint8_t> around;
    for (int y = std::max(0, box.top); y <= std::min(luma.height - 1, box.bottom); ++y)
        for (int x = box.left; x <= box.right; ++x)
            around.push_back(luma.at(x, y));
    if (around.empty())
        return 0;
    auto quartile = around.begin() + std::ptrdiff_t(around.size() * 3 / 4);
    std::nth_element(around.begin(), quartile, around.end());
    return std::max<int>(*quartile, 8);
}

// How tall the part of `box` darker than `threshold` is, over `width`: per
// column, the dark pixels within the plane's rows; the upper quartile of the
// columns is where the iris is, wherever it looks.
double darkColumnsHeight(const LuminancePlane &luma, const EyeWindow &box, double threshold,
                         double width)
{
    std::vector<int> columns;
    for (int x = box.left; x <= box.right; ++x) {
        int count = 0;
        for (int y = std::max(0, box.top); y <= std::min(luma.height - 1, box.bottom); ++y)
            count += luma.at(x, y) < threshold;
        columns.push_back(count);
    }
    auto upper = columns.begin() + std::ptrdiff_t(columns.size() * 3 / 4);
    std::nth_element(columns.begin(), upper, columns.end());
    return *upper / width;
}

// The middle of an eye that darkHeight() reads, wholly within the plane, with
// the eye's width and the skin level around it; none when the eye is too small,
// reaches outside the plane, or has no skin level.
struct EyeMiddle
{
    EyeWindow window;
    double width = 0;
    int skin = 0;
};

std::optional<EyeMiddle> eyeMiddle(const LuminancePlane &luma, const std::array<QPointF, 6> &eye)
{
    const double width = QLineF(eye[0], eye[3]).length();
    if (width < smallestEye || luma.isEmpty())
        return std::nullopt;
    const EyeWindow window = eyeWindow(eye, width, 0.1, 0.3);
    if (window.left < 0 || window.right >= luma.width || window.right <= window.left ||
        window.top < 0 || window.bottom >= luma.height)
        return std::nullopt;
    const int skin = skinLevel(luma, eyeWindow(eye, width, 0.1, 0.6));
    if (skin == 0)
        return std::nullopt;
    return EyeMiddle{window, width, skin};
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
    enum class State
    {
        idle,
        loading,
        ready,
        failed
    };

    FaceEyeOptions options;
    std::mutex mutex;
    std::condition_variable changed;
    State detectorState = State::idle;
    // Read only once detectorState is ready.
    dlib::frontal_face_detector prototype;
    // The landmark model takes three times as long to read as the detector, and
    // is only read once a face has been found: a shoot without faces never
    // waits for it.
    State landmarksState = State::idle;
    dlib::shape_predictor landmarks;
    // The detector keeps scratch buffers, so each concurrent caller takes its own
    // copy from this pool.
    std::vector<std::unique_ptr<dlib::frontal_face_detector>> pool;

    static void loadDetector(const std::shared_ptr<Models> &models)
    {
        const bool installed = QFileInfo(models->options.landmarkModelPath).isFile();
        if (!installed)
            models->options.warn(QStringLiteral("warning: face landmark model %1 not found; "
                                                "photos are scored without the closed-eye test")
                                     .arg(models->options.landmarkModelPath));
        else
            models->prototype = dlib::get_frontal_face_detector();
        std::lock_guard lock(models->mutex);
        models->detectorState = installed ? State::ready : State::failed;
        models->changed.notify_all();
    }

    static void loadLandmarks(const std::shared_ptr<Models> &models)
    {
        const QString path = models->options.landmarkModelPath;
        bool loaded = false;
        try {
            dlib::deserialize(path.toStdString()) >> models->landmarks;
            loaded = true;
        } catch (const std::exception &error) {
            models->options.warn(
                QStringLiteral("warning: face landmark model %1 cannot be read (%2); photos are "
                               "scored without the closed-eye test")
                    .arg(path, QString::fromLocal8Bit(error.what())));
        }
        std::lock_guard lock(models->mutex);
        models->landmarksState = loaded ? State::ready : State::failed;
        models->changed.notify_all();
    }

    // Starts the load of `state` on a thread of its own unless it has begun.
    // Called with the mutex held.
    static void start(const std::shared_ptr<Models> &models, State &state,
                      void (*load)(const std::shared_ptr<Models> &))
    {
        if (state != State::idle)
            return;
        state = State::loading;
        std::thread([models, load] { load(models); }).detach();
    }

    // Whether `state` ended ready; waits for a load in progress unless the run
    // is being stopped.
    bool await(const State &state)
    {
        std::unique_lock lock(mutex);
        while (state == State::loading) {
            if (options.stopRequested && options.stopRequested())
                return false;
            changed.wait_for(lock, std::chrono::milliseconds(20));
        }
        return state == State::ready;
    }
};

QString FaceEyeOptions::defaultLandmarkModelPath()
{
    return QStringLiteral("/usr/share/dlib/shape_predictor_68_face_landmarks.dat");
}

FaceEyeAssessor::FaceEyeAssessor(FaceEyeOptions options) : models(std::make_shared<Models>())
{
    if (!options.warn)
        options.warn = [](const QString &message) {
            std::fprintf(stderr, "%s\n", qUtf8Printable(message));
            std::fflush(stderr);
        };
    models->options = std::move(options);
}

bool FaceEyeAssessor::modelInstalled() const
{
    return QFileInfo(models->options.landmarkModelPath).isFile();
}

void FaceEyeAssessor::startLoading() const
{
    std::lock_guard lock(models->mutex);
    Models::start(models, models->detectorState, &Models::loadDetector);
}

bool FaceEyeAssessor::prepare() const
{
    startLoading();
    return models->await(models->detectorState);
}

FaceFindings FaceEyeAssessor::assess(const QImage &image, const LuminancePlane &luma) const
{
    FaceFindings findings;
    if (!prepare() || luma.isEmpty())
        return findings;
    {
        // Once the landmark model has failed to load, no photo is eye-tested.
        std::lock_guard lock(models->mutex);
        findings.eyesTested = models->landmarksState != Models::State::failed;
    }
    if (!findings.eyesTested || skinShare(image) < models->options.minimumSkinShare)
        return findings;
    const double scale = std::min(1.0, double(models->options.detectionLongEdge) /
                                           std::max(luma.width, luma.height));
    const LuminancePlane small = scale < 1.0 ? luma.resampled(std::max(1, int(luma.width * scale)),
                                                              std::max(1, int(luma.height * scale)))
                                             : luma;

    std::unique_ptr<dlib::frontal_face_detector> detector;
    {
        std::lock_guard lock(models->mutex);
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
        std::lock_guard lock(models->mutex);
        models->pool.push_back(std::move(detector));
    }

    findings.faces = int(faces.size());
    if (faces.empty())
        return findings;
    {
        std::lock_guard lock(models->mutex);
        Models::start(models, models->landmarksState, &Models::loadLandmarks);
    }
    if (!models->await(models->landmarksState)) {
        findings.eyesTested = false;
        return findings;
    }
    for (const dlib::rectangle &face : faces) {
        const QRect box = QRectF(face.left() / scale, face.top() / scale, face.width() / scale,
                                 face.height() / scale)
                              .toAlignedRect()
                              .intersected(QRect(0, 0, luma.width, luma.height));
        const dlib::full_object_detection shape = models->landmarks(grey, face);
        std::vector<QPointF> points;
        points.reserve(shape.num_parts());
        for (unsigned long i = 0; i < shape.num_parts(); ++i)
            points.emplace_back(shape.part(i).x(), shape.part(i).y());
        if (points.size() == 68 && box.width() * box.height() > findings.largestFace.width() *
                                                                    findings.largestFace.height()) {
            findings.largestFace = box;
            QRectF eyes;
            for (int i = 36; i < 48; ++i)
                eyes |= QRectF(points[i] / scale, QSizeF(1, 1));
            // Grown to take in the lids, lashes and brows either side of the eyes.
            const double grow = 0.5 * eyes.height() + 0.1 * eyes.width();
            findings.largestFaceEyes = eyes.adjusted(-grow, -2 * grow, grow, grow).toAlignedRect();
        }
        if (eyesClosed(points))
            ++findings.closedEyeFaces;
        const double openness = eyeOpenness(points);
        if (findings.eyeOpenness <= 0 || openness < findings.eyeOpenness)
            findings.eyeOpenness = openness;
        // The eyes' content is read on the working plane, finer than the copy
        // that faces were found in.
        double dark = 0, across = 0, relativeDark = 0, depth = 0;
        for (int first : {36, 42}) {
            std::array<QPointF, 6> eye;
            for (int i = 0; i < 6; ++i)
                eye[i] = points[first + i] / scale;
            dark += darkHeight(luma, eye) / 2;
            across += acrossEdges(luma, eye) / 2;
            relativeDark += relativeDarkHeight(luma, eye) / 2;
            depth += irisDepth(luma, eye) / 2;
        }
        if (findings.eyeDarkHeight <= 0 || dark < findings.eyeDarkHeight)
            findings.eyeDarkHeight = dark;
        if (findings.eyeAcrossEdges <= 0 || across < findings.eyeAcrossEdges)
            findings.eyeAcrossEdges = across;
        if (points.size() == 68)
            findings.measured.push_back({box, openness, dark, across, relativeDark, depth});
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

double FaceEyeAssessor::darkHeight(const LuminancePlane &luma, const std::array<QPointF, 6> &eye)
{
    // Darker than this share of the skin around the eye: iris, pupil, lashes.
    constexpr double darkShare = 0.6;
    const double width = QLineF(eye[0], eye[3]).length();
    if (width < smallestEye || luma.isEmpty())
        return 0;
    // The middle of the eye, away from the corners' shadows; the gap between the
    // lids is well within a third of the width either side of the centre.
    const EyeWindow middle = eyeWindow(eye, width, 0.1, 0.3);
    if (middle.left < 0 || middle.right >= luma.width || middle.right <= middle.left)
        return 0;
    // The skin level on a box twice as tall.
    const int skin = skinLevel(luma, eyeWindow(eye, width, 0.1, 0.6));
    if (skin == 0)
        return 0;
    return darkColumnsHeight(luma, middle, darkShare * skin, width);
}

double FaceEyeAssessor::acrossEdges(const LuminancePlane &luma, const std::array<QPointF, 6> &eye)
{
    const double width = QLineF(eye[0], eye[3]).length();
    if (width < smallestEye || luma.isEmpty())
        return 0;
    // The middle of the eye, where the iris and the white beside it are: away
    // from the corners, within a fifth of the width above and below the centre.
    const auto [left, right, top, bottom] = eyeWindow(eye, width, 0.15, 0.2);
    // The step is taken over two pixels either side, so that a frame a little
    // soft still shows an iris's edge.
    constexpr int reach = 2;
    if (left - reach < 0 || right + reach >= luma.width || top < 0 || bottom >= luma.height ||
        right <= left)
        return 0;
    const double skin = skinLevel(luma, eyeWindow(eye, width, 0.15, 0.6));
    double total = 0;
    long count = 0;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) {
            total += std::abs(int(luma.at(x + reach, y)) - int(luma.at(x - reach, y)));
            ++count;
        }
    return total / count / skin;
}

double FaceEyeAssessor::relativeDarkHeight(const LuminancePlane &luma,
                                           const std::array<QPointF, 6> &eye)
{
    // The darkest part's depth is read at this share of the window's pixels
    // (a stray dark pixel does not set it), and under this share of the skin
    // level there is no dark part to read.
    constexpr int darkestPercent = 3;
    constexpr double leastDepth = 0.15;
    const std::optional<EyeMiddle> middle = eyeMiddle(luma, eye);
    if (!middle)
        return 0;
    const auto [left, right, top, bottom] = middle->window;
    const int skin = middle->skin;
    std::vector<std::uint8_t> values;
    values.reserve(std::size_t(right - left + 1) * std::size_t(bottom - top + 1));
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x)
            values.push_back(luma.at(x, y));
    const auto darkest = values.begin() + std::ptrdiff_t(values.size() * darkestPercent / 100);
    std::nth_element(values.begin(), darkest, values.end());
    if (skin - *darkest < leastDepth * skin)
        return 0;
    return darkColumnsHeight(luma, middle->window, (skin + *darkest) / 2.0, middle->width);
}

double FaceEyeAssessor::irisDepth(const LuminancePlane &luma, const std::array<QPointF, 6> &eye)
{
    const std::optional<EyeMiddle> middle = eyeMiddle(luma, eye);
    if (!middle)
        return 0;
    const auto [left, right, top, bottom] = middle->window;
    std::vector<int> darkest;
    for (int x = left; x <= right; ++x) {
        int least = 255;
        for (int y = top; y <= bottom; ++y)
            least = std::min<int>(least, luma.at(x, y));
        darkest.push_back(least);
    }
    std::sort(darkest.begin(), darkest.end());
    // The darkest tenth of the columns (at least one) against the middle one.
    const std::size_t spot = std::max<std::size_t>(1, darkest.size() / 10);
    double deepest = 0;
    for (std::size_t i = 0; i < spot; ++i)
        deepest += darkest[i] / double(spot);
    return std::max(0.0, darkest[darkest.size() / 2] - deepest) / middle->skin;
}

namespace {

double eyeAt(const std::vector<QPointF> &landmarks, int first)
{
    std::array<QPointF, 6> points;
    for (int i = 0; i < 6; ++i)
        points[i] = landmarks[first + i];
    return FaceEyeAssessor::eyeAspectRatio(points);
}

} // namespace

bool FaceEyeAssessor::eyesClosed(const std::vector<QPointF> &landmarks)
{
    if (landmarks.size() != 68)
        return false;
    return eyeAt(landmarks, 36) < closedEyeAspectRatio &&
           eyeAt(landmarks, 42) < closedEyeAspectRatio;
}

double FaceEyeAssessor::eyeOpenness(const std::vector<QPointF> &landmarks)
{
    if (landmarks.size() != 68)
        return 0;
    return (eyeAt(landmarks, 36) + eyeAt(landmarks, 42)) / 2;
}
