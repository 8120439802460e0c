// Renders the main window in each workspace state to <folder>/<state>.png under
// whatever platform runs it (QT_QPA_PLATFORM=offscreen works), with a fake
// workspace: render_states <folder> [light|dark] [english|simplifiedChinese]
// The loaded session's thumbnails are the camera files of the shared test data.
#include "FakeMainWindowWorkspace.h"
#include "analysis/ReviewCollectionKind.h"
#include "common/TessaroStyle.h"
#include "common/TessaroTheme.h"
#include "platform/SettingsStore.h"
#include "review/PhotoLoupeViewport.h"
#include "shell/MainWindow.h"
#include "shell/MainWindowController.h"
#include "support/TestPaths.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QSlider>
#include <QTemporaryDir>

namespace {

// Group photos cycle through these four files of the shared test data.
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
        // Photo i uses file (cameraFile + i) % 4, so a group of five starting at file 1 uses files
        // 1, 2, 3, 0, 1.
        photo.path = testDataPath(cameraFiles[(cameraFile + i) % cameraFiles.size()]);
        photo.filename = QStringLiteral("%1_%2.jpg").arg(id).arg(i);
        // Only the first max(picks, rated) photos get a decision. For group_1 below (5 photos, 2
        // picks, 3 rated), photos 0–1 are picked with three stars, photo 2 is rated only and
        // photos 3–4 are undecided.
        if (i < picks || i < rated)
            photo.decision = ReviewDecision{i < rated ? std::optional<qint64>(3) : std::nullopt,
                                            i < picks, false, false};
        result.photos.append(photo);
    }
    return result;
}

SidebarCollection collection(ReviewCollectionKind kind, const QList<AnalysisGroup> &groups)
{
    // Counts start at zero and come from the decisions: picked counts photos with pick set, and
    // any other kind counts photos with a rating. For the loaded groups this gives 3 picked (two
    // in group_1, one in group_3) and 4 rated (three in group_1, one in group_2).
    SidebarCollection result{kind, 0};
    const bool picked = kind == ReviewCollectionKind::picked;
    for (const AnalysisGroup &group : groups) {
        for (const AnalysisPhoto &photo : group.photos) {
            if (photo.decision &&
                (picked ? photo.decision->pick : photo.decision->rating.has_value()))
                ++result.photoCount;
        }
    }
    return result;
}

// A landscape photo drawn here, so the renders need no landscape camera file.
QString landscapeFile(const QString &folder)
{
    // A 3000×2000 picture made of a three-stop gradient, a dark hill, a pale disc and posts every
    // 150 pixels.
    QImage image(3000, 2000, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, 2000);
    sky.setColorAt(0, QColor(70, 120, 190));
    sky.setColorAt(0.6, QColor(230, 190, 140));
    sky.setColorAt(1, QColor(60, 80, 50));
    painter.fillRect(image.rect(), sky);
    painter.setBrush(QColor(40, 60, 40));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(800, 1900), 1400, 700);
    painter.setBrush(QColor(250, 240, 200));
    painter.drawEllipse(QPointF(2200, 700), 160, 160);
    // Post tops step in a repeating pattern: x = 0 gives 1500, 150 gives 1550, 300 gives 1600, and
    // 450 returns to 1500.
    for (int x = 0; x < 3000; x += 150)
        painter.fillRect(x, 1500 + (x % 450) / 3, 20, 400, QColor(30, 40, 30));
    painter.end();
    const QString path = QDir(folder).filePath(QStringLiteral("landscape.jpg"));
    image.save(path, "JPEG", 90);
    return path;
}

// The do-while makes at least one pass, so settle(0) still handles pending events once.
void settle(int milliseconds)
{
    const QDeadlineTimer deadline(milliseconds);
    do
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    while (!deadline.hasExpired());
}

// One failure value is shared by the failed and interrupted scenes.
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
    QApplication::setStyle(new TessaroStyle);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    const bool light = argc > 2 && QByteArray(argv[2]) == "light";
    const QString language = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("english");
    QApplication::setPalette(TessaroTheme::palette(light ? ColorScheme::light : ColorScheme::dark));
    QTemporaryDir settingsDir;
    SettingsStore::ScopedOverride settings(settingsDir.filePath(QStringLiteral("settings.ini")));
    SettingsStore::open()->setValue(QStringLiteral("appLanguage"), language);

    // 420 of 1000 with isDeterminate set, that is 42 percent.
    AnalysisProgress progress;
    progress.stage = AnalysisStage::embedding;
    progress.completed = 420;
    progress.total = 1000;
    progress.isDeterminate = true;
    progress.message = QStringLiteral("Analyzing visual similarity");

    SidebarContent loaded;
    loaded.sourceLabel = QStringLiteral("Wedding");
    // These summary numbers are set by hand, not summed from the groups.
    loaded.summary.totalPhotos = 1214;
    loaded.summary.groupedCount = 1212;
    loaded.summary.ungroupedCount = 2;
    loaded.groups = {
        group(QStringLiteral("group_1"), 5, 0, 2, 3),
        group(QStringLiteral("group_2"), 1207, 1, 0, 1), group(QStringLiteral("group_3"), 1, 2, 1),
        group(QStringLiteral("ungrouped"), 2, 3), group(QStringLiteral("raw_preview"), 0, 0)};
    loaded.smartCollections = {collection(ReviewCollectionKind::picked, loaded.groups),
                               collection(ReviewCollectionKind::rated, loaded.groups)};

    struct Scene
    {
        QString name;
        WorkspaceState state;
        bool photo;
        bool exported = false;
    };
    // Every row of the centre column's state table, and the banner stacked over the bar.
    const QList<Scene> scenes{
        {QStringLiteral("empty"), WorkspaceState::empty(), false},
        {QStringLiteral("analyzing"), WorkspaceState::analyzing(progress), false},
        {QStringLiteral("analyzing-with-photo"), WorkspaceState::analyzing(progress), true},
        {QStringLiteral("failed"), WorkspaceState::failed(failure()), false},
        {QStringLiteral("failed-with-photo"), WorkspaceState::failed(failure()), true},
        {QStringLiteral("interrupted"), WorkspaceState::interrupted(failure()), true},
        {QStringLiteral("interrupted-without-photo"), WorkspaceState::interrupted(failure()),
         false},
        {QStringLiteral("interrupted-exported"), WorkspaceState::interrupted(failure()), true,
         true},
        {QStringLiteral("ready"), WorkspaceState::ready(), true}};
    // Each scene gets a new fake and a new window, so only the settings store carries over from
    // one capture to the next.
    for (const Scene &scene : scenes) {
        auto workspace = std::make_unique<FakeMainWindowWorkspace>();
        workspace->workspaceState = scene.state;
        // retry is set for every scene.
        workspace->retry = true;
        if (scene.exported)
            workspace->completion = PhotoCopyExportResult{
                QStringLiteral("/home/anna/Pictures/Wedding picks"), 42, 3, 0};
        // With a photo, the window gets the whole loaded session and group_1's first photo, with
        // group_1 selected. Without one, only the source label is set, and it reads "No session"
        // for the empty state.
        if (scene.photo) {
            workspace->photos = true;
            workspace->photo = loaded.groups.first().photos.first();
            workspace->group = loaded.groups.first();
            workspace->content = loaded;
        } else {
            workspace->content.sourceLabel = scene.state.kind() == WorkspaceState::Kind::empty
                                                 ? QStringLiteral("No session")
                                                 : QStringLiteral("Wedding");
        }
        workspace->selectedGroup =
            scene.photo ? std::optional<QString>(QStringLiteral("group_1")) : std::nullopt;
        MainWindow window(std::move(workspace), language);
        // Keeps a close from deleting the window, which lives on the stack and is destroyed at the
        // end of each iteration.
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.resize(1280, 800);
        window.show();
        // Thumbnails arrive from the decode pool.
        const QDeadlineTimer deadline(scene.photo ? 3000 : 0);
        // Scenes without a photo get a zero deadline, but the do-while still makes one pass.
        do
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        while (!deadline.hasExpired());
        // Saved as <folder>/<scene name>.png, for example ready.png.
        window.grab().save(QDir(folder).filePath(scene.name + QStringLiteral(".png")));
    }

    // The preview stage: landscape and portrait photos, the loupe at 1x and 4x,
    // a RAW preview, a photo that cannot be shown, both notices, the empty Picked view.
    AnalysisPhoto landscape;
    // Drawn into the settings' temporary folder, which lasts until main() returns.
    landscape.path = landscapeFile(settingsDir.path());
    landscape.filename = QStringLiteral("DSC_0412_golden_hour_over_the_valley.jpg");
    landscape.decision = ReviewDecision{4, true, false, false};
    AnalysisPhoto portrait;
    portrait.path = testDataPath(cameraFiles[0]);
    portrait.filename = QStringLiteral("DSC_3079.jpg");
    portrait.decision = ReviewDecision{2, false, false, false};
    AnalysisPhoto missing;
    // Nothing writes a file at this path, so the photo cannot be loaded.
    missing.path = QDir(settingsDir.path()).filePath(QStringLiteral("IMG_0007.jpg"));
    missing.filename = QStringLiteral("IMG_0007.jpg");
    AnalysisGroup shoot{QStringLiteral("group_12"),
                        {portrait, landscape, missing},
                        QStringLiteral("DSC_3079.jpg"),
                        0.9};
    // This group's id is what sets rawPreview further down.
    AnalysisGroup raw{QStringLiteral("raw_preview"), {portrait}, std::nullopt, std::nullopt};
    // An empty Picked collection, with no current or selected photo below.
    AnalysisGroup emptyPicked{ReviewCollectionKinds::groupID(ReviewCollectionKind::picked),
                              {},
                              std::nullopt,
                              std::nullopt};
    struct PreviewScene
    {
        QString name;
        AnalysisGroup group;
        std::optional<AnalysisPhoto> photo;
        int loupe = 0; // 0: off, else the scale
        bool notices = false;
        QString exposureWarning = QStringLiteral("off");
        bool inspectorCollapsed = false;
    };
    const QList<PreviewScene> previews{
        {QStringLiteral("preview-landscape"), shoot, landscape},
        {QStringLiteral("preview-portrait"), shoot, portrait},
        {QStringLiteral("preview-loupe-1x"), shoot, landscape, 1},
        {QStringLiteral("preview-loupe-4x"), shoot, landscape, 4},
        {QStringLiteral("preview-raw"), raw, portrait},
        {QStringLiteral("preview-failed"), shoot, missing},
        {QStringLiteral("preview-notices"), shoot, landscape, 0, true},
        {QStringLiteral("preview-empty-picked"), emptyPicked, std::nullopt},
        {QStringLiteral("preview-highlights-1x"), shoot, portrait, 0, false,
         QStringLiteral("highlights")},
        {QStringLiteral("preview-shadows-loupe-4x"), shoot, portrait, 4, false,
         QStringLiteral("shadows")},
        {QStringLiteral("preview-inspector-collapsed"), shoot, landscape, 0, false,
         QStringLiteral("off"), true}};
    for (const PreviewScene &scene : previews) {
        auto workspace = std::make_unique<FakeMainWindowWorkspace>();
        FakeMainWindowWorkspace *fake = workspace.get();
        // Every preview scene is ready and has the whole loaded sidebar; only the group, photo and
        // options vary.
        fake->workspaceState = WorkspaceState::ready();
        fake->photos = true;
        fake->content = loaded;
        fake->group = scene.group;
        fake->photo = scene.photo;
        // The strip outlines the photo the selection names, as the store keeps it.
        if (scene.photo)
            fake->selectedPhoto = scene.photo->path;
        // Only the raw_preview group makes the current photo a RAW preview, which disables
        // reviewing it in the fake.
        fake->rawPreview = scene.group.id == QStringLiteral("raw_preview");
        fake->selectedGroup = scene.group.id;
        if (scene.notices) {
            fake->notice = ReviewNavigationNotice::endOfReview();
            fake->removal = ReviewCollectionRemoval::make(ReviewCollectionKind::picked,
                                                          landscape.path, ReviewDecision{});
        }
        // Written for every scene, with "off" as the default, so one scene's mode does not carry
        // into the next window.
        SettingsStore::open()->setValue(QStringLiteral("exposureWarningMode"),
                                        scene.exposureWarning);
        MainWindow window(std::move(workspace), language);
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        // With no transition, a collapsed inspector is already collapsed when the capture is
        // taken.
        window.setInspectorTransitionDuration(0);
        window.resize(1280, 800);
        window.show();
        if (scene.inspectorCollapsed)
            window.controller()->setInspectorVisible(false);
        if (scene.loupe) {
            window.controller()->toggleLoupeFromView();
            auto *loupe = window.findChild<PhotoLoupeViewport *>();
            loupe->setAnimationDurations(0, 0);
            // The slider value is the scale times four: 1x gives 4 and 4x gives 16.
            loupe->findChild<QSlider *>()->setValue(scene.loupe * 4);
            // Pan towards the sun.
            const QPointF from(loupe->width() / 2.0, loupe->height() / 2.0);
            const QPointF to = from + QPointF(-500, 200);
            // Presses at the centre, moves 500 pixels left and 200 down, then releases with no
            // button held; each event goes straight to the loupe, with its global position mapped
            // from the loupe.
            for (const auto &[type, at, buttons] :
                 {std::tuple{QEvent::MouseButtonPress, from, Qt::LeftButton},
                  std::tuple{QEvent::MouseMove, to, Qt::LeftButton},
                  std::tuple{QEvent::MouseButtonRelease, to, Qt::NoButton}}) {
                QMouseEvent event(type, at, loupe->mapToGlobal(at), Qt::LeftButton, buttons,
                                  Qt::NoModifier);
                QApplication::sendEvent(loupe, &event);
            }
        }
        // Waits a fixed 2.5 seconds for images to arrive before the grab.
        settle(2500);
        window.grab().save(QDir(folder).filePath(scene.name + QStringLiteral(".png")));
    }
    return 0;
}
