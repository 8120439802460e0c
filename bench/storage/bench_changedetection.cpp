// Judging an existing analysis of a 10,000-file photo folder (reading and
// decoding "analysis.json", walking the folder, counting changes) against
// `find FOLDER -printf '%s %T@\n'` on the same folder, which like the judging
// looks at every file's size and modification time; both alternate in one
// benchmark, and the ratio is taken against the whole command and against the
// command less the cost of starting a program that does nothing.

#include "support/BenchSupport.h"

#include "analysis/AnalysisStorage.h"
#include "storage/SourceFolderChangeDetector.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>
#include <vector>

namespace {

// Ten thousand files in all, the size the judging is measured at.
constexpr int photoCount = 10000;
// Each folder holds 1,000 files, so the photos fall into ten folders, "card 1" to "card 10".
constexpr int photosPerFolder = 1000;
// Every five photos close a group, so 10,000 photos make 2,000 groups with none left over.
constexpr int photosPerGroup = 5;

// Builds the photo folder and an analysis.json whose sizes and modification times are read back
// from each written file, so the detector is expected to find the analysis current.
struct Fixture
{
    QTemporaryDir dir;
    QString photos;
    // Emplaced in the body with data and cache roots inside the temporary folder, so the managed
    // output lands there too.
    std::optional<AnalysisStorageResolver> resolver;

    Fixture()
    {
        photos = dir.filePath(QStringLiteral("Wedding 2024"));
        resolver.emplace(dir.filePath(QStringLiteral("data")),
                         dir.filePath(QStringLiteral("cache")));

        QJsonArray groups;
        QJsonArray groupPhotos;
        for (int i = 0; i < photoCount; ++i) {
            // Folder number is i / 1000 + 1; for example, i = 2500 goes to "card 3".
            const QString folder = photos + QStringLiteral("/card %1").arg(i / photosPerFolder + 1);
            // The folder is made once, when i reaches the first index of each block of 1,000.
            if (i % photosPerFolder == 0)
                QDir().mkpath(folder);
            // Five-digit zero-padded index; every fourth file is a NEF. For example, i = 4 gives
            // DSC_00004.NEF and i = 5 gives DSC_00005.jpg.
            const QString name =
                QStringLiteral("DSC_%1.%2")
                    .arg(i, 5, 10, QLatin1Char('0'))
                    .arg(i % 4 == 0 ? QStringLiteral("NEF") : QStringLiteral("jpg"));
            const QString path = folder + QLatin1Char('/') + name;
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            // Sizes cycle from 64 to 575 bytes, so files differ in size.
            file.write(QByteArray(64 + i % 512, 'x'));
            file.close();
            // The recorded size and the nanosecond modification time come from stat after writing,
            // so they are the file system's own values rather than computed ones.
            struct stat info;
            ::stat(QFile::encodeName(path).constData(), &info);

            // captureTime takes its minute from i / 60 % 60 and its second from i % 60.
            groupPhotos.append(QJsonObject{
                {QStringLiteral("path"), path},
                {QStringLiteral("filename"), name},
                {QStringLiteral("fileSize"), qint64(info.st_size)},
                {QStringLiteral("modifiedAt"),
                 double(info.st_mtim.tv_sec) + double(info.st_mtim.tv_nsec) / 1e9},
                {QStringLiteral("width"), 6048},
                {QStringLiteral("height"), 4024},
                {QStringLiteral("captureTime"), QStringLiteral("2024-06-01T14:%1:%2Z")
                                                    .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
                                                    .arg(i % 60, 2, 10, QLatin1Char('0'))},
                {QStringLiteral("quality"),
                 QJsonObject{{QStringLiteral("score"), 0.5 + (i % 50) / 100.0},
                             {QStringLiteral("sharpness"), 0.7},
                             {QStringLiteral("exposure"), 0.1}}},
            });
            // The representative is the name of the last photo added to the group.
            if (groupPhotos.size() == photosPerGroup) {
                groups.append(QJsonObject{
                    {QStringLiteral("id"), QStringLiteral("group_%1").arg(groups.size() + 1)},
                    {QStringLiteral("photos"), groupPhotos},
                    {QStringLiteral("representative_filename"), name},
                    {QStringLiteral("confidence"), 0.91}});
                groupPhotos = QJsonArray();
            }
        }
        // convertedRawCount of photoCount / 4 (2,500) matches the every-fourth NEF naming.
        const QJsonObject document{
            {QStringLiteral("sourceRoot"), photos},
            {QStringLiteral("summary"), QJsonObject{{QStringLiteral("total_photos"), photoCount},
                                                    {QStringLiteral("grouped_count"), photoCount},
                                                    {QStringLiteral("ungrouped_count"), 0}}},
            {QStringLiteral("scanDiagnostics"),
             QJsonObject{{QStringLiteral("supportedCount"), photoCount},
                         {QStringLiteral("convertedRawCount"), photoCount / 4}}},
            {QStringLiteral("groups"), groups},
            {QStringLiteral("ungrouped"), QJsonArray()}};

        // The file goes where the resolver places managed output for this folder, the same place
        // the detector is asked about below.
        const QString output =
            resolver->locations(photos, AnalysisStorageMode::managed).outputDirectory;
        QDir().mkpath(output);
        QFile analysis(output + QStringLiteral("/analysis.json"));
        analysis.open(QIODevice::WriteOnly);
        analysis.write(QJsonDocument(document).toJson());
    }
};

// Function-local static: the tree is built once, on the first call, outside any timed span, and
// shared by every iteration.
Fixture &fixture()
{
    static Fixture shared;
    return shared;
}

void BM_JudgeAgainstFind(benchmark::State &state)
{
    Fixture &f = fixture();
    const SourceFolderChangeDetector detector;
    // The reference prints every file's size and modification time, then discards the output; only
    // %1 is a QString placeholder, and %s and %T@ pass through to find.
    const QString reference =
        QStringLiteral("find '%1' -printf '%s %T@\\n' > /dev/null").arg(f.photos);
    std::fprintf(stderr, "reference: %s\n", qPrintable(reference));
    std::vector<double> ours, theirs;
    for (auto _ : state) {
        const double start = nowMs();
        // Only the status call is timed; fixture setup and the reference command fall outside
        // elapsed.
        const ExistingAnalysisStatus status =
            detector.existingAnalysisStatus(*f.resolver, f.photos, AnalysisStorageMode::managed);
        const double elapsed = nowMs() - start;
        // A non-current result would time a different path, so the run stops there.
        if (status != ExistingAnalysisStatus::current()) {
            state.SkipWithError("the generated analysis should be current");
            break;
        }
        // Manual time in seconds, the unit Google Benchmark expects.
        state.SetIterationTime(elapsed / 1000);
        ours.push_back(elapsed);
        // find runs right after each judging, so the two series alternate under the same
        // conditions.
        theirs.push_back(timeCommandMs(reference));
    }
    setReferenceCounters(state, ours, theirs);
}

} // namespace

BENCHMARK(BM_JudgeAgainstFind)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);

// BENCHMARK_MAIN supplies main; no Qt application object is created in this file.
BENCHMARK_MAIN();
