// What a key press costs through the whole workspace store in an opened session: a rating
// change (written to the review-state file, applied, recorded) and a next-photo move (with the
// selection remembered). Sessions have 50 photos per group; the photo count is the argument, so
// the times per size show whether a step grows with the number of photos.
#include "analysis/TessaroAnalysisHelper.h"
#include "diagnostics/ObservabilityReporting.h"
#include "export/PhotoExportStore.h"
#include "platform/SettingsStore.h"
#include "workspace/ReviewSessionController.h"
#include "workspace/ReviewWorkspaceStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int photosPerGroup = 50;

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

// An analysis of `photoCount` photos in groups of 50, every seventh one decided, with a
// review-state file beside it.
QString writeSession(const QString &root, int photoCount)
{
    const QString photos = root + QStringLiteral("/photos");
    QJsonArray groups;
    QJsonArray groupPhotos;
    for (int index = 0; index < photoCount; ++index) {
        const QString path =
            photos + QStringLiteral("/DSC_%1.NEF").arg(index, 5, 10, QLatin1Char('0'));
        QJsonObject photo{{"path", path},
                          {"filename", path.section(QLatin1Char('/'), -1)},
                          {"fileSize", 25'000'000},
                          {"width", 6000},
                          {"height", 4000}};
        if (index % 7 == 0)
            photo.insert("decision",
                         QJsonObject{{"rating", index % 5 + 1}, {"pick", index % 3 == 0}});
        groupPhotos.append(photo);
        if (groupPhotos.size() == photosPerGroup || index + 1 == photoCount) {
            groups.append(QJsonObject{{"id", QStringLiteral("group_%1").arg(groups.size())},
                                      {"photos", groupPhotos}});
            groupPhotos = {};
        }
    }
    const QJsonObject document{{"sourceRoot", photos},
                               {"reviewStatePath", "review-state.json"},
                               {"summary", QJsonObject{{"total_photos", photoCount},
                                                       {"grouped_count", photoCount},
                                                       {"ungrouped_count", 0}}},
                               {"groups", groups},
                               {"ungrouped", QJsonArray()}};
    const QString session = root + QStringLiteral("/session");
    QDir().mkpath(session);
    QFile file(session + QStringLiteral("/analysis.json"));
    if (file.open(QIODevice::WriteOnly))
        file.write(QJsonDocument(document).toJson(QJsonDocument::Compact));
    return file.fileName();
}

struct OpenedSession
{
    explicit OpenedSession(int photoCount)
        : settings(root.filePath(QStringLiteral("settings.ini"))),
          store(std::make_shared<IdleHelper>(),
                AnalysisStorageResolver(root.filePath(QStringLiteral("data")),
                                        root.filePath(QStringLiteral("cache"))),
                SourceFolderChangeDetector(), sessionController, exportStore, observability, false)
    {
        store.loadAnalysisDocument(writeSession(root.path(), photoCount), false, false, false);
        // Into the middle of the session.
        store.selectGroup(store.sidebarGroups().at(store.sidebarGroups().size() / 2).id);
    }

    QTemporaryDir root;
    SettingsStore::ScopedOverride settings;
    ReviewSessionController sessionController;
    PhotoExportStore exportStore;
    SilentObservability observability;
    ReviewWorkspaceStore store;
};

void BM_RatingChange(benchmark::State &state)
{
    OpenedSession session(int(state.range(0)));
    qint64 rating = 1;
    for (auto _ : state) {
        rating = rating % 5 + 1; // a different rating every time, so every change is written
        session.store.setRating(rating);
    }
    if (session.store.state().kind() != WorkspaceState::Kind::ready)
        state.SkipWithError("a rating change failed");
}

void BM_NextPhoto(benchmark::State &state)
{
    OpenedSession session(int(state.range(0)));
    bool forward = true;
    for (auto _ : state) {
        // Back and forth inside one group, so every move is a real one.
        forward ? session.store.selectNextPhoto() : session.store.selectPreviousPhoto();
        forward = !forward;
    }
}

void sessionSizes(benchmark::internal::Benchmark *benchmark)
{
    benchmark->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_RatingChange)->Apply(sessionSizes);
BENCHMARK(BM_NextPhoto)->Apply(sessionSizes);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
