// Key press to review command, through the key-event bridge of a shown window,
// alone and with the sidebar brought up to date for a pick in a 10,000-photo
// workspace (1,000 groups of 10); and key press to decision applied in a real
// main window over the real workspace store with a 10,000-photo session open,
// the review-state write (of a file holding all 10,000 decisions) included. Run with
// QT_QPA_PLATFORM=offscreen.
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
#include "workspace/ReviewWorkspaceStore.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <benchmark/benchmark.h>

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
    for (ReviewCollectionKind kind : ReviewCollectionKinds::all()) {
        AnalysisGroup collection;
        collection.id = ReviewCollectionKinds::groupID(kind);
        content.smartCollections << collection;
    }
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
        if (picked)
            content.smartCollections[0].photos << photo;
        else
            content.smartCollections[0].photos.removeIf(
                [&photo](const AnalysisPhoto &p) { return p.path == photo.path; });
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

// A review state as after a first pass over the whole shoot: every photo has a
// decision, so every save writes the entries of all 10,000 photos.
bool writeReviewState(const QString &path, const AnalysisFixtureOptions &options)
{
    const QDateTime decidedAt = QDateTime::currentDateTimeUtc();
    QJsonObject photos;
    for (int i = 0; i < options.photoCount; ++i) {
        const QString photo = AnalysisFixtureGenerator::photoPath(options, i);
        ReviewDecision decision;
        decision.rating = i % 6 == 0 ? std::nullopt : std::optional<qint64>(i % 6);
        decision.pick = i % 3 == 0;
        photos.insert(
            photo,
            QJsonObject{{"path", photo},
                        {"decision", ReviewStateWriter::decisionPayload(decision, decidedAt)}});
    }
    QFile file(path);
    return file.open(QIODevice::WriteOnly) &&
           file.write(SortedJsonWriter::document(QJsonObject{{"schemaVersion", 1},
                                                             {"product", "Brinvale"},
                                                             {"sourceRoot", options.sourceRoot},
                                                             {"photos", photos}})) > 0;
}

// A shown main window over its real workspace store, with a 10,000-photo
// analysis (1,000 groups of 10) kept with its photo folder and opened as "Open
// Existing" opens it; the current photo is in the middle of the session. The
// settings and the session live in a temporary folder.
class ReviewWindow
{
public:
    ReviewWindow() : m_settings(m_root.filePath(QStringLiteral("settings.ini")))
    {
        const QString photos = m_root.filePath(QStringLiteral("Wedding"));
        AnalysisFixtureOptions options;
        options.photoCount = 10'000;
        options.groupCount = 1'000;
        options.ungroupedShare = 0;
        options.sourceRoot = photos;
        QDir().mkpath(photos);
        // The fixture names <photos>/.tessaro/review-state.json, the folder the
        // analysis is kept in.
        const QString output = AnalysisStorageResolver()
                                   .locations(photos, AnalysisStorageMode::portable)
                                   .outputDirectory;
        if (AnalysisFixtureGenerator::writeAnalysis(output, options).isEmpty() ||
            !writeReviewState(output + QStringLiteral("/review-state.json"), options))
            return;

        m_window = new MainWindow(
            std::make_unique<StoreMainWindowWorkspace>(m_root.filePath(QStringLiteral("app"))),
            QStringLiteral("english"));
        m_store = &static_cast<StoreMainWindowWorkspace *>(m_window->workspace())->store();
        m_window->show();
        if (!QTest::qWaitForWindowExposed(m_window))
            return;
        m_window->controller()->dropDirectory(photos);
        m_window->controller()->openExisting(AnalysisStorageMode::portable, false);
        QApplication::processEvents();
        m_window->activateWindow();
        if (!QTest::qWaitForWindowActive(m_window))
            return;
        const QList<AnalysisGroup> &groups = m_store->sidebarGroups();
        if (groups.size() != 1'000)
            return;
        m_store->selectGroup(groups.at(groups.size() / 2).id);
        QApplication::processEvents();
        m_ready = m_store->canReviewCurrentPhoto();
    }

    ~ReviewWindow()
    {
        if (m_window)
            m_window->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Whether the session is open with a photo that can be rated.
    bool isReady() const { return m_ready; }
    const ReviewWorkspaceStore &store() const { return *m_store; }

    void press(Qt::Key key) { QTest::keyClick(m_window->windowHandle(), key); }

private:
    QTemporaryDir m_root;
    SettingsStore::ScopedOverride m_settings;
    QPointer<MainWindow> m_window;
    ReviewWorkspaceStore *m_store = nullptr;
    bool m_ready = false;
};

// Times one key press per iteration in a fresh ReviewWindow: `pressOnce`
// presses the key and says whether its effect is in the store. Between presses
// the window repaints and the file system settles, as between real key strokes,
// without counting that time.
template <typename Press>
void timeKeyPresses(benchmark::State &state, const char *notApplied, Press pressOnce)
{
    ReviewWindow window;
    if (!window.isReady()) {
        state.SkipWithError("the session did not open");
        return;
    }
    int missed = 0;
    for (auto _ : state) {
        missed += pressOnce(window) ? 0 : 1;
        state.PauseTiming();
        QApplication::processEvents();
        DurableFileWriter::waitForPendingReleases();
        state.ResumeTiming();
    }
    if (missed)
        state.SkipWithError(notApplied);
}

std::optional<ReviewDecision> currentDecision(const ReviewWorkspaceStore &store)
{
    const std::optional<AnalysisPhoto> photo = store.currentPhoto();
    return photo ? photo->decision : std::nullopt;
}

void BM_RatingKeyToDecisionSaved(benchmark::State &state)
{
    std::optional<int> next;
    timeKeyPresses(state, "a rating key was not applied", [&next](ReviewWindow &window) {
        // A different rating every press, starting one above the photo's own,
        // so every press changes the decision and is written. The store writes
        // before it applies: the rating in memory means the file holds it.
        if (!next) {
            const std::optional<ReviewDecision> start = currentDecision(window.store());
            next = start && start->rating ? int(*start->rating % 5) : 0;
        }
        const Qt::Key keys[] = {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4, Qt::Key_5};
        window.press(keys[*next]);
        const std::optional<ReviewDecision> decision = currentDecision(window.store());
        const bool applied = decision && decision->rating == *next + 1;
        next = (*next + 1) % 5;
        return applied;
    });
}

void BM_PickKeyToDecisionSaved(benchmark::State &state)
{
    timeKeyPresses(state, "a pick key was not applied", [](ReviewWindow &window) {
        const std::optional<ReviewDecision> before = currentDecision(window.store());
        window.press(Qt::Key_Space);
        const std::optional<ReviewDecision> after = currentDecision(window.store());
        return after && after->pick != (before && before->pick);
    });
}

void BM_NextPhotoKeyToSelection(benchmark::State &state)
{
    bool forward = true;
    timeKeyPresses(state, "a move key was not applied", [&forward](ReviewWindow &window) {
        // Back and forth inside one group, so every press really moves.
        const std::optional<QString> before = window.store().selectedPhotoID();
        window.press(forward ? Qt::Key_Right : Qt::Key_Left);
        forward = !forward;
        return window.store().selectedPhotoID() != before;
    });
}

void perPress(benchmark::internal::Benchmark *benchmark)
{
    benchmark->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_RatingKeyToDecisionSaved)->Apply(perPress);
BENCHMARK(BM_PickKeyToDecisionSaved)->Apply(perPress);
BENCHMARK(BM_NextPhotoKeyToSelection)->Apply(perPress);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    // The session folders of the real workspace store resolve under these, never
    // under the user's own.
    QTemporaryDir home;
    for (const char *variable : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"})
        qputenv(variable, home.filePath(QString::fromLatin1(variable)).toLocal8Bit());
    QApplication app(argc, argv);
    // Missing thumbnails of the synthetic session would flood the output.
    QLoggingCategory::setFilterRules(QStringLiteral("org.brinvale.Brinvale.*.info=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
