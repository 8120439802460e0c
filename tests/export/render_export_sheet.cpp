// Renders the export sheet and the window's export states to PNG files under
// whatever platform runs it (QT_QPA_PLATFORM=offscreen works), with a fake
// workspace: render_export_sheet <folder> [light|dark] [english|simplifiedChinese]
// Thumbnails are the camera files of the shared test data.
#include "analysis/WorkspaceState.h"
#include "common/TessaroTheme.h"
#include "export/PhotoAirDropSending.h"
#include "export/PhotoExportMatching.h"
#include "export/PhotoExportSheet.h"
#include "platform/SettingsStore.h"
#include "shell/FakeMainWindowWorkspace.h"
#include "shell/MainWindow.h"
#include "support/TestPaths.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QMessageBox>
#include <QStyleFactory>
#include <QTemporaryDir>

namespace {

const QStringList cameraFiles{
    QStringLiteral("camera/DSC_3079.jpg"), QStringLiteral("camera/exiv2-canon-eos-20d.jpg"),
    QStringLiteral("camera/exiv2-nikon-d70.jpg"), QStringLiteral("camera/exiv2-sony-dsc-w7.jpg")};

// Twenty photos: every third picked, ratings cycling through none and 1 to 5.
QList<AnalysisPhoto> session()
{
    QList<AnalysisPhoto> photos;
    for (int i = 0; i < 20; ++i) {
        AnalysisPhoto photo;
        photo.path = testDataPath(cameraFiles[i % cameraFiles.size()]);
        // The names run from DSC_3079.JPG to DSC_3098.JPG. Each path reuses one of the four camera
        // files, so photo 5 takes cameraFiles[1].
        photo.filename = QStringLiteral("DSC_%1.JPG").arg(3079 + i);
        const int rating = i % 6;
        // Every photo gets a decision here: ratings of 0 become an empty rating, and the second
        // field marks every third photo as picked. For example, i = 0 gives no rating and picked,
        // i = 1 gives rating 1 and not picked, and i = 3 gives rating 3 and picked.
        if (rating > 0 || i % 3 == 0)
            photo.decision =
                ReviewDecision{rating > 0 ? std::optional<qint64>(rating) : std::nullopt,
                               i % 3 == 0, false, false};
        photos.append(photo);
    }
    return photos;
}

// Runs pending events in slices of at most 50 ms until the deadline passes, so layout, thumbnail
// loading and timers finish before a grab. The loop body runs at least once, even for a deadline
// of 0.
void settle(int milliseconds)
{
    const QDeadlineTimer deadline(milliseconds);
    do
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    while (!deadline.hasExpired());
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // The folder defaults to the current directory. Any second argument other than "light", or
    // none, renders the dark palette. The third argument is stored as the app language.
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    const bool light = argc > 2 && QByteArray(argv[2]) == "light";
    const QString language = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("english");
    QApplication::setPalette(TessaroTheme::palette(light ? ColorScheme::light : ColorScheme::dark));
    // Settings go to an ini file in a temporary folder for as long as main runs, so the language
    // written below never reaches the user's own settings.
    QTemporaryDir settingsDir;
    SettingsStore::ScopedOverride settings(settingsDir.filePath(QStringLiteral("settings.ini")));
    SettingsStore::open()->setValue(QStringLiteral("appLanguage"), language);
    const QDir out(folder);

    const QList<AnalysisPhoto> all = session();
    // Only the photos are filtered by the rule; both counts cover the whole session. The rated
    // count adds one for each decision with a rating above 0, which is 16 of the 20 photos: i = 0,
    // 6, 12 and 18 have none.
    const auto inputsFor = [&](PhotoExportRule rule) {
        PhotoExportSheetInputs inputs;
        for (const AnalysisPhoto &photo : all)
            if (PhotoExportRules::matches(rule, photo))
                inputs.photos.append(photo);
        inputs.totalPhotoCount = all.size();
        inputs.ratedPhotoCount = 0;
        for (const AnalysisPhoto &photo : all)
            inputs.ratedPhotoCount += photo.decision && photo.decision->rating.value_or(0) > 0;
        inputs.selectedRule = rule;
        inputs.destinationURL =
            QStringLiteral("/home/maria/Pictures/2026/Wedding Rehearsal_bv_selected");
        return inputs;
    };
    // Inputs are set once before showing and again after the optional click on the send method, so
    // the sheet that is grabbed shows these inputs with whichever method is active. A message box
    // child, when present after settling, is saved as a second image.
    const auto render = [&](const QString &name, const PhotoExportSheetInputs &inputs,
                            bool airDrop) {
        PhotoExportSheet sheet({});
        sheet.setInputs(inputs);
        sheet.show();
        if (airDrop)
            sheet.findChild<QAbstractButton *>(QStringLiteral("brinvale.export-method-airdrop"))
                ->click();
        sheet.setInputs(inputs);
        settle(1500);
        sheet.grab().save(out.filePath(name + QStringLiteral(".png")));
        if (auto *alert =
                sheet.findChild<QMessageBox *>(QStringLiteral("brinvale.export-airdrop-alert")))
            alert->grab().save(out.filePath(name + QStringLiteral("-alert.png")));
    };

    // One image per export rule, named from the rule's raw value.
    for (PhotoExportRule rule : PhotoExportRules::all())
        render(QStringLiteral("sheet-copy-") + PhotoExportRules::rawValue(rule), inputsFor(rule),
               false);
    render(QStringLiteral("sheet-send"), inputsFor(PhotoExportRule::picks), true);
    // The progress fields follow the order the exporter tests use: 4 processed, 3 copied, 1
    // skipped, and the total taken from the filtered list, with the name in flight.
    PhotoExportSheetInputs copying = inputsFor(PhotoExportRule::ratingThreePlus);
    copying.isCopying = true;
    copying.progress = PhotoCopyExportProgress{4, 3, 1, qint64(copying.photos.size()),
                                               QStringLiteral("DSC_3083.JPG")};
    render(QStringLiteral("sheet-copying"), copying, false);
    PhotoExportSheetInputs noDestination = inputsFor(PhotoExportRule::picks);
    // Clearing the optional destination renders the state where no folder has been chosen.
    noDestination.destinationURL.reset();
    render(QStringLiteral("sheet-no-destination"), noDestination, false);
    PhotoExportSheetInputs noKdeConnect = inputsFor(PhotoExportRule::picks);
    // The client's unavailable error supplies the message, and the sheet is rendered with the send
    // method active.
    noKdeConnect.airDropErrorMessage =
        PhotoAirDropSenderError::unavailable()->localizedDescription();
    render(QStringLiteral("sheet-no-kdeconnect"), noKdeConnect, true);

    // The window: the completion banner above the review, and a failed copy
    // shown as the interruption bar.
    struct Scene
    {
        QString name;
        WorkspaceState state;
        bool completion;
    };
    // 12 photos copied and 3 skipped; this result is given only to scenes whose completion flag is
    // set.
    const PhotoCopyExportResult result{
        QStringLiteral("/home/maria/Pictures/2026/Wedding Rehearsal_bv_selected"), 12, 3, 0};
    // Always returns one fixed disk-full message, so the interruption bar has text to render.
    class Failure final : public TessaroError
    {
    public:
        QString localizedDescription() const override
        {
            return QStringLiteral("/home/maria/Pictures/out/DSC_3085.JPG: No space left on device");
        }
    };
    const QList<Scene> scenes{
        {QStringLiteral("window-banner"), WorkspaceState::ready(), true},
        {QStringLiteral("window-export-failed"),
         WorkspaceState::interrupted(AnalysisFailure::exportFailure(std::make_shared<Failure>())),
         false}};
    for (const Scene &scene : scenes) {
        // Each scene builds a new workspace, and ownership passes to the window when it is moved
        // in.
        auto workspace = std::make_unique<FakeMainWindowWorkspace>();
        workspace->workspaceState = scene.state;
        workspace->photos = true;
        workspace->photo = all.first();
        workspace->content.sourceLabel = QStringLiteral("Wedding Rehearsal");
        AnalysisGroup group;
        group.id = QStringLiteral("group_1");
        group.photos = all;
        workspace->content.groups = {group};
        workspace->content.summary.totalPhotos = all.size();
        workspace->selectedGroup = QStringLiteral("group_1");
        if (scene.completion)
            workspace->completion = result;
        MainWindow window(std::move(workspace), language);
        // The window lives on the stack, so delete-on-close is turned off to keep a close from
        // deleting it a second time.
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.resize(1280, 800);
        window.show();
        settle(1500);
        window.grab().save(out.filePath(scene.name + QStringLiteral(".png")));
    }
    return 0;
}
