// Key press to review command, through the key-event bridge of a shown window,
// alone and with the sidebar brought up to date for a pick in a 10,000-photo
// workspace (1,000 groups of 10); key press to decision applied in a real main
// window over the real workspace store with a session of 10,000 or 100,000
// photos open, the review-state write (of a file holding every photo's
// decision) included and set against a plain durable write of the same bytes;
// the next-photo key in such a session and while a run of 100,000 photos is
// listed; the main thread's share of that run; and a chosen folder of 100,000
// files until the window shows it is preparing. Run with QT_QPA_PLATFORM=offscreen.
#include "analysis/AnalysisStorage.h"
#include "analysis/ReviewCollectionKind.h"
#include "analysis/ReviewStateWriter.h"
#include "analysis/SortedJsonWriter.h"
#include "platform/DurableFileWriter.h"
#include "platform/SettingsStore.h"
#include "shell/MainWindow.h"
#include "shell/MainWindowController.h"
#include "shell/ReviewKeyboardShortcutBridge.h"
#include "shell/SidebarModel.h"
#include "shell/StoreMainWindowWorkspace.h"
#include "support/AnalysisFixtureGenerator.h"
#include "support/BenchSupport.h"
#include "support/PhotoFiles.h"
#include "support/ReviewWindowFixture.h"
#include "workspace/ReviewWorkspaceStore.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPointer>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <sys/resource.h>

namespace {

struct Window
{
    QWidget widget;
    ReviewKeyboardShortcutBridge bridge;

    Window()
    {
        widget.resize(400, 300);
        widget.show();
        widget.activateWindow();
        QApplication::processEvents();
        bridge.attach(&widget);
        bridge.setEnabled(true);
    }
};

SidebarContent tenThousandPhotos()
{
    SidebarContent content;
    content.sourceLabel = QStringLiteral("Wedding");
    for (int g = 0; g < 1000; ++g) {
        AnalysisGroup group;
        group.id = QStringLiteral("group_%1").arg(g, 4, 10, QLatin1Char('0'));
        for (int p = 0; p < 10; ++p) {
            AnalysisPhoto photo;
            photo.path =
                QStringLiteral("/shoot/IMG_%1.JPG").arg(g * 10 + p, 5, 10, QLatin1Char('0'));
            photo.filename = photo.path.mid(8);
            group.photos << photo;
        }
        content.groups << group;
    }
    content.summary.totalPhotos = content.summary.groupedCount = 10000;
    for (ReviewCollectionKind kind : ReviewCollectionKinds::all())
        content.smartCollections << SidebarCollection{kind, 0};
    return content;
}

void BM_KeyPressToCommand(benchmark::State &state)
{
    Window window;
    qint64 delivered = 0;
    window.bridge.setOnCommand([&delivered](ReviewCommand) {
        ++delivered;
        return true;
    });
    for (auto _ : state)
        QTest::keyClick(window.widget.windowHandle(), Qt::Key_Right);
    if (delivered != state.iterations())
        state.SkipWithError("a key press was not delivered exactly once");
}
BENCHMARK(BM_KeyPressToCommand)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_KeyPressToSidebarUpdate(benchmark::State &state)
{
    Window window;
    SidebarContent content = tenThousandPhotos();
    SidebarModel model;
    model.setContent(content);
    int next = 0;
    window.bridge.setOnCommand([&](ReviewCommand command) {
        if (command.kind() != ReviewCommand::Kind::togglePick)
            return false;
        // Pick the next photo: its group's subtitle and the Picked count change.
        AnalysisPhoto &photo = content.groups[next % 1000].photos[(next / 1000) % 10];
        const bool picked = !(photo.decision && photo.decision->pick);
        photo.decision = ReviewDecision{std::nullopt, picked, false, false};
        content.smartCollections[0].photoCount += picked ? 1 : -1;
        ++next;
        model.setContent(content);
        return true;
    });
    for (auto _ : state)
        QTest::keyClick(window.widget.windowHandle(), Qt::Key_P);
}
BENCHMARK(BM_KeyPressToSidebarUpdate)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

// The shared window of an opened session of `photoCount` photos (groups of 10,
// every photo decided), the current photo in the middle of the session. Every
// photo is a real file, so each press draws photos: the ones stepped through
// and read ahead are JPEGs of their own, the rest hard links.
ReviewWindow &sessionWindow(int photoCount)
{
    return ReviewWindow::shared(QStringLiteral("session %1").arg(photoCount), photoCount,
                                ReviewWindow::PhotoFiles::real);
}

// Between presses the window repaints and the file system settles, as between
// real key strokes, without counting that time.
void settleWindow()
{
    QApplication::processEvents();
    DurableFileWriter::waitForPendingReleases();
}

// The calling thread's voluntary context switches so far: each one is a wait
// on something (the disk, a lock, another thread), never the machine's load.
long voluntarySwitches()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

// The main thread's time in timed steps, with its time on a CPU, the rest
// (waiting for a CPU or blocked) and the number of times it blocked; the
// medians go to the benchmark's counters.
class MainThreadSplit
{
public:
    // Runs `step` and returns its time in milliseconds.
    template <typename Step> double time(Step step)
    {
        const long switchesBefore = voluntarySwitches();
        const double cpuBefore = threadCpuMs();
        const double start = nowMs();
        step();
        const double elapsed = nowMs() - start;
        const double cpu = threadCpuMs() - cpuBefore;
        m_waits.push_back(double(voluntarySwitches() - switchesBefore));
        m_elapsed.push_back(elapsed);
        m_cpu.push_back(cpu);
        m_offCpu.push_back(std::max(0.0, elapsed - cpu));
        return elapsed;
    }

    void report(benchmark::State &state) const
    {
        if (m_elapsed.empty())
            return;
        state.counters["median_ms"] = median(m_elapsed);
        state.counters["max_ms"] = *std::max_element(m_elapsed.begin(), m_elapsed.end());
        state.counters["cpu_median_ms"] = median(m_cpu);
        state.counters["off_cpu_median_ms"] = median(m_offCpu);
        state.counters["blocking_waits_median"] = median(m_waits);
    }

private:
    std::vector<double> m_elapsed, m_cpu, m_offCpu, m_waits;
};

// Times one key press per iteration in `window`: `pressOnce` presses the key
// and says whether its effect is in the store. The window's widgets are
// brought up to date inside the press, and Qt Test's key click then handles
// the events it posted, so the repaint that follows counts too (its raster
// threads are most of the blocking waits).
template <typename Press>
void timeKeyPresses(benchmark::State &state, ReviewWindow &window, const char *notApplied,
                    Press pressOnce)
{
    if (!window.isReady()) {
        state.SkipWithError("the session did not open");
        return;
    }
    int missed = 0;
    MainThreadSplit split;
    for (auto _ : state) {
        state.SetIterationTime(split.time([&] { missed += pressOnce(window) ? 0 : 1; }) / 1e3);
        settleWindow();
    }
    split.report(state);
    if (missed)
        state.SkipWithError(notApplied);
}

std::optional<ReviewDecision> currentDecision(const ReviewWorkspaceStore &store)
{
    const std::optional<AnalysisPhoto> photo = store.currentPhoto();
    return photo ? photo->decision : std::nullopt;
}

// Presses the key of the rating after the current photo's own (1 after 5 or
// none), so every press changes the decision and is written; true when the
// store holds it. The store writes before it applies: the rating in memory
// means the file holds it.
bool pressNextRating(ReviewWindow &window)
{
    const std::optional<ReviewDecision> start = currentDecision(window.store());
    const int rating = start && start->rating ? int(*start->rating % 5) + 1 : 1;
    const Qt::Key keys[] = {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4, Qt::Key_5};
    window.press(keys[rating - 1]);
    const std::optional<ReviewDecision> decision = currentDecision(window.store());
    return decision && decision->rating == rating;
}

// Rating key to the decision saved (the review-state file replaced durably,
// with an entry for every photo) and the window updated; in the same
// iterations, the floor: a plain write + fsync + rename + fsync of the folder
// of a file of the same size in the same folder. Time: the key press;
// counters: both medians and their ratio. Neither side counts the freeing of
// the replaced file's blocks: the writer lets go of it on another thread, the
// floor after its timing, and both are settled before the next timed step.
void BM_RatingKeyToDecisionSaved(benchmark::State &state)
{
    ReviewWindow &window = sessionWindow(int(state.range(0)));
    if (!window.isReady() || !window.store().reviewStateURL()) {
        state.SkipWithError("the session did not open");
        return;
    }
    // The first save of a session reads the file; the reference writes what
    // a save leaves.
    if (!pressNextRating(window)) {
        state.SkipWithError("a rating key was not applied");
        return;
    }
    settleWindow();
    const QString statePath = *window.store().reviewStateURL();
    QFile saved(statePath);
    const QByteArray bytes = saved.open(QIODevice::ReadOnly) ? saved.readAll() : QByteArray();
    const QByteArray folder = QFile::encodeName(QFileInfo(statePath).path());
    static QSet<qsizetype> described;
    if (!described.contains(bytes.size())) {
        described.insert(bytes.size());
        std::fprintf(
            stderr,
            "reference (in process, %lld bytes, beside %s): open(O_CREAT|O_TRUNC) + write + "
            "fsync + close + rename over the previous copy (held open, released after the "
            "timing, as the writer does) + fsync of the folder\n",
            static_cast<long long>(bytes.size()), qPrintable(statePath));
    }
    std::vector<double> keyMs, referenceMs;
    int missed = 0;
    for (auto _ : state) {
        const double referenceStart = nowMs();
        ReplacedCopy replaced = plainDurableReplace(folder, bytes, true);
        referenceMs.push_back(nowMs() - referenceStart);
        settleDurableSaves(folder, std::move(replaced));
        settleWindow();
        const double start = nowMs();
        missed += pressNextRating(window) ? 0 : 1;
        keyMs.push_back(nowMs() - start);
        state.SetIterationTime(keyMs.back() / 1e3);
        settleDurableSaves(folder);
        settleWindow();
    }
    state.counters["file_MB"] = double(bytes.size()) / 1e6;
    state.counters["key_median_ms"] = median(keyMs);
    state.counters["ref_median_ms"] = median(referenceMs);
    state.counters["ratio_median"] = median(keyMs) / median(referenceMs);
    if (missed)
        state.SkipWithError("a rating key was not applied");
}

void BM_PickKeyToDecisionSaved(benchmark::State &state)
{
    timeKeyPresses(state, sessionWindow(int(state.range(0))), "a pick key was not applied",
                   [](ReviewWindow &window) {
                       const std::optional<ReviewDecision> before = currentDecision(window.store());
                       window.press(Qt::Key_Space);
                       const std::optional<ReviewDecision> after = currentDecision(window.store());
                       return after && after->pick != (before && before->pick);
                   });
}

// Presses right and left in turn: back and forth inside one group, so every
// press really moves.
auto nextPhotoKey()
{
    return [forward = true](ReviewWindow &window) mutable {
        const std::optional<QString> before = window.store().selectedPhotoID();
        window.press(forward ? Qt::Key_Right : Qt::Key_Left);
        forward = !forward;
        return window.store().selectedPhotoID() != before;
    };
}

// The part of a press before the repaint: from the key event reaching the
// application until the window has taken the store's new selection into its
// values (the slot that runs right after the window's own refresh). The
// repaint that follows is what the application does at its next frame.
class KeyHandledWatch : public QObject
{
public:
    explicit KeyHandledWatch(MainWindowWorkspace *workspace)
    {
        qApp->installEventFilter(this);
        connect(workspace, &MainWindowWorkspace::changed, this, [this] {
            if (m_pressedAt >= 0) {
                m_handled.push_back(nowMs() - m_pressedAt);
                m_pressedAt = -1;
            }
        });
    }
    ~KeyHandledWatch() override { qApp->removeEventFilter(this); }

    void report(benchmark::State &state) const
    {
        if (!m_handled.empty())
            state.counters["handled_median_ms"] = median(m_handled);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if ((event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) &&
            m_pressedAt < 0)
            m_pressedAt = nowMs();
        return false;
    }

private:
    double m_pressedAt = -1;
    std::vector<double> m_handled;
};

void BM_NextPhotoKeyToSelection(benchmark::State &state)
{
    ReviewWindow &window = sessionWindow(int(state.range(0)));
    KeyHandledWatch handled(window.window() ? window.window()->workspace() : nullptr);
    timeKeyPresses(state, window, "a move key was not applied", nextPhotoKey());
    handled.report(state);
}

// Main-thread time of a run delivered into the window: inside the store's batch
// calls, and in the event passes between them, where the window's refreshes of
// what the batches changed (spaced out to frames) and its paints run.
struct RunDelivery
{
    double insideMs = -1;
    double eventsMs = -1;
};

// A window over an analysis run of a new folder that has listed `photoCount`
// photos in the helper's batches of 100: all of them in the one provisional
// group "all_photos", the current photo in its middle. Made once per process;
// `delivery` gets the main thread's time of the run when this call made it.

ReviewWindow &windowDuringRun(int photoCount, RunDelivery *delivery = nullptr)
{
    ReviewWindow &window = ReviewWindow::shared(QStringLiteral("run %1").arg(photoCount), 1'000);
    ReviewWorkspaceStore &store = window.store();
    AnalysisFixtureOptions run;
    run.photoCount = photoCount;
    run.sourceRoot = QFileInfo(window.photoFolder()).dir().filePath(QStringLiteral("Run"));
    if (!window.isReady() || store.sourceRoot() == run.sourceRoot)
        return window;
    QDir().mkpath(run.sourceRoot);
    // Real files, so that the steps draw photos rather than failure placeholders: the
    // photos from the middle one on, which the key presses step through, are files of
    // their own.
    if (writePhotoFiles(run, 10, photoCount / 20, 2).isEmpty())
        return window;
    store.beginAnalysisSession(run.sourceRoot);
    double inside = 0;
    double events = 0;
    for (const AnalysisHelperInventoryBatch &batch :
         AnalysisFixtureGenerator::inventoryBatches(run, 0, photoCount)) {
        const double start = nowMs();
        store.applyAnalysisInventory(batch);
        const double applied = nowMs();
        QApplication::processEvents();
        inside += applied - start;
        events += nowMs() - applied;
    }
    // The refresh still waiting for its frame after the last batch: the main
    // thread's processor time over a wait long enough for it, idle time left out.
    const double tail = threadCpuMs();
    QTest::qWait(400);
    events += threadCpuMs() - tail;
    if (delivery)
        *delivery = {inside, events};
    const QString all = QStringLiteral("all_photos");
    store.selectGroup(all);
    store.selectPhoto(AnalysisFixtureGenerator::photoPath(run, photoCount / 2));
    QApplication::processEvents();
    return window;
}

// The whole run of windowDuringRun delivered into the shown window: the main
// thread's total, inside the batches and in the window's refreshes and paints
// between them. One measurement per process.
void BM_WholeAnalysisIntoWindow(benchmark::State &state)
{
    RunDelivery delivery;
    windowDuringRun(int(state.range(0)), &delivery);
    for (auto _ : state) {
        if (delivery.insideMs < 0) {
            state.SkipWithError("the run was delivered earlier in this process");
            break;
        }
        state.SetIterationTime((delivery.insideMs + delivery.eventsMs) / 1e3);
    }
    state.counters["inside_batches_ms"] = delivery.insideMs;
    state.counters["event_passes_ms"] = delivery.eventsMs;
}

void BM_NextPhotoKeyDuringRun(benchmark::State &state)
{
    ReviewWindow &window = windowDuringRun(int(state.range(0)));
    if (window.store().selectedGroupID() != QStringLiteral("all_photos")) {
        state.SkipWithError("the run's photos are not in one provisional group");
        return;
    }
    timeKeyPresses(state, window, "a move key was not applied", nextPhotoKey());
}

// A folder of `state.range(0)` files chosen in an empty window that judges
// folders on a pool thread, as the application does: the main thread's time
// from the choose call until the window has its preparing state (inside the
// call, or after one pass of the events it posted). The judgement itself, and
// the storage choice it brings, are waited for and dismissed untimed.
void BM_FolderChosenToPreparingShown(benchmark::State &state)
{
    const QString &folder = folderOfPhotoFiles(int(state.range(0)));
    QTemporaryDir root;
    SettingsStore::ScopedOverride settings(root.filePath(QStringLiteral("settings.ini")));
    ReviewWorkspaceEnvironment environment;
    environment.judgeFolder = &AnalysisRunSession::judgeFolderInBackground;
    auto workspace = std::make_unique<StoreMainWindowWorkspace>(
        root.filePath(QStringLiteral("app")), std::move(environment));
    StoreMainWindowWorkspace *store = workspace.get();
    MainWindow window(std::move(workspace), QStringLiteral("english"));
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        state.SkipWithError("the window was not shown");
        return;
    }
    window.controller()->setFolderChooser([&folder] { return std::optional<QString>(folder); });
    const auto preparingShown = [&window] {
        const QWidget *preparing =
            window.findChild<QWidget *>(QStringLiteral("brinvale.analysis-preparing"));
        return preparing && preparing->isVisible();
    };
    MainThreadSplit split;
    for (auto _ : state) {
        bool shown = false;
        state.SetIterationTime(split.time([&] {
            window.controller()->chooseFolder();
            if (!preparingShown())
                QApplication::processEvents();
            shown = preparingShown();
        }) / 1e3);
        if (!shown) {
            state.SkipWithError("the window did not show its preparing state");
            break;
        }
        if (!spinUntil([store] { return store->storage().pendingChoice().has_value(); }, 120'000)) {
            state.SkipWithError("the folder was not judged");
            break;
        }
        window.controller()->cancelStorageChoice();
        QApplication::processEvents();
    }
    split.report(state);
}

void perPress(benchmark::internal::Benchmark *benchmark)
{
    benchmark->Repetitions(5)->ReportAggregatesOnly(true)->UseManualTime()->Unit(
        benchmark::kMillisecond);
}
BENCHMARK(BM_RatingKeyToDecisionSaved)->Arg(10'000)->Arg(100'000)->Iterations(30)->Apply(perPress);
BENCHMARK(BM_PickKeyToDecisionSaved)->Arg(10'000)->Apply(perPress);
BENCHMARK(BM_NextPhotoKeyToSelection)->Arg(10'000)->Arg(100'000)->Apply(perPress);
BENCHMARK(BM_WholeAnalysisIntoWindow)
    ->Arg(100'000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NextPhotoKeyDuringRun)->Arg(100'000)->Apply(perPress);
BENCHMARK(BM_FolderChosenToPreparingShown)
    ->Arg(100'000)
    ->Iterations(7)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return runWindowBenchmarks(argc, argv);
}
