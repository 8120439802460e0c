// Runs the helper's judgement on the labelled set of make_judgement_set and
// reports how well it agrees with the labels, per family of scenes and overall:
//   - pairwise F1 of "same group" (a pair is positive when both photos come from
//     one scene; a family's figure counts the pairs inside that family);
//   - the share of bursts whose recommended photo is the intended frame;
//   - the cost per photo of the measures, single-threaded.
//
// usage: judgement_quality <set folder> [--verbose] [--features <file>]
// --features keeps each photo's measures in <file> (written when it is missing or
// of another format, read otherwise), so that a change to how bursts are compared
// is judged again in seconds; the cost figures are then those of reading it.
// Each photo is read as the helper reads it: its capture time from its EXIF
// (ExifReader), else its file time, and its analysis image from PhotoReader.

#include "helper/ExifReader.h"
#include "helper/PhotoReader.h"
#include "helper/judgement/BurstComparison.h"
#include "helper/judgement/PhotoJudge.h"
#include "helper/judgement/PhotoSimilarity.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

namespace {

struct Labelled
{
    QString file;
    int scene = 0;
    QString kind;
    QString family;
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
        if (fields.size() >= 4)
            // The second column, the label's capture time, is left to the
            // photo's own EXIF or file time, read as the helper reads them.
            labels.push_back({fields[0], fields[2].toInt(), fields[3],
                              fields.value(4, QStringLiteral("classic"))});
    }
    return labels;
}

// The photo as the helper reads it: the scaled DCT decode fitted to the analysis
// size (which is where a JPEG's block grid ends up), and its full-scale band.
PhotoReading readPhoto(const QString &path)
{
    return PhotoReader::read(path, PhotoReader::kindOf(path));
}

// The capture time the helper would use: the EXIF's, else the file's.
qint64 captureMsecs(const QString &path)
{
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        if (const std::optional<double> seconds =
                ExifReader::readJpeg(file.read(256 * 1024)).captureSeconds())
            return std::llround(*seconds * 1000);
    }
    return QFileInfo(path).lastModified().toMSecsSinceEpoch();
}

// What a kept record is told apart by: the photo's path and file time.
QString photoKey(const QString &folder, const QString &file)
{
    const QFileInfo info(folder + QLatin1Char('/') + file);
    return info.absoluteFilePath() + QLatin1Char(' ') +
           QString::number(info.lastModified().toMSecsSinceEpoch());
}

struct Tally
{
    long truePositive = 0, falsePositive = 0, falseNegative = 0;
    int bursts = 0, recommended = 0;
    double f1() const
    {
        const double precision =
            truePositive ? double(truePositive) / (truePositive + falsePositive) : 0;
        const double recall =
            truePositive ? double(truePositive) / (truePositive + falseNegative) : 0;
        return precision + recall > 0 ? 2 * precision * recall / (precision + recall)
                                      : (falsePositive + falseNegative == 0 ? 1.0 : 0.0);
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <set folder> [--verbose]\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    bool verbose = false;
    QString featuresPath;
    for (int a = 2; a < argc; ++a) {
        if (QByteArray(argv[a]) == "--verbose")
            verbose = true;
        else if (QByteArray(argv[a]) == "--features" && a + 1 < argc)
            featuresPath = QString::fromLocal8Bit(argv[++a]);
    }
    const std::vector<Labelled> labels = readLabels(folder);
    if (labels.empty()) {
        std::fprintf(stderr, "no labels in %s/labels.csv\n", qPrintable(folder));
        return 1;
    }

    const PhotoJudge judge;
    QElapsedTimer timer;
    timer.start();
    const bool eyeTest = judge.prepare();
    const double modelLoadMs = timer.nsecsElapsed() / 1e6;
    double decodeMs = 0, measureMs = 0;
    std::vector<std::optional<PhotoFeatures>> kept(labels.size());
    QFile keptFile(featuresPath);
    if (!featuresPath.isEmpty() && keptFile.open(QIODevice::ReadOnly)) {
        // Each record follows its photo's path and file time: the records of
        // another set, or of a set made again, are measured again.
        QDataStream in(&keptFile);
        for (std::size_t i = 0; i < kept.size(); ++i) {
            QString key;
            QByteArray bytes;
            in >> key >> bytes;
            if (key == photoKey(folder, labels[i].file))
                kept[i] = PhotoFeatures::fromBytes(bytes);
        }
        keptFile.close();
    }
    const bool allKept = std::all_of(kept.begin(), kept.end(),
                                     [](const std::optional<PhotoFeatures> &f) { return f; });
    std::vector<JudgedPhoto> photos;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const QString path = folder + QLatin1Char('/') + labels[i].file;
        if (!allKept) {
            timer.restart();
            const PhotoReading reading = readPhoto(path);
            decodeMs += timer.nsecsElapsed() / 1e6;
            timer.restart();
            kept[i] =
                judge.measure(reading.analysisImage, reading.fullScaleBand, reading.saveQuality);
            measureMs += timer.nsecsElapsed() / 1e6;
        }
        photos.push_back({captureMsecs(path), labels[i].file, kept[i]});
    }
    if (!featuresPath.isEmpty() && !allKept && keptFile.open(QIODevice::WriteOnly)) {
        QDataStream out(&keptFile);
        for (std::size_t i = 0; i < kept.size(); ++i)
            out << photoKey(folder, labels[i].file) << kept[i]->toBytes();
    }
    timer.restart();
    const Judgement judgement = judge.judge(photos, std::chrono::minutes(10));
    const double judgeMs = timer.nsecsElapsed() / 1e6;

    std::vector<int> groupOf(photos.size());
    for (std::size_t g = 0; g < judgement.groups.size(); ++g)
        for (int photo : judgement.groups[g].photos)
            groupOf[photo] = int(g);
    std::map<QString, Tally> families;
    Tally overall;
    for (std::size_t a = 0; a < photos.size(); ++a)
        for (std::size_t b = a + 1; b < photos.size(); ++b) {
            const bool same = labels[a].scene == labels[b].scene;
            const bool grouped = groupOf[a] == groupOf[b];
            for (Tally *tally :
                 {&overall,
                  labels[a].family == labels[b].family ? &families[labels[a].family] : nullptr}) {
                if (!tally)
                    continue;
                tally->truePositive += same && grouped;
                tally->falsePositive += !same && grouped;
                tally->falseNegative += same && !grouped;
            }
        }
    // Recommendation: the group holding a burst's intended frame must recommend it.
    for (std::size_t i = 0; i < labels.size(); ++i) {
        if (labels[i].kind != QLatin1String("best"))
            continue;
        const JudgedGroup &group = judgement.groups[groupOf[i]];
        const bool hit = group.representative == int(i);
        for (Tally *tally : {&overall, &families[labels[i].family]}) {
            ++tally->bursts;
            tally->recommended += hit;
        }
        if (!hit)
            std::printf("miss (%s, scene %d): recommended %s (%s) instead of %s\n",
                        qPrintable(labels[i].family), labels[i].scene,
                        qPrintable(labels[group.representative].file),
                        qPrintable(labels[group.representative].kind), qPrintable(labels[i].file));
    }

    if (verbose) {
        for (std::size_t g = 0; g < judgement.groups.size(); ++g) {
            const JudgedGroup &group = judgement.groups[g];
            std::printf("group %zu (confidence %.2f):\n", g, group.confidence);
            std::vector<const PhotoFeatures *> burst;
            for (int p : group.photos)
                burst.push_back(&*photos[p].features);
            const std::vector<double> compared = BurstComparison::scores(burst);
            for (std::size_t k = 0; k < group.photos.size(); ++k) {
                const int p = group.photos[k];
                const PhotoFeatures &f = *photos[p].features;
                const double toPrevious =
                    k > 0
                        ? PhotoDistance::between(*photos[group.photos[k - 1]].features, f).combined
                        : 0.0;
                std::printf(
                    "  %s %-11s scene %2d %-30s score %.3f sharp %.3f hi %.3f lo %.3f "
                    "coarse %.3f mid %.2f p1 %.2f p99 %.2f noise %.2f faces %d eyes %.2f "
                    "dark %.2f across %.3f rel %.3f iris %.3f face %.3f cast %.3f/%.3f "
                    "blocks %.3f/%.3f/%.2f "
                    "colour %.3f "
                    "%s d %.3f burst %.3f near %.3f channel %.3f\n",
                    qPrintable(labels[p].file), qPrintable(labels[p].family), labels[p].scene,
                    qPrintable(labels[p].kind), judgement.qualities[p]->score, f.sharpness,
                    f.highlightClip, f.shadowClip, f.coarseSharpness, f.medianLuma, f.darkLuma,
                    f.brightLuma, f.noise, f.faceCount, f.eyeOpenness, f.eyeDarkHeight,
                    f.eyeAcrossEdges, f.faceRecords > 0 ? f.faces[0].relativeDarkHeight : 0.0f,
                    f.faceRecords > 0 ? f.faces[0].irisDepth : 0.0f, f.faceSharpness, f.redBalance,
                    f.blueBalance, f.blockiness, f.fullScaleBlocks, f.fullScaleBlockStep,
                    f.colourfulness, p == group.representative ? "*" : " ", toPrevious, compared[k],
                    f.nearWhite, f.channelClip);
            }
        }
    }

    std::printf("photos %zu, scenes %d, groups found %zu, eye test %s\n", photos.size(),
                labels.back().scene + 1, judgement.groups.size(),
                eyeTest ? "on" : "OFF (model missing)");
    std::printf("%-12s %8s %14s\n", "family", "F1", "best frame");
    const auto row = [](const char *name, const Tally &t) {
        std::printf("%-12s %8.3f %5d/%-3d %5.1f %%\n", name, t.f1(), t.recommended, t.bursts,
                    t.bursts ? 100.0 * t.recommended / t.bursts : 100.0);
    };
    for (const auto &[name, tally] : families)
        row(qPrintable(name), tally);
    row("overall", overall);
    std::printf("cost per photo, one thread: measures %.2f ms (scaled decode, for reference, "
                "%.2f ms); grouping and recommending the set %.1f ms; face models once %.0f ms\n",
                measureMs / photos.size(), decodeMs / photos.size(), judgeMs, modelLoadMs);
    return 0;
}
