// Launch to the first photo painted: a real main window over the real workspace store opens
// the launch analysis (named by TESSARO_ANALYSIS_JSON, as main() opens it) of 10,000 or
// 100,000 photos in groups of 10, every photo decided, and each launch is timed from the
// window's creation to the first paint of the photo area showing the first photo. That photo
// is a small JPEG made here, touched before each launch so that the image cache decodes it
// again, as a new process would: what grows with the session is the window's own work. The
// 10,000-photo launch is the reference; the ratio of the medians is printed at the end (the
// goal: at most 1.2), and each size's median of the longest time the main thread did not
// answer during a launch. Run with QT_QPA_PLATFORM=offscreen (the default here).
#include "analysis/AnalysisStorage.h"
#include "imaging/AsyncPhotoImageLoader.h"
#include "imaging/ImageCache.h"
#include "platform/SettingsStore.h"
#include "review/LocalPhotoPreview.h"
#include "review/PhotoLoupeViewport.h"
#include "shell/MainWindow.h"
#include "shell/StoreMainWindowWorkspace.h"
#include "support/AnalysisFixtureGenerator.h"
#include "support/BenchSupport.h"
#include "support/PhotoFiles.h"
#include "support/ReviewWindowFixture.h"
#include "workspace/ReviewWorkspaceStore.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPointer>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace {

// A session kept with its photo folder, the photos of its first group on disk.
struct LaunchSession
{
    QTemporaryDir root;
    SettingsStore::ScopedOverride settings{root.filePath(QStringLiteral("settings.ini"))};
    QString analysisPath;
    QString firstPhoto;

    explicit LaunchSession(int photoCount)
    {
        AnalysisFixtureOptions options;
        options.photoCount = photoCount;
        options.groupCount = photoCount / 10;
        options.ungroupedShare = 0;
        options.rawShare = 0; // every photo has something to draw
        options.sourceRoot = root.filePath(QStringLiteral("Wedding"));
        QDir().mkpath(options.sourceRoot);
        const QString output = AnalysisStorageResolver()
                                   .locations(options.sourceRoot, AnalysisStorageMode::portable)
                                   .outputDirectory;
        const QString written = AnalysisFixtureGenerator::writeAnalysis(output, options);
        if (written.isEmpty() ||
            !writeReviewState(output + QStringLiteral("/review-state.json"), options))
            return;
        // The window opens on the first group's first photo.
        QFile file(written);
        if (!file.open(QIODevice::ReadOnly))
            return;
        const QJsonArray photos = QJsonDocument::fromJson(file.readAll())
                                      .object()
                                      .value(QStringLiteral("groups"))
                                      .toArray()
                                      .first()
                                      .toObject()
                                      .value(QStringLiteral("photos"))
                                      .toArray();
        QImage image(1200, 800, QImage::Format_RGB32);
        QPainter painter(&image);
        painter.fillRect(image.rect(), QLinearGradient(0, 0, 1200, 800));
        painter.end();
        for (const QJsonValue &photo : photos) {
            if (!image.save(photo.toObject().value(QStringLiteral("path")).toString(), "JPEG"))
                return;
        }
        firstPhoto = photos.first().toObject().value(QStringLiteral("path")).toString();
        analysisPath = written;
    }
};

LaunchSession &session(int photoCount)
{
    static std::map<int, std::unique_ptr<LaunchSession>> sessions;
    std::unique_ptr<LaunchSession> &session = sessions[photoCount];
    if (!session)
        session = std::make_unique<LaunchSession>(photoCount);
    return *session;
}

// Sees the paint of the photo area that shows the awaited photo.
class FirstPhotoWatch : public QObject
{
public:
    explicit FirstPhotoWatch(QString awaited) : m_awaited(std::move(awaited))
    {
        qApp->installEventFilter(this);
    }
    ~FirstPhotoWatch() override { qApp->removeEventFilter(this); }

    QPointer<MainWindow> window;
    bool painted = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (painted || event->type() != QEvent::Paint || !window)
            return false;
        if (!m_preview)
            m_preview = window->findChild<LocalPhotoPreview *>();
        painted = m_preview && watched == m_preview->loupe() &&
                  m_preview->baseLayer()->displayedPath() == std::optional(m_awaited);
        return false;
    }

private:
    QString m_awaited;
    QPointer<LocalPhotoPreview> m_preview;
};

std::map<int, std::vector<double>> &launchTimes()
{
    static std::map<int, std::vector<double>> times;
    return times;
}

void BM_LaunchToFirstPhotoPainted(benchmark::State &state)
{
    const int photoCount = int(state.range(0));
    LaunchSession &launch = session(photoCount);
    if (launch.analysisPath.isEmpty()) {
        state.SkipWithError("the session could not be written");
        return;
    }
    qint64 stamp = 0;
    std::vector<double> stalls;
    for (auto _ : state) {
        // A changed file is never served from the cache: each launch decodes its photo.
        QFile photo(launch.firstPhoto);
        if (!photo.open(QIODevice::ReadWrite) ||
            !photo.setFileTime(QDateTime::currentDateTime().addSecs(60 + ++stamp),
                               QFileDevice::FileModificationTime)) {
            state.SkipWithError("the photo could not be touched");
            break;
        }
        photo.close();
        ReviewWorkspaceEnvironment environment;
        environment.processEnvironment = QProcessEnvironment();
        environment.processEnvironment.insert(QStringLiteral("TESSARO_ANALYSIS_JSON"),
                                              launch.analysisPath);
        FirstPhotoWatch watch(launch.firstPhoto);

        // The main thread's longest stall meanwhile: how late a 5 ms timer fires at worst.
        QTimer probe;
        probe.setInterval(5);
        double lastTick = nowMs();
        double longestStall = 0;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const double now = nowMs();
            longestStall = std::max(longestStall, now - lastTick - 5);
            lastTick = now;
        });
        probe.start();
        const double start = nowMs();
        auto workspace = std::make_unique<StoreMainWindowWorkspace>(
            launch.root.filePath(QStringLiteral("app")), std::move(environment));
        StoreMainWindowWorkspace *opening = workspace.get();
        watch.window = new MainWindow(std::move(workspace), QStringLiteral("english"));
        watch.window->resize(1200, 760);
        watch.window->show();
        QTimer::singleShot(0, watch.window, [opening] { opening->loadDeferredInitialAnalysis(); });
        const bool painted = spinUntil([&watch] { return watch.painted; }, 60'000);
        const double elapsed = nowMs() - start;
        probe.stop();
        stalls.push_back(longestStall);

        state.SetIterationTime(elapsed / 1000);
        if (!painted) {
            state.SkipWithError("the first photo was not painted");
            break;
        }
        launchTimes()[photoCount].push_back(elapsed);
        watch.window->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThreadPool::globalInstance()->waitForDone();
        ImageCache::shared().waitForDecodes();
    }
    if (!stalls.empty())
        state.counters["longest_stall_median_ms"] = median(stalls);
}
BENCHMARK(BM_LaunchToFirstPhotoPainted)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Iterations(1)
    ->Repetitions(7)
    ->UseManualTime()
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    const int result = runWindowBenchmarks(argc, argv);
    std::map<int, std::vector<double>> &times = launchTimes();
    if (!times[10'000].empty() && !times[100'000].empty()) {
        const double reference = median(times[10'000]);
        const double large = median(times[100'000]);
        std::printf("launch to first photo painted, medians: 10,000 photos %.0f ms (reference), "
                    "100,000 photos %.0f ms, ratio %.2f (goal at most 1.20)\n",
                    reference, large, large / reference);
    }
    return result;
}
