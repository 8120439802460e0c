// Renders the main window in each workspace state to <folder>/<state>.png under
// whatever platform runs it (QT_QPA_PLATFORM=offscreen works), with a fake
// workspace: render_states <folder> [light]
#include "FakeMainWindowWorkspace.h"
#include "analysis/TessaroTheme.h"
#include "platform/SettingsStore.h"
#include "shell/MainWindow.h"

#include <QApplication>
#include <QDir>
#include <QStyleFactory>
#include <QTemporaryDir>

namespace {

AnalysisGroup group(const QString &id, int photos)
{
    AnalysisGroup result;
    result.id = id;
    for (int i = 0; i < photos; ++i) {
        AnalysisPhoto photo;
        photo.path = QStringLiteral("/photos/Wedding/%1_%2.jpg").arg(id).arg(i);
        photo.filename = QStringLiteral("%1_%2.jpg").arg(id).arg(i);
        result.photos.append(photo);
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
    QApplication::setPalette(TessaroTheme::palette(light ? ColorScheme::light : ColorScheme::dark));
    QTemporaryDir settingsDir;
    SettingsStore::ScopedOverride settings(settingsDir.filePath(QStringLiteral("settings.ini")));

    AnalysisProgress progress;
    progress.stage = AnalysisStage::embedding;
    progress.completed = 420;
    progress.total = 1000;
    progress.isDeterminate = true;
    progress.message = QStringLiteral("Analyzing visual similarity");

    SidebarContent loaded;
    loaded.sourceLabel = QStringLiteral("Wedding");
    loaded.summary.totalPhotos = 14;
    loaded.summary.groupedCount = 12;
    loaded.summary.ungroupedCount = 2;
    loaded.groups = {group(QStringLiteral("group_1"), 5), group(QStringLiteral("group_2"), 7),
                     group(QStringLiteral("ungrouped"), 2)};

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
        MainWindow window(std::move(workspace), QStringLiteral("english"));
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.resize(1280, 800);
        window.show();
        QApplication::processEvents();
        window.grab().save(QDir(folder).filePath(scene.name + QStringLiteral(".png")));
    }
    return 0;
}
