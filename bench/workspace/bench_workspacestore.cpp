// What the workspace store costs the main thread in an opened session and during an analysis.
// Key presses: a rating change (written to the review-state file, applied, recorded) and a
// next-photo move (with the selection remembered), in sessions of 50 photos per group; the photo
// count is the argument, so the times per size show whether a step grows with the session.
// Analysis: one inventory batch of 100 photos (the helper's batch) into a run that has listed
// that many photos of a new folder, or into a run of the open folder that keeps its groups (with
// that run's first batch apart, as first_batch_ms); a whole analysis of 100,000 photos delivered
// as such batches; and the judgement of a chosen folder of 100,000 files, the work that runs off
// the main thread.
#include "analysis/AnalysisStorage.h"
#include "analysis/TessaroAnalysisHelper.h"
#include "diagnostics/ObservabilityReporting.h"
#include "export/PhotoExportStore.h"
#include "platform/SettingsStore.h"
#include "storage/SourceFolderChangeDetector.h"
#include "support/AnalysisFixtureGenerator.h"
#include "support/BenchSupport.h"
#include "support/PhotoFiles.h"
#include "support/ReviewWindowFixture.h"
#include "workspace/ReviewSessionController.h"
#include "workspace/ReviewWorkspaceStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr int photosPerGroup = 50;
constexpr int photosPerBatch = 100;

class IdleHelper final : public TessaroAnalysisHelper
{
public:
    std::shared_ptr<AnalysisRunTask> run(const QString &, AnalysisStorageMode, ProgressHandler,
                                         InventoryHandler, CompletionHandler) override
    {
        return std::make_shared<AnalysisRunTask>();
    }
};

class SilentObservability final : public ObservabilityReporting
{
public:
    void track(const TessaroAnalyticsEvent &) override {}
    void capture(const TessaroHandledIssue &) override {}
};

// The analysis of `photoCount` photos in groups of 50, kept with its photo folder, and its
// review-state file as after a first pass over the whole shoot (every photo decided, so every
// save writes the entries of all the photos); written once per size for the whole process. The
// review-state file collects the decisions of every session opened on it.
QString sessionAnalysis(int photoCount)
{
    static QTemporaryDir root;
    static std::map<int, QString> written;
    QString &path = written[photoCount];
    if (path.isEmpty()) {
        AnalysisFixtureOptions options;
        options.photoCount = photoCount;
        options.groupCount = photoCount / photosPerGroup;
        options.ungroupedShare = 0;
        options.sourceRoot = root.filePath(QStringLiteral("photos_%1").arg(photoCount));
        QDir().mkpath(options.sourceRoot);
        path = AnalysisFixtureGenerator::writeKeptAnalysis(options);
        if (!path.isEmpty() &&
            !writeReviewState(QFileInfo(path).dir().filePath(QStringLiteral("review-state.json")),
                              options))
            path.clear();
    }
    return path;
}

// A store with its collaborators, settings and session folders in a temporary folder.
struct Workspace
{
    Workspace()
        : settings(root.filePath(QStringLiteral("settings.ini"))),
          store(std::make_shared<IdleHelper>(),
                AnalysisStorageResolver(root.filePath(QStringLiteral("data")),
                                        root.filePath(QStringLiteral("cache"))),
                SourceFolderChangeDetector(), sessionController, exportStore, observability, false,
                immediateLoads())
    {}

    // The store's work measured here is what follows the decode, on the calling thread.
    static ReviewWorkspaceStore::Environment immediateLoads()
    {
        ReviewWorkspaceStore::Environment environment;
        environment.loadAnalysis = [](auto load, auto done) {
            done(load());
        };
        return environment;
    }

    QTemporaryDir root;
    SettingsStore::ScopedOverride settings;
    ReviewSessionController sessionController;
    PhotoExportStore exportStore;
    SilentObservability observability;
    ReviewWorkspaceStore store;
};

// The analysis of `photoCount` photos opened, the current photo in the middle of the session.
struct OpenedSession : Workspace
{
    explicit OpenedSession(int photoCount)
    {
        store.loadAnalysisDocument(sessionAnalysis(photoCount), false, false, false);
        if (store.sidebarGroups().isEmpty())
            return;
        store.selectGroup(store.sidebarGroups().at(store.sidebarGroups().size() / 2).id);
        photoFolder = *store.sourceRoot();
    }

    bool isOpen() const { return !photoFolder.isEmpty(); }

    QString photoFolder;
};

// The rating change, timed on its own, against a plain durable save of the same bytes in the
// same folder in the same iterations (the floor of any rating that is saved at once). Neither
// side counts the freeing of the replaced file's blocks; both are settled untimed.
void BM_RatingChange(benchmark::State &state)
{
    OpenedSession session(int(state.range(0)));
    if (!session.isOpen() || !session.store.reviewStateURL()) {
        state.SkipWithError("the session did not open");
        return;
    }
    qint64 rating = 1;
    auto changeRating = [&] {
        rating = rating % 5 + 1; // a different rating every time, so every change is written
        session.store.setRating(rating);
    };
    // The first save of a session reads the file; the floor writes what a save leaves. Two
    // changes, as one of them may give the photo the rating it has, which saves nothing.
    changeRating();
    changeRating();
    const QString statePath = *session.store.reviewStateURL();
    QFile saved(statePath);
    const QByteArray bytes = saved.open(QIODevice::ReadOnly) ? saved.readAll() : QByteArray();
    const QByteArray folder = QFile::encodeName(QFileInfo(statePath).path());
    std::fprintf(stderr,
                 "reference (in process, %lld bytes, beside %s): open(O_CREAT|O_TRUNC) + write + "
                 "fsync + close + rename over the previous copy (held open, released after the "
                 "timing, as the writer does) + fsync of the folder\n",
                 static_cast<long long>(bytes.size()), qPrintable(statePath));
    std::vector<double> changeMs, referenceMs;
    for (auto _ : state) {
        const double referenceStart = nowMs();
        ReplacedCopy replaced = plainDurableReplace(folder, bytes, true);
        referenceMs.push_back(nowMs() - referenceStart);
        settleDurableSaves(folder, std::move(replaced));
        const double start = nowMs();
        changeRating();
        changeMs.push_back(nowMs() - start);
        state.SetIterationTime(changeMs.back() / 1e3);
        settleDurableSaves(folder);
    }
    state.counters["file_MB"] = double(bytes.size()) / 1e6;
    state.counters["change_median_ms"] = median(changeMs);
    state.counters["ref_median_ms"] = median(referenceMs);
    state.counters["ratio_median"] = median(changeMs) / median(referenceMs);
    if (session.store.state().kind() != WorkspaceState::Kind::ready)
        state.SkipWithError("a rating change failed");
}

void BM_NextPhoto(benchmark::State &state)
{
    OpenedSession session(int(state.range(0)));
    if (!session.isOpen()) {
        state.SkipWithError("the session did not open");
        return;
    }
    bool forward = true;
    for (auto _ : state) {
        // Back and forth inside one group, so every move is a real one.
        forward ? session.store.selectNextPhoto() : session.store.selectPreviousPhoto();
        forward = !forward;
    }
}

// A run of a new folder: `state.range(0)` photos listed, then one batch of 100 new photos per
// iteration.
void BM_InventoryBatchNewFolder(benchmark::State &state)
{
    const int photoCount = int(state.range(0));
    Workspace workspace;
    AnalysisFixtureOptions folder;
    folder.photoCount = photoCount * 2;
    folder.sourceRoot = workspace.root.filePath(QStringLiteral("photos"));
    QDir().mkpath(folder.sourceRoot);
    workspace.store.beginAnalysisSession(folder.sourceRoot);
    for (const AnalysisHelperInventoryBatch &batch :
         AnalysisFixtureGenerator::inventoryBatches(folder, 0, photoCount, photosPerBatch))
        workspace.store.applyAnalysisInventory(batch);
    const QList<AnalysisHelperInventoryBatch> batches = AnalysisFixtureGenerator::inventoryBatches(
        folder, photoCount, int(state.max_iterations) * photosPerBatch, photosPerBatch);
    qsizetype next = 0;
    for (auto _ : state)
        workspace.store.applyAnalysisInventory(batches[next++]);
    if (workspace.store.allPhotos().size() != photoCount + next * photosPerBatch)
        state.SkipWithError("a batch was not merged");
}

// The opened analysis of `state.range(0)` photos is run again: every batch brings 100 of its
// photos with new records, which update its groups in place.
void BM_InventoryBatchOpenFolder(benchmark::State &state)
{
    const int photoCount = int(state.range(0));
    OpenedSession session(photoCount);
    if (!session.isOpen()) {
        state.SkipWithError("the session did not open");
        return;
    }
    const AnalysisFixtureOptions named = [&] {
        AnalysisFixtureOptions options;
        options.sourceRoot = session.photoFolder;
        return options;
    }();
    QList<AnalysisHelperInventoryBatch> batches;
    for (qint64 i = 0; i <= state.max_iterations; ++i) {
        AnalysisHelperInventoryBatch batch;
        batch.sourceRoot = session.photoFolder;
        batch.stateURL = session.store.reviewStateURL().value_or(QString());
        batch.total = photoCount;
        for (int p = 0; p < photosPerBatch; ++p) {
            const int index = int((i * photosPerBatch + p) % photoCount);
            AnalysisPhoto photo;
            photo.path = AnalysisFixtureGenerator::photoPath(named, index);
            photo.filename = photo.path.section(QLatin1Char('/'), -1);
            photo.fileSize = 40'000'000 + i; // a record that differs from the one held
            batch.photos.append(photo);
        }
        batches.append(batch);
    }
    // Opening and running again are apart by at least the user's folder choice: whatever the
    // window does in the background after opening has long been delivered when the run starts.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
    session.store.beginAnalysisSession(session.photoFolder);
    // The run's first batch on its own: the step where whole-session work would show.
    QElapsedTimer firstBatch;
    firstBatch.start();
    session.store.applyAnalysisInventory(batches[0]);
    state.counters["first_batch_ms"] = double(firstBatch.nsecsElapsed()) / 1e6;
    qsizetype next = 1;
    for (auto _ : state)
        session.store.applyAnalysisInventory(batches[next++]);
    if (session.store.allPhotos().size() != photoCount)
        state.SkipWithError("the batches changed the number of photos");
}

// A whole run of a new folder of `state.range(0)` photos, delivered in batches of 100: the main
// thread's total.
void BM_WholeAnalysisAsBatches(benchmark::State &state)
{
    const int photoCount = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto workspace = std::make_unique<Workspace>();
        AnalysisFixtureOptions folder;
        folder.photoCount = photoCount;
        folder.sourceRoot = workspace->root.filePath(QStringLiteral("photos"));
        QDir().mkpath(folder.sourceRoot);
        const QList<AnalysisHelperInventoryBatch> batches =
            AnalysisFixtureGenerator::inventoryBatches(folder, 0, photoCount, photosPerBatch);
        workspace->store.beginAnalysisSession(folder.sourceRoot);
        state.ResumeTiming();
        for (const AnalysisHelperInventoryBatch &batch : batches)
            workspace->store.applyAnalysisInventory(batch);
        state.PauseTiming();
        if (workspace->store.allPhotos().size() != photoCount)
            state.SkipWithError("a batch was not merged");
        workspace.reset();
        state.ResumeTiming();
    }
}

// The judgement of a chosen folder of `state.range(0)` files (the walk, and the decode of an
// analysis kept for it): the work the window hands to a pool thread.
void BM_FolderJudgement(benchmark::State &state)
{
    const QString &folder = folderOfPhotoFiles(int(state.range(0)));
    QTemporaryDir root;
    const AnalysisStorageResolver resolver(root.filePath(QStringLiteral("data")),
                                           root.filePath(QStringLiteral("cache")));
    for (auto _ : state)
        benchmark::DoNotOptimize(
            SourceFolderChangeDetector().existingAnalysisStatuses(resolver, folder));
}

void sessionSizes(benchmark::internal::Benchmark *benchmark)
{
    benchmark->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
}

void batchSizes(benchmark::internal::Benchmark *benchmark)
{
    benchmark->Arg(1'000)
        ->Arg(10'000)
        ->Arg(100'000)
        ->Iterations(200)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true)
        ->Unit(benchmark::kMicrosecond);
}

} // namespace

BENCHMARK(BM_RatingChange)->Apply(sessionSizes)->Iterations(30)->UseManualTime();
BENCHMARK(BM_NextPhoto)->Apply(sessionSizes);
BENCHMARK(BM_InventoryBatchNewFolder)->Apply(batchSizes);
BENCHMARK(BM_InventoryBatchOpenFolder)->Apply(batchSizes);
BENCHMARK(BM_WholeAnalysisAsBatches)->Arg(100'000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FolderJudgement)->Arg(100'000)->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
