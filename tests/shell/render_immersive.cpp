// Renders the main window's immersive review to PNG files for looking at it:
// a landscape and a portrait photo with the heads-up bar and the filmstrip, the
// two notices, the loupe at 4x and the clipped-highlight overlay, under
// whatever platform runs it (QT_QPA_PLATFORM=offscreen works):
// render_immersive <folder> [english|simplifiedChinese]
#include "FakeMainWindowWorkspace.h"
#include "imaging/AsyncPhotoImageLoader.h"
#include "imaging/ExposureWarningOverlay.h"
#include "platform/SettingsStore.h"
#include "review/ImmersiveReviewView.h"
#include "review/PhotoLoupeViewport.h"
#include "shell/MainWindow.h"
#include "shell/MainWindowController.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QSlider>
#include <QTemporaryDir>

namespace {

// Pumps events until done() holds or the time runs out, waiting up to 10 ms at a time for new
// events. A timeout is not reported, so the caller goes on and saves whatever is on screen; the
// last pass handles events posted by the final step.
void spin(const std::function<bool()> &done, int milliseconds = 10'000)
{
    const QDeadlineTimer deadline(milliseconds);
    while (!done() && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    QApplication::processEvents();
}

// Only the path, name and pixel size are set, so the photo carries no decision.
AnalysisPhoto photoAt(const QString &path, const QString &name, QSize size)
{
    AnalysisPhoto photo;
    photo.path = path;
    photo.filename = name;
    photo.width = size.width();
    photo.height = size.height();
    return photo;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Without a folder the tool prints its usage and exits with status 2.
    if (argc < 2) {
        std::fprintf(stderr, "usage: render_immersive <folder> [english|simplifiedChinese]\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString language = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("english");
    QDir().mkpath(folder);
    QTemporaryDir scratch;
    // Points settings at a file in the scratch folder for the rest of main(), where the chosen
    // language is then stored.
    SettingsStore::ScopedOverride settings(scratch.filePath(QStringLiteral("settings.ini")));
    SettingsStore::open()->setValue(QStringLiteral("appLanguage"), language);

    // A portrait photo: a camera file turned upright.
    const QString landscapePath = testDataPath(QStringLiteral("camera/DSC_3079.jpg"));
    const QImage landscape(landscapePath);
    const QString portraitPath = scratch.filePath(QStringLiteral("portrait.jpg"));
    // Rotating by 90 degrees swaps width and height, which is why the portrait's recorded size is
    // the landscape size transposed.
    landscape.transformed(QTransform().rotate(90)).save(portraitPath, "JPEG", 92);

    AnalysisGroup group;
    group.id = QStringLiteral("group_7");
    group.representativeFilename = QStringLiteral("DSC_3079.JPG");
    const QStringList others{QStringLiteral("camera/exiv2-canon-eos-20d.jpg"),
                             QStringLiteral("camera/exiv2-nikon-d70.jpg"),
                             QStringLiteral("camera/exiv2-sony-dsc-w7.jpg")};
    group.photos << photoAt(landscapePath, QStringLiteral("DSC_3079.JPG"), landscape.size());
    group.photos.first().decision = ReviewDecision{3, true, false, false};
    group.photos << photoAt(portraitPath, QStringLiteral("DSC_3080.JPG"),
                            landscape.size().transposed());
    // Six more photos cycle through the three other files (i % 3) and are named DSC_3081.JPG to
    // DSC_3086.JPG.
    for (int i = 0; i < 6; ++i) {
        const QString path = testDataPath(others.at(i % others.size()));
        group.photos << photoAt(path, QStringLiteral("DSC_%1.JPG").arg(3081 + i),
                                QImage(path).size());
    }

    auto workspace = std::make_unique<FakeMainWindowWorkspace>();
    // The window takes ownership of the workspace. This raw pointer, used to change fields later
    // in the run, stays valid only while the window exists.
    FakeMainWindowWorkspace *fake = workspace.get();
    fake->workspaceState = WorkspaceState::ready();
    fake->photos = true;
    fake->group = group;
    fake->groups = {group};
    fake->photo = group.photos.first();
    fake->selectedPhoto = fake->photo->path;
    MainWindow window(std::move(workspace), language);
    // Keeps a close from deleting the window, which lives on the stack.
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    // Full screen is the window manager's business; the pictures show the window as it is.
    window.controller()->setFullScreenRequestScheduler(
        [](std::chrono::milliseconds, std::function<void()>) {});
    window.resize(1600, 1000);
    window.show();
    window.controller()->enterImmersiveMode();

    // True once the immersive view exists and its image layer displays exactly this file.
    const auto shows = [&](const QString &path) {
        ImmersiveReviewView *view = window.immersiveReview();
        return view && view->photoPreview()->imageLayer()->displayedPath() == std::optional(path);
    };
    // Waits a fixed 400 ms instead of testing a condition; files are named <language>-<name>.png,
    // for example english-landscape.png.
    const auto save = [&](const char *name) {
        // The picked marker and the cards fade in.
        const QDeadlineTimer fades(400);
        while (!fades.hasExpired())
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        window.grab().save(
            QDir(folder).filePath(language + u'-' + QLatin1String(name) + QStringLiteral(".png")));
    };
    // Setting the fields alone does not reach the window; emitting changed() makes it read the new
    // photo and selection.
    const auto select = [&](int index) {
        fake->photo = group.photos.at(index);
        fake->selectedPhoto = fake->photo->path;
        Q_EMIT fake->changed();
    };

    spin([&] { return shows(landscapePath); });
    save("landscape");
    select(1);
    spin([&] { return shows(portraitPath); });
    save("portrait");

    select(0);
    spin([&] { return shows(landscapePath); });
    // Both notices are shown together for one capture, then cleared and announced again so the
    // later captures show neither.
    fake->notice = ReviewNavigationNotice::endOfReview();
    fake->removal = ReviewCollectionRemoval::make(ReviewCollectionKind::picked, landscapePath,
                                                  ReviewDecision{std::nullopt, true, false, false});
    Q_EMIT fake->changed();
    save("notices");
    fake->notice.reset();
    fake->removal.reset();
    Q_EMIT fake->changed();

    // The same command turns the loupe off again after the capture.
    window.controller()->performReviewCommand(ReviewCommand::Kind::toggleLoupe);
    PhotoLoupeViewport *loupe = window.immersiveReview()->photoPreview()->loupe();
    loupe->setAnimationDurations(0, 0);
    // 16 is the value render_states sets for its 4x loupe scenes, which is the scale times four.
    loupe->findChild<QSlider *>()->setValue(16);
    // Waits for the layer's image to grow wider than 1800 pixels before saving.
    spin([&] {
        return window.immersiveReview()->photoPreview()->imageLayer()->image().width() > 1800;
    });
    save("loupe-4x");
    window.controller()->performReviewCommand(ReviewCommand::Kind::toggleLoupe);

    window.controller()->setExposureWarningMode(ExposureWarningMode::highlights);
    // The overlay's mask stays null until it has been computed.
    spin([&] {
        return !window.immersiveReview()->photoPreview()->exposureWarnings()->maskImage().isNull();
    });
    save("highlights");
    // Switched back off so the last capture shows no overlay.
    window.controller()->setExposureWarningMode(ExposureWarningMode::off);

    // Entering with a removal still pending: its card stands above the filmstrip.
    window.controller()->exitImmersiveMode();
    // Waits until the immersive view is gone, so the next entry starts without the old view and
    // finds the removal already pending.
    spin([&] { return !window.immersiveReview(); });
    fake->removal = ReviewCollectionRemoval::make(ReviewCollectionKind::rated, landscapePath,
                                                  ReviewDecision{3, false, false, false});
    Q_EMIT fake->changed();
    window.controller()->enterImmersiveMode();
    spin([&] { return shows(landscapePath); });
    save("removal-pending-on-entry");
    return 0;
}
