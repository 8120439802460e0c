// Renders the inspector for a set of photos to <folder>/<case>.png, with the
// real repositories and the shared test photos, and the exposure overlay over
// a photo at 1x and 4x: render_inspector <folder> [light|dark]
// [english|simplifiedChinese]. QT_QPA_PLATFORM=offscreen works.
#include "support/TestPaths.h"

#include "common/TessaroTheme.h"
#include "imaging/ExposureWarningOverlay.h"
#include "imaging/ImageDownsampler.h"
#include "imaging/InspectorView.h"
#include "platform/SettingsStore.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace {

// Filename and path are always set; size and modification time only when the file exists, so a
// missing file keeps the defaults for both.
AnalysisPhoto photoAt(const QString &path)
{
    AnalysisPhoto photo;
    photo.path = path;
    photo.filename = QFileInfo(path).fileName();
    const QFileInfo info(path);
    if (info.exists()) {
        photo.fileSize = info.size();
        photo.modifiedAt = info.lastModified().toSecsSinceEpoch();
    }
    return photo;
}

// Pumps events, at most 20 ms per pass, until the deadline passes, so background loads deliver
// before the grab; it always runs the full time, even when the work ends sooner.
void settle(int milliseconds)
{
    const QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The photo scaled to fit `size`, its overlay over it, the whole seen `zoom` times
// closer around the centre, the way the loupe shows it.
QImage overlaid(const AnalysisPhoto &photo, ExposureWarningMode mode, QSize size, double zoom)
{
    // The overlay is never shown: it is given its photo and mode, left to finish its work during
    // settle(), then painted by hand onto the canvas.
    ExposureWarningOverlay overlay;
    overlay.resize(size);
    overlay.setPhoto(photo);
    overlay.setMode(mode);
    settle(1500);
    // The picture under the overlay is downsampled separately, to fit at most 1800 x 1400.
    const QImage picture = ImageDownsampler::downsampledImage(photo.path, QSize(1800, 1400));
    QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::black);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Zooms about the centre: move the origin to the middle, scale, move back. For 900 x 700 at 4x
    // the centre stays at (450, 350) and the corner (0, 0) lands at (-1350, -1050).
    painter.translate(size.width() / 2.0, size.height() / 2.0);
    painter.scale(zoom, zoom);
    painter.translate(-size.width() / 2.0, -size.height() / 2.0);
    // Fitted with its aspect kept and centred: a 1800 x 1200 picture in 900 x 700 becomes 900 x
    // 600, drawn 50 pixels down.
    const QSizeF fitted = QSizeF(picture.size()).scaled(QSizeF(size), Qt::KeepAspectRatio);
    painter.drawImage(
        QRectF(QPointF((size.width() - fitted.width()) / 2, (size.height() - fitted.height()) / 2),
               fitted),
        picture);
    // Rendered through the same transform as the picture, so the overlay stays aligned with it at
    // every zoom.
    overlay.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    painter.end();
    return canvas;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // Every argument is optional: any second argument other than "light" gives the dark scheme,
    // and the language is stored as given.
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    const bool light = argc > 2 && QByteArray(argv[2]) == "light";
    const QString language = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("english");
    const ColorScheme scheme = light ? ColorScheme::light : ColorScheme::dark;
    QApplication::setPalette(TessaroTheme::palette(scheme));
    // Settings go to a file in the scratch folder, which lives until main returns, so the run
    // writes nothing to the user's own settings.
    QTemporaryDir scratch;
    SettingsStore::ScopedOverride settings(scratch.filePath(QStringLiteral("settings.ini")));
    SettingsStore::open()->setValue(QStringLiteral("appLanguage"), language);
    QDir().mkpath(folder);

    QImage plain(640, 480, QImage::Format_RGB32);
    plain.fill(QColor(90, 120, 160));
    const QString png = scratch.filePath(QStringLiteral("screenshot.png"));
    plain.save(png);
    // A camera whose make and model both show, in a folder deep enough that its path wraps.
    const QString deepFolder = scratch.filePath(
        QStringLiteral("Wedding of Anna and Ben 2024-05-01/Ceremony and Reception/Second camera"));
    QDir().mkpath(deepFolder);
    const QString deepPhoto =
        QDir(deepFolder).filePath(QStringLiteral("NIKON-D70-ceremony-first-kiss-0001.jpg"));
    QFile::copy(testDataPath(QStringLiteral("camera/exiv2-nikon-d70.jpg")), deepPhoto);
    // The same CR3 as the "cr3" case, with its render source marked unavailable.
    AnalysisPhoto unavailable = photoAt(testDataPath(QStringLiteral("raw/Canon-R6-pruned.CR3")));
    unavailable.renderSource = PhotoRenderSource::unavailable();
    // The "no-photo" case passes no photo at all rather than an empty one.
    const QList<std::pair<QString, std::optional<AnalysisPhoto>>> cases{
        {QStringLiteral("camera-jpeg"),
         photoAt(testDataPath(QStringLiteral("camera/exiv2-canon-eos-20d.jpg")))},
        {QStringLiteral("cr3"), photoAt(testDataPath(QStringLiteral("raw/Canon-R6-pruned.CR3")))},
        {QStringLiteral("heic"), photoAt(testDataPath(QStringLiteral("heic/Stonehenge.heic")))},
        {QStringLiteral("png-without-exif"), photoAt(png)},
        {QStringLiteral("missing-photo"), photoAt(scratch.filePath(QStringLiteral("gone.jpg")))},
        {QStringLiteral("unavailable-render-source"), unavailable},
        {QStringLiteral("no-photo"), std::nullopt},
        {QStringLiteral("long-camera-and-path"), photoAt(deepPhoto)},
    };
    for (const auto &[name, photo] : cases) {
        // A fresh panel per case; the layout hands the view to the panel, so both go at the end of
        // each pass.
        QWidget panel;
        panel.setAutoFillBackground(true);
        QPalette colours = panel.palette();
        colours.setColor(QPalette::Window, TessaroTheme::panelBackground(scheme));
        panel.setPalette(colours);
        auto *layout = new QVBoxLayout(&panel);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *view = new InspectorView(InspectorView::Actions{},
                                       InspectorSectionState{true, true, true, true});
        layout->addWidget(view);
        panel.resize(292, 980);
        panel.show();
        view->setPhoto(photo);
        settle(1500);
        // Saved as <language>-<case>.png in the output folder.
        panel.grab().save(QDir(folder).filePath(language + u'-' + name + QStringLiteral(".png")));
    }

    const AnalysisPhoto sony = photoAt(testDataPath(QStringLiteral("camera/DSC_3079.jpg")));
    // Two modes at two zooms give four pictures, named like overlay-highlights-4x.png.
    for (const auto &[mode, modeName] :
         {std::pair{ExposureWarningMode::highlights, QStringLiteral("highlights")},
          std::pair{ExposureWarningMode::shadows, QStringLiteral("shadows")}}) {
        for (const double zoom : {1.0, 4.0}) {
            overlaid(sony, mode, QSize(900, 700), zoom)
                .save(QDir(folder).filePath(
                    QStringLiteral("overlay-%1-%2x.png").arg(modeName).arg(int(zoom))));
        }
    }
    return 0;
}
