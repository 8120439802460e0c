// Decoding "analysis.json" into the records, against Python's json.load of the
// same file measured in the same run.
//
// Time: medians (and minima) of repeated runs. Three Python figures: the
// whole process's wall time; the same less the median of
// `python3 -c 'import json,sys'` (interpreter start plus importing json); and
// Python timing its own json.load with perf_counter.
// Memory: a fresh process (this program with --peak-memory, or Python) reports
// the growth of its peak resident size (VmHWM) across reading and decoding.

#include "analysis/AnalysisModels.h"
#include "support/AnalysisFixtureGenerator.h"
#include "support/BenchSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace {

const int sizes[] = {1000, 10000, 100000};

QTemporaryDir &fixtureDir()
{
    static QTemporaryDir dir;
    return dir;
}

// The analysis file for n photos: one group per eight photos, a tenth
// ungrouped, 30% decided, 10% RAW.
QString fixture(int n)
{
    static std::map<int, QString> paths;
    auto &path = paths[n];
    if (path.isEmpty()) {
        AnalysisFixtureOptions options;
        options.photoCount = n;
        path = AnalysisFixtureGenerator::writeAnalysis(
            fixtureDir().filePath(QStringLiteral("n%1").arg(n)), options);
    }
    return path;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QString shellQuote(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

const QString pythonLoad =
    QStringLiteral("python3 -c 'import json,sys; json.load(open(sys.argv[1]))' ");

void BM_DecodeBytes(benchmark::State &state)
{
    const QByteArray json = readAll(fixture(int(state.range(0))));
    for (auto _ : state) {
        Result<AnalysisDocument> result = AnalysisDecoding::decodeDocument(json);
        if (!result.ok())
            state.SkipWithError("decoding failed");
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(state.iterations() * json.size());
}

// What the loader does: read the file, then decode it (Python's figure includes
// reading the file as well).
void BM_ReadAndDecode(benchmark::State &state)
{
    const QString path = fixture(int(state.range(0)));
    for (auto _ : state) {
        Result<AnalysisDocument> result = AnalysisDecoding::decodeDocument(readAll(path));
        benchmark::DoNotOptimize(result);
    }
}

// For comparison only: Qt's own parser, which builds a tree and no records.
void BM_QJsonDocumentParse(benchmark::State &state)
{
    const QByteArray json = readAll(fixture(int(state.range(0))));
    for (auto _ : state) {
        QJsonDocument document = QJsonDocument::fromJson(json);
        benchmark::DoNotOptimize(document);
    }
}

void BM_PythonJsonLoad(benchmark::State &state)
{
    const QString command = pythonLoad + shellQuote(fixture(int(state.range(0))));
    for (auto _ : state)
        state.SetIterationTime(timeCommandMs(command) / 1000.0);
}

// Python timing its own json.load (open, read and parse), free of the
// interpreter's start-up, which is slow and noisy on a loaded machine.
void BM_PythonJsonLoadInProcess(benchmark::State &state)
{
    const QString path = fixture(int(state.range(0)));
    for (auto _ : state)
        state.SetIterationTime(pythonJsonLoadSeconds(path));
}

void BM_PythonStartup(benchmark::State &state)
{
    const QString command = state.range(0) == 0 ? QStringLiteral("python3 -c pass")
                                                : QStringLiteral("python3 -c 'import json,sys'");
    for (auto _ : state)
        state.SetIterationTime(timeCommandMs(command) / 1000.0);
}

// Runs in a fresh copy of this program (see main): the peak growth across
// reading and decoding the file.
int measurePeakMemory(const QString &path)
{
    const long before = peakResidentKiB();
    {
        Result<AnalysisDocument> result = AnalysisDecoding::decodeDocument(readAll(path));
        benchmark::DoNotOptimize(result);
        if (!result.ok())
            return 1;
    }
    std::printf("%ld\n", peakResidentKiB() - before);
    return 0;
}

// Runs in a fresh copy of this program: the milliseconds of reading and
// decoding the file once, into memory the process has never touched, as the
// loader does it.
int measureFirstDecode(const QString &path)
{
    QElapsedTimer timer;
    timer.start();
    {
        Result<AnalysisDocument> result = AnalysisDecoding::decodeDocument(readAll(path));
        benchmark::DoNotOptimize(result);
        if (!result.ok())
            return 1;
        std::printf("%.4f\n", timer.nsecsElapsed() / 1e6);
    }
    return 0;
}

double outputNumber(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(-1);
    return process.readAllStandardOutput().trimmed().toDouble();
}

QString self()
{
    return QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
}

double decodePeakMiB(const QString &path)
{
    return outputNumber(self(), {QStringLiteral("--peak-memory"), path}) / 1024.0;
}

double pythonPeakMiB(const QString &path)
{
    return outputNumber(QStringLiteral("python3"),
                        {QStringLiteral("-c"),
                         QStringLiteral("import json,re,sys\n"
                                        "h=lambda: int(re.search(r'VmHWM:\\s+(\\d+)', "
                                        "open('/proc/self/status').read()).group(1))\n"
                                        "b=h(); d=json.load(open(sys.argv[1])); print(h()-b)"),
                         path}) /
           1024.0;
}

// The first decode in a fresh process, like Python's figures below.
void BM_FirstDecodeFreshProcess(benchmark::State &state)
{
    const QString path = fixture(int(state.range(0)));
    for (auto _ : state)
        state.SetIterationTime(outputNumber(self(), {QStringLiteral("--time-decode"), path}) /
                               1000.0);
}

void BM_PeakMemory(benchmark::State &state)
{
    const QString path = fixture(int(state.range(0)));
    double ours = 0, python = 0;
    for (auto _ : state) {
        ours = decodePeakMiB(path);
        python = pythonPeakMiB(path);
    }
    state.counters["decode_MiB"] = ours;
    state.counters["python_MiB"] = python;
    state.counters["file_MiB"] = QFile(path).size() / 1048576.0;
}

double minimum(const std::vector<double> &values)
{
    return *std::min_element(values.begin(), values.end());
}

void sizesArgs(benchmark::internal::Benchmark *bench)
{
    for (int n : sizes)
        bench->Arg(n);
}

// Every timing reports the median and minimum of seven repetitions, in milliseconds.
void repeated(benchmark::internal::Benchmark *bench)
{
    bench->Unit(benchmark::kMillisecond)
        ->Repetitions(7)
        ->ComputeStatistics("min", minimum)
        ->ReportAggregatesOnly(true);
}

// A timing taken by the benchmark itself (another process, or a fresh one): one run per
// repetition.
void timedByHand(benchmark::internal::Benchmark *bench)
{
    repeated(bench);
    bench->UseManualTime()->Iterations(1);
}

void sizesRepeated(benchmark::internal::Benchmark *bench)
{
    sizesArgs(bench);
    repeated(bench);
}

void sizesTimedByHand(benchmark::internal::Benchmark *bench)
{
    sizesArgs(bench);
    timedByHand(bench);
}

BENCHMARK(BM_DecodeBytes)->Apply(sizesRepeated);
BENCHMARK(BM_ReadAndDecode)->Apply(sizesRepeated);
BENCHMARK(BM_FirstDecodeFreshProcess)->Apply(sizesTimedByHand);
BENCHMARK(BM_QJsonDocumentParse)->Apply(sizesRepeated);
BENCHMARK(BM_PythonJsonLoad)->Apply(sizesTimedByHand);
BENCHMARK(BM_PythonJsonLoadInProcess)->Apply(sizesTimedByHand);
BENCHMARK(BM_PythonStartup)->Arg(0)->Arg(1)->Apply(timedByHand);
BENCHMARK(BM_PeakMemory)->Apply(sizesArgs)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--peak-memory") == 0)
        return measurePeakMemory(QString::fromLocal8Bit(argv[2]));
    if (argc == 3 && std::strcmp(argv[1], "--time-decode") == 0)
        return measureFirstDecode(QString::fromLocal8Bit(argv[2]));
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto median = [&](const std::string &name) {
        const auto it = reporter.medians.find(name);
        return it == reporter.medians.end() ? -1.0 : it->second;
    };
    const double startup = median("BM_PythonStartup/1");
    const double bareStartup = median("BM_PythonStartup/0");
    std::printf("\npython startup (median): %.1f ms with json imported, %.1f ms bare\n", startup,
                bareStartup);
    std::printf("%8s %9s %9s %9s %9s %9s %9s %9s %8s %8s %8s %8s\n", "photos", "warm_dec",
                "warm_r+d", "fresh_r+d", "qjson", "py_proc", "py_corr", "py_inproc", "r_raw",
                "r_corr", "r_inproc", "us/photo");
    for (int n : sizes) {
        // Appended, not concatenated: GCC 12 wrongly warns about overlapping copies in
        // `"/" + std::to_string(n)` when optimising fully.
        std::string arg = "/";
        arg += std::to_string(n);
        const double decode = median("BM_DecodeBytes" + arg);
        const double readDecode = median("BM_ReadAndDecode" + arg);
        const double fresh = median("BM_FirstDecodeFreshProcess" + arg);
        const double qjson = median("BM_QJsonDocumentParse" + arg);
        const double python = median("BM_PythonJsonLoad" + arg);
        const double corrected = python - startup;
        const double inProcess = median("BM_PythonJsonLoadInProcess" + arg);
        std::printf("%8d %9.2f %9.2f %9.2f %9.2f %9.1f %9.1f %9.2f %8.3f %8.3f %8.3f %8.3f\n", n,
                    decode, readDecode, fresh, qjson, python, corrected, inProcess, fresh / python,
                    fresh / corrected, fresh / inProcess, fresh * 1000.0 / n);
    }
    std::printf("(ms, medians; ratios = fresh_r+d, our first read and decode in a fresh process,\n"
                " over each Python figure; us/photo from fresh_r+d)\n");
    benchmark::Shutdown();
    return 0;
}
