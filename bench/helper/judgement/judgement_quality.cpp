// Runs the helper's judgement on the labelled set of make_judgement_set and
// reports how well it agrees with the labels:
//   - pairwise F1 of "same group" over all photos (a pair is positive when both
//     photos come from one scene);
//   - the share of bursts whose recommended photo is the frame left sharp and
//     well exposed;
//   - faces found and eyes judged closed, per photo that has a face;
//   - the cost per photo of each stage, single-threaded.
//
// usage: judgement_quality <set folder> [--verbose]
// Each photo is read as the helper reads it: a scaled JPEG decode to about
// 512 px on the long edge.

#include "helper/judgement/ExposureMeter.h"
#include "helper/judgement/FaceEyeAssessor.h"
#include "helper/judgement/LuminancePlane.h"
#include "helper/judgement/PhotoDescriptorExtractor.h"
#include "helper/judgement/PhotoJudge.h"
#include "helper/judgement/PhotoSimilarity.h"
#include "helper/judgement/QualityScorer.h"
#include "helper/judgement/SharpnessMeter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>

#include <algorithm>
#include <cstdio>
#include <map>

namespace {

struct Labelled
{
    QString file;
    qint64 captureMsecs = 0;
    int scene = 0;
    QString kind;
};

std::vector<Labelled> readLabels(const QString &folder)
{
    std::vector<Labelled> labels;
    QFile file(folder + QStringLiteral("/labels.csv"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return labels;
    file.readLine();
    while (!file.atEnd()) {
        const QStringList fields = QString::fromUtf8(file.readLine()).trimmed().split(u',');
        if (fields.size() == 4)
            labels.push_back({fields[0], fields[1].toLongLong(), fields[2].toInt(), fields[3]});
    }
    return labels;
}

QImage analysisImage(const QString &path)
{
    QImageReader reader(path);
    const QSize size = reader.size();
    const double scale = 512.0 / std::max(size.width(), size.height());
    if (scale < 1)
        reader.setScaledSize((QSizeF(size) * scale).toSize());
    return reader.read();
}

double elapsedMs(QElapsedTimer &timer)
{
    const double ms = timer.nsecsElapsed() / 1e6;
    timer.restart();
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <set folder> [--verbose]\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const bool verbose = argc > 2 && QByteArray(argv[2]) == "--verbose";
    const std::vector<Labelled> labels = readLabels(folder);
    if (labels.empty()) {
        std::fprintf(stderr, "no labels in %s/labels.csv\n", qPrintable(folder));
        return 1;
    }

    FaceEyeAssessor faces;
    QElapsedTimer timer;
    timer.start();
    const bool eyeTest = faces.prepare();
    const double modelLoadMs = elapsedMs(timer);
    std::map<QString, double> cost;
    std::vector<JudgedPhoto> photos;
    for (const Labelled &label : labels) {
        timer.restart();
        const QImage image = analysisImage(folder + QLatin1Char('/') + label.file);
        cost["decode (scaled, for reference)"] += elapsedMs(timer);
        PhotoFeatures features;
        const LuminancePlane luma = LuminancePlane::fromImage(image, PhotoJudge::workingLongEdge);
        cost["luminance"] += elapsedMs(timer);
        PhotoDescriptorExtractor::extract(image, luma, features);
        cost["descriptors"] += elapsedMs(timer);
        features.sharpness = SharpnessMeter::measure(luma);
        cost["sharpness"] += elapsedMs(timer);
        ExposureMeter::measure(luma, features);
        cost["exposure"] += elapsedMs(timer);
        const FaceFindings found = faces.assess(image, luma);
        cost["faces"] += elapsedMs(timer);
        features.eyesTested = found.eyesTested;
        features.faceCount = quint8(found.faces);
        features.closedEyeFaces = quint8(found.closedEyeFaces);
        photos.push_back({label.captureMsecs, label.file, features});
    }
    timer.restart();
    const Judgement judgement = PhotoJudge().judge(photos, std::chrono::minutes(10));
    cost["grouping and scores"] += elapsedMs(timer);

    // Pairwise F1 of "same group".
    std::vector<int> groupOf(photos.size());
    for (std::size_t g = 0; g < judgement.groups.size(); ++g)
        for (int photo : judgement.groups[g].photos)
            groupOf[photo] = int(g);
    long truePositive = 0, falsePositive = 0, falseNegative = 0;
    for (std::size_t a = 0; a < photos.size(); ++a)
        for (std::size_t b = a + 1; b < photos.size(); ++b) {
            const bool same = labels[a].scene == labels[b].scene;
            const bool grouped = groupOf[a] == groupOf[b];
            truePositive += same && grouped;
            falsePositive += !same && grouped;
            falseNegative += same && !grouped;
        }
    const double precision =
        truePositive ? double(truePositive) / (truePositive + falsePositive) : 0;
    const double recall = truePositive ? double(truePositive) / (truePositive + falseNegative) : 0;
    const double f1 = precision + recall > 0 ? 2 * precision * recall / (precision + recall) : 0;

    // Recommendation: for each burst, the group holding its best frame must
    // recommend that frame.
    int bursts = 0, recommended = 0;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        if (labels[i].kind != QLatin1String("best"))
            continue;
        ++bursts;
        const JudgedGroup &group = judgement.groups[groupOf[i]];
        if (group.representative == int(i))
            ++recommended;
        else if (verbose)
            std::printf("burst of scene %d: recommended %s (%s) instead of %s\n", labels[i].scene,
                        qPrintable(labels[group.representative].file),
                        qPrintable(labels[group.representative].kind), qPrintable(labels[i].file));
    }

    if (verbose) {
        for (std::size_t g = 0; g < judgement.groups.size(); ++g) {
            const JudgedGroup &group = judgement.groups[g];
            std::printf("group %zu (confidence %.2f):\n", g, group.confidence);
            for (std::size_t k = 0; k < group.photos.size(); ++k) {
                const int p = group.photos[k];
                const PhotoQuality q = *judgement.qualities[p];
                const double toPrevious =
                    k > 0 ? PhotoDistance::between(*photos[group.photos[k - 1]].features,
                                                   *photos[p].features)
                                .combined
                          : 0.0;
                std::printf(
                    "  %s scene %2d %-28s score %.3f sharp %.3f (raw %.3f) exposure "
                    "%.3f (hi %.3f lo %.3f mid %.2f top %.2f) faces %d closed %d %s d %.3f\n",
                    qPrintable(labels[p].file), labels[p].scene, qPrintable(labels[p].kind),
                    q.score, *q.sharpness, photos[p].features->sharpness, *q.exposure,
                    photos[p].features->highlightClip, photos[p].features->shadowClip,
                    photos[p].features->medianLuma, photos[p].features->brightLuma,
                    photos[p].features->faceCount, photos[p].features->closedEyeFaces,
                    p == group.representative ? "*" : " ", toPrevious);
            }
            // The distance to the next group's first photo, for tuning.
            if (g + 1 < judgement.groups.size())
                std::printf(
                    "  -> next group at %.3f\n",
                    PhotoDistance::between(*photos[group.photos.back()].features,
                                           *photos[judgement.groups[g + 1].photos[0]].features)
                        .combined);
        }
    }

    int withFaces = 0, flagged = 0;
    for (const JudgedPhoto &photo : photos) {
        withFaces += photo.features->faceCount > 0;
        flagged += photo.features->closedEyeFaces > 0;
    }
    std::printf("photos %zu, scenes %d, groups found %zu\n", photos.size(), labels.back().scene + 1,
                judgement.groups.size());
    std::printf("pairwise same-group: precision %.3f recall %.3f F1 %.3f (goal >= 0.90)\n",
                precision, recall, f1);
    std::printf(
        "sharp, well-exposed frame recommended: %d of %d bursts = %.1f %% (goal >= 90 %%)\n",
        recommended, bursts, bursts ? 100.0 * recommended / bursts : 0.0);
    std::printf("eye test %s: photos with a face %d, photos flagged with closed eyes %d\n",
                eyeTest ? "on" : "OFF (model missing)", withFaces, flagged);
    std::printf("cost per photo, one thread (ms):\n");
    for (const auto &[stage, total] : cost)
        std::printf("  %-32s %.2f\n", qPrintable(stage), total / photos.size());
    std::printf("  face models, once per run         %.0f\n", modelLoadMs);
    return 0;
}
