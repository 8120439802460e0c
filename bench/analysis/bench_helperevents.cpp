// Event throughput of one analysis run: a fake helper copies 100,000 pre-made
// event lines to its output (progress lines, and every tenth line an inventory
// batch of 100 photos, so 1,000,000 photo records in all); measured from
// launch until the run's completion with every photo delivered, and given per
// line and per photo record. The reference decodes the same lines, read from
// the file, with Python's json module one line at a time, keeping nothing, in
// the same benchmark iteration.
//
// Decoding alone: the same file read in the runner's pieces and fed to the
// event parser as the runner feeds it, against the same reference.
//
// The fake helper is a Python script started through `env python3`, and the
// reference runs /usr/bin/python3: /usr/bin goes first on PATH, so that both
// start the same interpreter, never a version manager's shim that adds its
// own start-up to one side only.
//
// A flood: 1,000,000 progress lines as fast as the pipe carries them. Measured:
// the longest gap between the ticks of a 5 ms timer on the main thread (how
// long the window would not answer) and the peak memory of the process; the
// same reference reads the lines.
#include "analysis/AnalysisHelperEventParser.h"
#include "analysis/AnalysisRunner.h"
#include "support/BenchSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <QTimer>

#include <cstdio>
#include <ctime>
#include <sys/resource.h>

namespace {

constexpr int kLines = 100'000;
constexpr int kInventoryEvery = 10;
constexpr int kPhotosPerBatch = 100;
constexpr double kRecords = double(kLines / kInventoryEvery * kPhotosPerBatch);

QByteArray eventLines(const QString &photos, const QString &output)
{
    QByteArray text;
    int photo = 0;
    for (int i = 0; i < kLines; ++i) {
        if (i % kInventoryEvery == kInventoryEvery - 1) {
            text += R"({"type":"inventory","sourceRoot":")" + photos.toUtf8() +
                    R"(","statePath":")" + output.toUtf8() + R"(/review-state.json","current":)" +
                    QByteArray::number(photo + kPhotosPerBatch) +
                    R"(,"total":1000000,)"
                    R"("isComplete":false,"photos":[)";
            for (int p = 0; p < kPhotosPerBatch; ++p, ++photo) {
                const QByteArray name = "IMG_" + QByteArray::number(photo).rightJustified(7, '0');
                text += (p ? "," : "") + QByteArray(R"({"path":")") + photos.toUtf8() + "/" + name +
                        R"(.JPG","filename":")" + name +
                        R"(.JPG","fileSize":8123456,"modifiedAt":1718000000.25,)"
                        R"("width":6000,"height":4000,"captureTime":"2024-06-10T12:00:00"})";
            }
            text += "]}\n";
        } else {
            text +=
                R"({"type":"progress","stage":"embed","message":"Embedding photos","current":)" +
                QByteArray::number(i) + R"(,"total":)" + QByteArray::number(kLines) + "}\n";
        }
    }
    return text;
}

// Our times against Python decoding every line of the same file and keeping
// nothing, timed right after each iteration of ours.
struct AgainstPython
{
    QString reference;
    double oursTotal = 0;
    double pythonTotal = 0;

    explicit AgainstPython(const QString &linesPath)
        : reference(QStringLiteral("/usr/bin/python3 -c 'import sys,json\nfor l in sys.stdin: "
                                   "json.loads(l)' < '%1'")
                        .arg(linesPath))
    {
        std::fprintf(stderr, "reference: %s\n", qPrintable(reference));
    }

    void add(benchmark::State &state, double oursMs)
    {
        const double pythonMs = timeCommandMs(reference);
        state.SetIterationTime(oursMs / 1e3);
        oursTotal += oursMs;
        pythonTotal += pythonMs;
    }

    // Means per iteration and the ratio.
    void report(benchmark::State &state) const
    {
        const double n = double(state.iterations());
        state.counters["ours_ms"] = oursTotal / n;
        state.counters["python_ms"] = pythonTotal / n;
        state.counters["ratio"] = oursTotal / pythonTotal;
    }

    // Each side's mean per item, for `items` items in one iteration.
    void reportPer(benchmark::State &state, const std::string &item, double items) const
    {
        const double n = double(state.iterations());
        state.counters["ours_us_per_" + item] = oursTotal / n * 1e3 / items;
        state.counters["python_us_per_" + item] = pythonTotal / n * 1e3 / items;
    }
};

QString fakeHelperScript()
{
    return QDir::cleanPath(QFileInfo(QStringLiteral(__FILE__)).absolutePath() +
                           QStringLiteral("/../../tests/support/fake-tessaro"));
}

// An installed tree whose helper is the fake one, copying the file of lines at
// linesPath to its output and then writing the analysis.
struct FakeBundle
{
    QTemporaryDir root;
    QString bundle = root.filePath(QStringLiteral("bundle"));
    QString photos = root.filePath(QStringLiteral("photos"));
    QString linesPath = root.filePath(QStringLiteral("events.jsonl"));
    AnalysisStorageResolver resolver{root.filePath(QStringLiteral("data")),
                                     root.filePath(QStringLiteral("cache"))};

    FakeBundle()
    {
        const QString helperFolder = bundle + QStringLiteral("/libexec/brinvale/tessaro");
        QDir().mkpath(helperFolder);
        QFile::link(fakeHelperScript(), helperFolder + QStringLiteral("/tessaro"));
        QDir().mkpath(photos);
        QFile scenario(helperFolder + QStringLiteral("/fake-tessaro-scenario.json"));
        scenario.open(QIODevice::WriteOnly);
        scenario.write(
            QJsonDocument(
                QJsonObject{{QStringLiteral("steps"),
                             QJsonArray{QJsonObject{{QStringLiteral("catFile"), linesPath}},
                                        QJsonObject{{QStringLiteral("writeFile"),
                                                     QStringLiteral("analysis.json")}}}}})
                .toJson());
    }
};

void BM_HelperEventThroughput(benchmark::State &state)
{
    FakeBundle fake;
    QTemporaryDir &root = fake.root;
    const QString &bundle = fake.bundle;
    const QString &photos = fake.photos;
    const QString &linesPath = fake.linesPath;
    const AnalysisStorageResolver &resolver = fake.resolver;
    const QString output =
        resolver.locations(photos, AnalysisStorageMode::portable).outputDirectory;
    {
        QFile file(linesPath);
        file.open(QIODevice::WriteOnly);
        file.write(eventLines(photos, output));
    }
    AnalysisRunner runner(root.filePath(QStringLiteral("project")), bundle, resolver);
    AgainstPython python(linesPath);

    double busyTotal = 0;
    for (auto _ : state) {
        qint64 photosSeen = 0;
        bool ok = false;
        QEventLoop loop;
        QElapsedTimer clock;
        const double cpuBefore = threadCpuMs();
        clock.start();
        runner.run(
            photos, AnalysisStorageMode::portable, [&](const AnalysisHelperProgress &) {},
            [&](const AnalysisHelperInventoryBatch &batch) { photosSeen += batch.photos.size(); },
            [&](const Result<AnalysisRunResult> &result) {
                ok = result.ok();
                loop.quit();
            });
        loop.exec();
        const double oursMs = clock.nsecsElapsed() / 1e6;
        const double busyMs = threadCpuMs() - cpuBefore;
        if (!ok || photosSeen != kRecords) {
            state.SkipWithError("the run did not deliver every photo");
            return;
        }
        python.add(state, oursMs);
        busyTotal += busyMs;
    }
    python.report(state);
    python.reportPer(state, "line", kLines);
    python.reportPer(state, "record", kRecords);
    state.counters["main_busy_us_per_event"] =
        busyTotal / double(state.iterations()) * 1e3 / kLines;
}

void BM_HelperEventDecode(benchmark::State &state)
{
    QTemporaryDir root;
    const QString linesPath = root.filePath(QStringLiteral("events.jsonl"));
    {
        QFile file(linesPath);
        file.open(QIODevice::WriteOnly);
        file.write(eventLines(root.filePath(QStringLiteral("photos")),
                              root.filePath(QStringLiteral("output"))));
    }
    AgainstPython python(linesPath);

    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        qint64 lines = 0, photosSeen = 0;
        AnalysisHelperEventParser parser(AnalysisHelperEventParser::Retention::outcomes);
        QFile file(linesPath);
        file.open(QIODevice::ReadOnly);
        QByteArray chunk(1 << 18, Qt::Uninitialized);
        for (qint64 count; (count = file.read(chunk.data(), chunk.size())) > 0;) {
            for (const AnalysisHelperEvent &event :
                 parser.appendUtf8(QByteArrayView(chunk.constData(), count))) {
                ++lines;
                if (const AnalysisHelperInventoryBatch *batch = event.inventory())
                    photosSeen += batch->photos.size();
            }
        }
        parser.finish();
        const double oursMs = clock.nsecsElapsed() / 1e6;
        if (lines != kLines || photosSeen != kRecords) {
            state.SkipWithError("the parser did not decode every line");
            return;
        }
        python.add(state, oursMs);
    }
    python.report(state);
    python.reportPer(state, "record", kRecords);
}

void BM_ProgressFlood(benchmark::State &state)
{
    constexpr int kFloodLines = 1'000'000;
    FakeBundle fake;
    QTemporaryDir &root = fake.root;
    const QString &bundle = fake.bundle;
    const QString &photos = fake.photos;
    const QString &linesPath = fake.linesPath;
    const AnalysisStorageResolver &resolver = fake.resolver;
    {
        QFile file(linesPath);
        file.open(QIODevice::WriteOnly);
        for (int i = 1; i <= kFloodLines; ++i)
            file.write(
                R"({"type":"progress","stage":"embed","message":"Embedding photos","current":)" +
                QByteArray::number(i) + R"(,"total":)" + QByteArray::number(kFloodLines) + "}\n");
    }
    AnalysisRunner runner(root.filePath(QStringLiteral("project")), bundle, resolver);
    runner.setRunLockFolder(root.filePath(QStringLiteral("locks")));
    AgainstPython python(linesPath);

    qint64 longestStall = 0;
    for (auto _ : state) {
        qint64 lastCurrent = 0;
        bool ok = false;
        QEventLoop loop;
        QElapsedTimer clock, sinceTick;
        QTimer ticker;
        ticker.setInterval(5);
        QObject::connect(&ticker, &QTimer::timeout,
                         [&] { longestStall = std::max(longestStall, sinceTick.restart()); });
        clock.start();
        sinceTick.start();
        ticker.start();
        runner.run(
            photos, AnalysisStorageMode::portable,
            [&](const AnalysisHelperProgress &progress) {
                lastCurrent = progress.current.value_or(0);
            },
            [&](const AnalysisHelperInventoryBatch &) {},
            [&](const Result<AnalysisRunResult> &result) {
                ok = result.ok();
                loop.quit();
            });
        loop.exec();
        ticker.stop();
        const double oursMs = clock.nsecsElapsed() / 1e6;
        if (!ok || lastCurrent != kFloodLines) {
            state.SkipWithError("the run did not end with the last progress");
            return;
        }
        python.add(state, oursMs);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    python.report(state);
    state.counters["longest_stall_ms"] = double(longestStall);
    state.counters["peak_rss_mb"] = usage.ru_maxrss / 1024.0;
}

} // namespace

BENCHMARK(BM_HelperEventThroughput)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_HelperEventDecode)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ProgressFlood)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

int main(int argc, char **argv)
{
    // The fake helper's `env python3` finds the interpreter the reference runs.
    qputenv("PATH", "/usr/bin:" + qgetenv("PATH"));
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
