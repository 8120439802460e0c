// What every reader of a session's files costs against the size of the file:
// the files of the largest real session (100,000 photos) and the shapes of
// valid JSON, under every byte limit, that cost a tree-building reader many
// times their size (a list of zeros, a huge unknown member, millions of small
// entries). And the time to read a review state of 2, 13, 45 and 250 MB,
// against Python's json.load of the same file in the same run.
//
// Memory: each reading runs in a fresh copy of this program (--peak READER
// FILE), which reports the growth of its peak resident size (VmHWM) across
// the reading; the table gives it with the file's size and their ratio. For
// the review-state readers it also gives what stays resident while their
// result is held (held_MiB): the writer keeps its reading for the session.
//
// Run (Release build): build-release/bench/bench_sessionreaders
//   BENCH_SESSION_FOLDER: where the fixtures go (default: a temporary folder;
//   they take about 2.7 GB).
//   BENCH_PEAK_CASES: only the memory cases whose name contains it; with
//   --benchmark_filter=none only the memory table is made.

#include "analysis/AnalysisDocumentLoader.h"
#include "analysis/AnalysisHelperEventParser.h"
#include "analysis/AnalysisRenderSourceResolver.h"
#include "analysis/ReviewStateReader.h"
#include "analysis/ReviewStateWriter.h"
#include "analysis/SortedJsonWriter.h"
#include "analysis/WorkspaceState.h"
#include "helper/AnalysisOutputFolder.h"
#include "support/AnalysisFixtureGenerator.h"
#include "support/BenchSupport.h"

#include "HostileJson.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace {

QString folder()
{
    static const QString path = [] {
        const QString given = qEnvironmentVariable("BENCH_SESSION_FOLDER");
        if (!given.isEmpty()) {
            QDir().mkpath(given);
            return given;
        }
        static QTemporaryDir dir;
        return dir.path();
    }();
    return path;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One review-state entry as the writer leaves it, for a photo of the fixture.
QByteArray stateEntry(const QString &path, int index)
{
    const QJsonObject entry{
        {QStringLiteral("path"), path},
        {QStringLiteral("fileSize"), 18'000'000 + index},
        {QStringLiteral("modifiedAt"), 1'781'000'000.25 + index},
        {QStringLiteral("takenAt"), QStringLiteral("2026:06:14 15:02:11")},
        {QStringLiteral("decision"),
         ReviewStateWriter::decisionPayload(ReviewDecision{index % 6, index % 2 == 0, false, false},
                                            QDateTime::currentDateTimeUtc())}};
    QByteArray text;
    SortedJsonWriter::appendMember(text, path.toUtf8(), entry, 2);
    return text;
}

// A review state in the writer's form of `bytes` or a little more: one entry
// per photo, up to as many photos as a session can have; beyond that the
// photos' paths grow longer to fill the size, by folders of 200 letters (no
// name of a path is longer than NAME_MAX).
QByteArray reviewState(qint64 bytes)
{
    const qint64 typical = stateEntry(QStringLiteral("/home/photographer/Pictures/2026-06-14 "
                                                     "Wedding Alder/Day 1/IMG_000000.CR3"),
                                      0)
                               .size() +
                           2;
    const qint64 entries = std::min<qint64>(bytes / typical, AnalysisDecoding::maximumEntries);
    const qsizetype padding = qsizetype(std::max<qint64>(0, bytes / entries - typical) / 2);
    QByteArray text = "{\n  \"photos\" : {\n";
    text.reserve(bytes + bytes / 16);
    QString pad(padding, QLatin1Char('p'));
    for (qsizetype at = 200; at < pad.size(); at += 201)
        pad[at] = QLatin1Char('/');
    if (!pad.isEmpty())
        pad.append(QLatin1Char('/'));
    for (qint64 i = 0; i < entries; ++i) {
        if (i > 0)
            text.append(",\n");
        text.append(stateEntry(QStringLiteral("/home/photographer/Pictures/2026-06-14 Wedding "
                                              "Alder/Day 1/%1IMG_%2.CR3")
                                   .arg(pad)
                                   .arg(i, 6, 10, QLatin1Char('0')),
                               int(i)));
    }
    text.append("\n  },\n  \"product\" : \"Brinvale\",\n  \"schemaVersion\" : 1\n}\n");
    return text;
}

// A manifest as the helper writes it for `photos` photos.
QByteArray manifest(int photos)
{
    AnalysisFixtureOptions options;
    options.photoCount = photos;
    return HostileJson::joined(photos, [&](qsizetype i) -> QByteArray {
        const QByteArray path = AnalysisFixtureGenerator::photoPath(options, int(i)).toUtf8();
        return "{\"analysis_path\":\"derivatives/" +
               AnalysisOutputFolder::thumbnailName(i + 1).toUtf8() +
               "\",\"id\":" + QByteArray::number(i + 1) + ",\"path\":\"" + path + "\"}";
    });
}

// What reads a file, as the window or the helper does.
using Reader = std::function<void(const QString &path)>;

// The resident size before the reading, and its growth while a reader's
// result was still held (-1: not noted).
long residentBefore = 0;
long heldKiB = -1;

void noteHeld()
{
    heldKiB = residentKiB() - residentBefore;
}

const std::map<std::string, Reader> &readers()
{
    static const std::map<std::string, Reader> all{
        {"loader",
         [](const QString &path) {
             benchmark::DoNotOptimize(AnalysisDocumentLoader::load(path));
         }},
        {"status-check",
         [](const QString &path) {
             // The existing-analysis check reads the whole document.
             benchmark::DoNotOptimize(AnalysisDecoding::decodeDocument(readAll(path)));
         }},
        {"storage-listing",
         [](const QString &path) {
             benchmark::DoNotOptimize(AnalysisDecoding::decodeSourceRoot(readAll(path)));
         }},
        {"render-manifest",
         [](const QString &path) {
             const QString analysis = QFileInfo(path).dir().absolutePath() + "/../analysis.json";
             benchmark::DoNotOptimize(AnalysisRenderSourceResolver().renderSources(analysis));
         }},
        {"state-reader",
         [](const QString &path) {
             const auto decisions = ReviewStateReader::loadDecisions(path);
             noteHeld();
             benchmark::DoNotOptimize(decisions);
         }},
        {"state-writer",
         [](const QString &path) {
             ReviewStateWriter writer;
             writer.openSession(path);
             writer.readSession();
             noteHeld();
         }},
        // The window's writer reading the session ahead, then saving one
        // decision into it (the file is changed by one entry).
        {"state-save",
         [](const QString &path) {
             ReviewStateWriter writer;
             writer.openSession(path);
             writer.readSession();
             AnalysisPhoto photo;
             photo.path = QStringLiteral("/bench/saved.jpg");
             const auto saved = writer.updateDecision(path, photo, std::nullopt,
                                                      ReviewDecision{3, true, false, false});
             noteHeld();
             std::fprintf(stderr, "%s\n",
                          saved ? "saved"
                                : qPrintable(saved.error()->localizedDescription().left(200)));
         }},
        {"diagnostics",
         [](const QString &path) {
             benchmark::DoNotOptimize(AnalysisFailureDiagnostics::decode(readAll(path)));
         }},
        {"helper-manifest",
         [](const QString &path) {
             benchmark::DoNotOptimize(AnalysisOutputFolder::manifestIds(readAll(path)));
         }},
        {"helper-claims",
         [](const QString &path) {
             benchmark::DoNotOptimize(AnalysisOutputFolder::pendingIds(readAll(path)));
         }},
        {"helper-lines",
         [](const QString &path) {
             // The helper's output as the runner reads it: in pieces, keeping
             // only the outcomes (it hands the other events on at once).
             QFile file(path);
             if (!file.open(QIODevice::ReadOnly))
                 return;
             AnalysisHelperEventParser parser(AnalysisHelperEventParser::Retention::outcomes);
             QByteArray piece(1 << 20, Qt::Uninitialized);
             for (qint64 got; (got = file.read(piece.data(), piece.size())) > 0;)
                 benchmark::DoNotOptimize(parser.appendUtf8(QByteArrayView(piece).first(got)));
             benchmark::DoNotOptimize(parser.finish());
         }},
    };
    return all;
}

int measurePeak(const std::string &reader, const QString &path)
{
    const auto found = readers().find(reader);
    if (found == readers().end())
        return 2;
    // A save changes the file: it goes to a copy, so that the fixture stays as made.
    QString read = path;
    if (reader == "state-save") {
        read = QFileInfo(path).dir().filePath(QStringLiteral("saved/review-state.json"));
        QDir().mkpath(QFileInfo(read).path());
        QFile::remove(read);
        if (!QFile::copy(path, read))
            return 2;
    }
    const long before = peakResidentKiB();
    residentBefore = residentKiB();
    found->second(read);
    std::printf("%ld %ld\n", peakResidentKiB() - before, heldKiB);
    return 0;
}

struct Case
{
    const char *name;
    const char *file; // relative to the case's session folder
    std::function<QByteArray()> contents;
    std::vector<const char *> readers;
};

const QByteArray analysisSummary =
    R"("summary": {"grouped_count": 0, "total_photos": 0, "ungrouped_count": 0})";

// A photo path of about `bytes` bytes in folders of 250 characters, as long
// paths really are.
QByteArray longPhotoPath(qsizetype bytes, qsizetype i)
{
    QByteArray path;
    while (path.size() + 251 < bytes)
        path += '/' + QByteArray(250, 'f');
    return path + "/IMG_" + QByteArray::number(i) + ".jpg";
}

std::vector<Case> cases()
{
    const qsizetype mb = 1'000'000;
    return {
        {"real 100,000 photos",
         "analysis.json",
         []() -> QByteArray {
             AnalysisFixtureOptions options;
             options.photoCount = 100'000;
             return AnalysisFixtureGenerator::analysisJson(options);
         },
         {"loader", "status-check", "storage-listing"}},
        {"real 100,000 photos",
         "thumbnails/manifest.json",
         []() -> QByteArray { return manifest(100'000); },
         {"render-manifest", "helper-manifest"}},
        {"real 100,000 photos",
         "review-state.json",
         []() -> QByteArray { return reviewState(45 * 1'000'000); },
         {"state-reader", "state-writer", "state-save"}},
        {"19,000,000 top-level members",
         "review-state.json",
         []() -> QByteArray {
             return "{\"photos\":{}," + HostileJson::joined(
                                            19'000'000,
                                            [](qsizetype i) -> QByteArray {
                                                return "\"m" + QByteArray::number(i) + "\":0";
                                            },
                                            ' ', '}');
         },
         {"state-reader", "state-writer", "state-save"}},
        {"249,000 photos, 1 KB paths",
         "review-state.json",
         []() -> QByteArray {
             // Four folders of 240 letters, then the photo's own name.
             QByteArray folders;
             for (int i = 0; i < 4; ++i)
                 folders += '/' + QByteArray(240, char('a' + i));
             return "{\"photos\":" +
                    HostileJson::joined(
                        249'000,
                        [&](qsizetype i) -> QByteArray {
                            return "\"" + folders + "/IMG_" + QByteArray::number(i) +
                                   ".jpg\":{\"decision\":{\"rating\":" +
                                   QByteArray::number(i % 5 + 1) + "}}";
                        },
                        '{', '}') +
                    "}";
         },
         {"state-reader", "state-writer", "state-save"}},
        {"250,000 photos, 260-byte paths, 700-byte notes",
         "review-state.json",
         []() -> QByteArray {
             // The most every cap lets through, in another tool's form: compact, the
             // photos out of order, every entry to be written again in the writer's.
             const QByteArray folders = '/' + QByteArray(200, 'a') + '/' + QByteArray(40, 'b');
             const QByteArray note(700, 'n');
             return "{\"photos\":" +
                    HostileJson::joined(
                        250'000,
                        [&](qsizetype i) -> QByteArray {
                            return "\"" + folders + "/IMG_" + QByteArray::number(i) +
                                   ".jpg\":{\"decision\":{\"note\":\"" + note +
                                   "\",\"rating\":" + QByteArray::number(i % 5 + 1) + "}}";
                        },
                        '{', '}') +
                    "}";
         },
         {"state-reader", "state-writer", "state-save"}},
        {"zeros 260 MB",
         "thumbnails/manifest.json",
         [=]() -> QByteArray { return HostileJson::zeros(130 * mb); },
         {"render-manifest", "helper-manifest"}},
        {"zeros 250 MB",
         "thumbnails/pending-numbers.json",
         [=]() -> QByteArray { return HostileJson::zeros(125 * mb); },
         {"helper-claims"}},
        {"unknown member 260 MB",
         "review-state.json",
         [=]() -> QByteArray {
             return R"({"photos": {}, "bulk": )" + HostileJson::zeros(130 * mb) + "}";
         },
         {"state-reader", "state-writer"}},
        {"3,000,000 entries",
         "review-state.json",
         []() -> QByteArray {
             return "{\"photos\":" +
                    HostileJson::joined(
                        3'000'000,
                        [](qsizetype i) -> QByteArray {
                            return "\"/p/" + QByteArray::number(i) + ".jpg\":{}";
                        },
                        '{', '}') +
                    "}";
         },
         {"state-reader", "state-writer"}},
        {"2,990,000 photos",
         "analysis.json",
         []() -> QByteArray {
             return "{\"groups\": [], " + analysisSummary + ", \"ungrouped\": " +
                    HostileJson::joined(2'990'000,
                                        [](qsizetype i) -> QByteArray {
                                            const QByteArray n = QByteArray::number(i);
                                            return "{\"path\":\"/shoot/IMG_" + n +
                                                   ".jpg\",\"filename\":\"IMG_" + n + ".jpg\"}";
                                        }) +
                    ", \"sourceRoot\": \"/shoot\"}";
         },
         {"loader", "status-check", "storage-listing"}},
        // Under the size and entry caps, yet long paths that a reader holds at
        // twice their bytes.
        {"249,000 photos, 2 KB paths",
         "analysis.json",
         []() -> QByteArray {
             return "{\"groups\": [], " + analysisSummary + ", \"ungrouped\": " +
                    HostileJson::joined(249'000,
                                        [](qsizetype i) -> QByteArray {
                                            return "{\"path\":\"" + longPhotoPath(2048, i) +
                                                   "\",\"filename\":\"IMG_" +
                                                   QByteArray::number(i) + ".jpg\"}";
                                        }) +
                    ", \"sourceRoot\": \"/shoot\"}";
         },
         {"loader", "status-check"}},
        {"229,000 photos, 1 KB paths",
         "thumbnails/manifest.json",
         []() -> QByteArray {
             return HostileJson::joined(229'000, [](qsizetype i) -> QByteArray {
                 return "{\"analysis_path\":\"derivatives/" +
                        AnalysisOutputFolder::thumbnailName(i + 1).toUtf8() +
                        "\",\"id\":" + QByteArray::number(i + 1) + ",\"path\":\"" +
                        longPhotoPath(1024, i) + "\"}";
             });
         },
         {"render-manifest"}},
        {"one line of 400 MB",
         "helper-output.jsonl",
         [=]() -> QByteArray {
             return R"({"type":"progress","stage":"scan","message":")" + QByteArray(400 * mb, 'm') +
                    "\"}\n";
         },
         {"helper-lines"}},
        {"unknown member 250 MB",
         "diagnostics.json",
         [=]() -> QByteArray {
             return R"({"kind": "no_analyzable_images", "message": "m", "scanDiagnostics": {}, )"
                    R"("bulk": )" +
                    HostileJson::zeros(125 * mb) + "}";
         },
         {"diagnostics"}},
    };
}

QList<double> outputNumbers(const QStringList &arguments)
{
    QProcess process;
    process.start(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")), arguments);
    process.waitForFinished(-1);
    QList<double> numbers;
    for (const QByteArray &word : process.readAllStandardOutput().simplified().split(' '))
        numbers.append(word.toDouble());
    return numbers;
}

void printPeakTable()
{
    std::printf("\n%-24s %-26s %-16s %9s %9s %7s %9s\n", "case", "file", "reader", "file_MiB",
                "peak_MiB", "ratio", "held_MiB");
    // BENCH_PEAK_CASES: only the cases whose name contains it.
    const QString only = qEnvironmentVariable("BENCH_PEAK_CASES");
    int index = 0;
    for (const Case &c : cases()) {
        const QString path =
            folder() + QStringLiteral("/case%1/").arg(index++) + QLatin1String(c.file);
        if (!QLatin1String(c.name).contains(only))
            continue;
        if (!QFile::exists(path) && !writeFile(path, c.contents())) {
            std::printf("%-24s could not be written\n", c.name);
            continue;
        }
        const double fileMiB = QFileInfo(path).size() / 1048576.0;
        for (const char *reader : c.readers) {
            const QList<double> kib =
                outputNumbers({QStringLiteral("--peak"), QLatin1String(reader), path});
            const double peakMiB = kib.value(0) / 1024.0;
            const double held = kib.value(1, -1);
            std::printf("%-24s %-26s %-16s %9.1f %9.1f %7.2f %9s\n", c.name, c.file, reader,
                        fileMiB, peakMiB, peakMiB / fileMiB,
                        held < 0 ? "-" : qPrintable(QString::number(held / 1024.0, 'f', 1)));
        }
    }
}

// ----- Reading a review state: ours against Python's json.load ------------

const int stateSizesMB[] = {2, 13, 45, 250};

QString stateFile(int megabytes)
{
    static std::map<int, QString> paths;
    QString &path = paths[megabytes];
    if (path.isEmpty()) {
        path = folder() + QStringLiteral("/state%1/review-state.json").arg(megabytes);
        if (!QFile::exists(path))
            writeFile(path, reviewState(qint64(megabytes) * 1'000'000));
    }
    return path;
}

void BM_ReadReviewState(benchmark::State &state)
{
    const QString path = stateFile(int(state.range(0)));
    qsizetype decisions = 0;
    for (auto _ : state) {
        const auto read = ReviewStateReader::loadDecisions(path);
        if (!read.ok()) {
            state.SkipWithError(qPrintable(read.error()->localizedDescription()));
            return;
        }
        decisions = read.value().size();
    }
    state.counters["decisions"] = double(decisions);
    state.counters["file_MB"] = QFileInfo(path).size() / 1e6;
}

void BM_PythonJsonLoad(benchmark::State &state)
{
    const QString path = stateFile(int(state.range(0)));
    for (auto _ : state)
        state.SetIterationTime(pythonJsonLoadSeconds(path));
}

double minimum(const std::vector<double> &values)
{
    return *std::min_element(values.begin(), values.end());
}

void stateSizes(benchmark::internal::Benchmark *bench)
{
    for (int megabytes : stateSizesMB)
        bench->Arg(megabytes);
    bench->Unit(benchmark::kMillisecond)
        ->Repetitions(5)
        ->ComputeStatistics("min", minimum)
        ->ReportAggregatesOnly(true);
}

BENCHMARK(BM_ReadReviewState)->Apply(stateSizes)->Iterations(1);
BENCHMARK(BM_PythonJsonLoad)->Apply(stateSizes)->UseManualTime()->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--peak") == 0)
        return measurePeak(argv[2], QString::fromLocal8Bit(argv[3]));
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%8s %12s %12s %8s\n", "state_MB", "ours_ms", "python_ms", "ratio");
    for (int megabytes : stateSizesMB) {
        std::string arg = "/";
        arg += std::to_string(megabytes);
        const double ours = reporter.medians["BM_ReadReviewState" + arg];
        const double python = reporter.medians["BM_PythonJsonLoad" + arg];
        std::printf("%8d %12.1f %12.1f %8.2f\n", megabytes, ours, python,
                    python > 0 ? ours / python : 0.0);
    }
    printPeakTable();
    return 0;
}
