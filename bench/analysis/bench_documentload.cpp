// Opening a finished analysis of 10,000 and of 100,000 photos end to end: "analysis.json"
// decoded, the render manifest resolved against the derivatives and
// thumbnails on disk, and the saved decisions of a review-state file with an
// entry for every photo laid over the photos.

#include "analysis/AnalysisDocumentLoader.h"
#include "analysis/ReviewStateWriter.h"
#include "analysis/SortedJsonWriter.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <memory>
#include <unistd.h>

namespace {

constexpr int groupSize = 5;

// Plain system calls: a session of 100,000 photos has that many thumbnails to
// write, which Qt's buffered file makes several times slower.
void writeFile(const QString &path, const QByteArray &bytes)
{
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size() ||
        ::close(fd) != 0)
        std::abort();
}

QString photoPath(int i)
{
    // Every other photo a camera RAW file.
    return QStringLiteral("/home/someone/Pictures/2024-06-15 Wedding/DSC_%1.%2")
        .arg(i, 5, 10, QLatin1Char('0'))
        .arg(i % 2 == 0 ? QStringLiteral("NEF") : QStringLiteral("JPG"));
}

// A session folder as the helper leaves it, with the decisions of a review.
struct Session
{
    QTemporaryDir root{QStringLiteral("bench-documentload-XXXXXX")};
    QString analysisPath;

    int photoCount;

    explicit Session(int photos) : photoCount(photos)
    {
        const QString output = root.path();
        QDir().mkpath(output + QStringLiteral("/derivatives"));
        QDir().mkpath(output + QStringLiteral("/thumbnails"));
        analysisPath = output + QStringLiteral("/analysis.json");
        const QString statePath = output + QStringLiteral("/review-state.json");

        QJsonArray groups, manifest;
        QJsonObject states;
        for (int g = 0; g < photoCount / groupSize; ++g) {
            QJsonArray photos;
            for (int i = g * groupSize; i < (g + 1) * groupSize; ++i) {
                const QString path = photoPath(i);
                photos.append(QJsonObject{
                    {"path", path},
                    {"filename", path.section(QLatin1Char('/'), -1)},
                    {"fileSize", 24000000 + i},
                    {"modifiedAt", 1718440000.25 + i},
                    {"width", 6048},
                    {"height", 4024},
                    {"captureTime", "2024-06-15T14:03:11"},
                    {"quality",
                     QJsonObject{{"score", 0.71}, {"sharpness", 0.8}, {"exposure", 0.5}}},
                });
                // RAW files have a converted preview; the others name themselves
                // and are drawn from their numbered thumbnail.
                const QString derivative =
                    i % 2 == 0 ? QString::asprintf("derivatives/%06d.jpg", i) : path;
                manifest.append(
                    QJsonObject{{"id", i}, {"path", path}, {"analysis_path", derivative}});
                writeFile(
                    output + QLatin1Char('/') +
                        (i % 2 == 0 ? derivative : QString::asprintf("thumbnails/%06d.jpg", i)),
                    "x");
                ReviewDecision decision;
                decision.rating = i % 5 + 1;
                decision.pick = i % 3 == 0;
                states.insert(path, QJsonObject{{"path", path},
                                                {"decision",
                                                 ReviewStateWriter::decisionPayload(
                                                     decision, QDateTime::currentDateTimeUtc())}});
            }
            groups.append(QJsonObject{{"id", QStringLiteral("group_%1").arg(g)},
                                      {"photos", photos},
                                      {"representative_filename", photoPath(g * groupSize)},
                                      {"confidence", 0.9}});
        }
        writeFile(
            analysisPath,
            QJsonDocument(QJsonObject{{"sourceRoot", "/home/someone/Pictures/2024-06-15 Wedding"},
                                      {"reviewStatePath", statePath},
                                      {"summary", QJsonObject{{"total_photos", photoCount},
                                                              {"grouped_count", photoCount},
                                                              {"ungrouped_count", 0}}},
                                      {"groups", groups},
                                      {"ungrouped", QJsonArray()}})
                .toJson());
        writeFile(output + QStringLiteral("/thumbnails/manifest.json"),
                  QJsonDocument(manifest).toJson());
        writeFile(statePath, SortedJsonWriter::document(QJsonObject{{"photos", states}}));
    }
};

void BM_LoadAnalysis(benchmark::State &state)
{
    // Made once per size for all repetitions.
    static std::map<int, std::unique_ptr<Session>> sessions;
    const int photoCount = int(state.range(0));
    auto &session = sessions[photoCount];
    if (!session) {
        QElapsedTimer made;
        made.start();
        session = std::make_unique<Session>(photoCount);
        std::fprintf(stderr, "session of %d photos made in %.1f s\n", photoCount,
                     double(made.elapsed()) / 1e3);
    }
    for (auto _ : state) {
        auto loaded = AnalysisDocumentLoader::load(session->analysisPath);
        if (!loaded.ok() || loaded.value().groups.size() != photoCount / groupSize)
            std::abort();
        benchmark::DoNotOptimize(loaded);
    }
}

} // namespace

BENCHMARK(BM_LoadAnalysis)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
