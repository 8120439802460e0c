// Renders the main window in each workspace state to <folder>/<state>.png under
// whatever platform runs it (QT_QPA_PLATFORM=offscreen works), with a fake
// workspace: render_states <folder> [light|dark] [english|simplifiedChinese]
// The loaded session's thumbnails are the camera files of the shared test data.
#include "FakeMainWindowWorkspace.h"
#include "analysis/ReviewCollectionKind.h"
#include "common/TessaroTheme.h"
#include "platform/SettingsStore.h"
#include "shell/MainWindow.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QStyleFactory>
#include <QTemporaryDir>

namespace {

const QStringList cameraFiles{
    QStringLiteral("camera/DSC_3079.jpg"), QStringLiteral("camera/exiv2-canon-eos-20d.jpg"),
    QStringLiteral("camera/exiv2-nikon-d70.jpg"), QStringLiteral("camera/exiv2-sony-dsc-w7.jpg")};

// `picks` of the photos are picked and `rated` carry three stars.
AnalysisGroup group(const QString &id, int photos, int cameraFile, int picks = 0, int rated = 0)
{
    AnalysisGroup result;
    result.id = id;
    for (int i = 0; i < photos; ++i) {
        AnalysisPhoto photo;
        photo.path = testDataPath(cameraFiles[(cameraFile + i) % cameraFiles.size()]);
        photo.filename = QStringLiteral("%1_%2.jpg").arg(id).arg(i);
        if (i < picks || i < rated)
            photo.decision = ReviewDecision{i < rated ? std::optional<qint64>(3) : std::nullopt,
                                            i < picks, false, false};
        result.photos.append(photo);
    }
    return result;
}

AnalysisGroup collection(const QString &id, const QList<AnalysisGroup> &groups, bool picked)
{
    AnalysisGroup result;
    result.id = id;
    for (const AnalysisGroup &group : groups) {
        for (const AnalysisPhoto &photo : group.photos) {
            if (photo.decision &&
                (picked ? photo.decision->pick : photo.decision->rating.has_value()))
                result.photos.append(photo);
        }
    }
    return result;
}

AnalysisFailure failure()
{
    return {QStringLiteral("Analysis Failed"),
            QStringLiteral("The Brinvale analysis helper failed with exit code 2: out of memory"),
            QStringLiteral("diagnostics"), true};
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    const bool light = argc > 2 && QByteArray(argv[2]) == "light";
    const QString language = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("english");
    QApplication::setPalette(TessaroTheme::palette(light ? ColorScheme::light : ColorScheme::dark));
    QTemporaryDir settingsDir;
    SettingsStore::ScopedOverride settings(settingsDir.filePath(QStringLiteral("settings.ini")));
    SettingsStore::open()->setValue(QStringLiteral("appLanguage"), language);

    AnalysisProgress progress;
    progress.stage = AnalysisStage::embedding;
    progress.completed = 420;
    progress.total = 1000;
    progress.isDeterminate = true;
    progress.message = QStringLiteral("Analyzing visual similarity");

    SidebarContent loaded;
    loaded.sourceLabel = QStringLiteral("Wedding");
    loaded.summary.totalPhotos = 1214;
    loaded.summary.groupedCount = 1212;
    loaded.summary.ungroupedCount = 2;
    loaded.groups = {
        group(QStringLiteral("group_1"), 5, 0, 2, 3),
        group(QStringLiteral("group_2"), 1207, 1, 0, 1), group(QStringLiteral("group_3"), 1, 2, 1),
        group(QStringLiteral("ungrouped"), 2, 3), group(QStringLiteral("raw_preview"), 0, 0)};
    loaded.smartCollections = {
        collection(ReviewCollectionKinds::groupID(ReviewCollectionKind::picked), loaded.groups,
                   true),
        collection(ReviewCollectionKinds::groupID(ReviewCollectionKind::rated), loaded.groups,
                   false)};

    struct Scene
    {
        QString name;
        WorkspaceState state;
        bool photo;
    };
    const QList<Scene> scenes{
        {QStringLiteral("empty"), WorkspaceState::empty(), false},
        {QStringLiteral("analyzing"), WorkspaceState::analyzing(progress), false},
        {QStringLiteral("failed"), WorkspaceState::failed(failure()), false},
        {QStringLiteral("interrupted"), WorkspaceState::interrupted(failure()), true},
        {QStringLiteral("ready"), WorkspaceState::ready(), true}};
    for (const Scene &scene : scenes) {
        auto workspace = std::make_unique<FakeMainWindowWorkspace>();
        workspace->workspaceState = scene.state;
        workspace->retry = true;
        if (scene.photo) {
            workspace->photos = true;
            workspace->photo = loaded.groups.first().photos.first();
            workspace->content = loaded;
        } else {
            workspace->content.sourceLabel = scene.state.kind() == WorkspaceState::Kind::empty
                                                 ? QStringLiteral("No session")
                                                 : QStringLiteral("Wedding");
        }
        workspace->selectedGroup =
            scene.photo ? std::optional<QString>(QStringLiteral("group_1")) : std::nullopt;
        MainWindow window(std::move(workspace), language);
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.resize(1280, 800);
        window.show();
        // Thumbnails arrive from the decode pool.
        const QDeadlineTimer deadline(scene.photo ? 3000 : 0);
        do
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        while (!deadline.hasExpired());
        window.grab().save(QDir(folder).filePath(scene.name + QStringLiteral(".png")));
    }
    return 0;
}
