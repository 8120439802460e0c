// The export sheet opened on a 10,000-photo session: the time until it is on
// screen (shown_ms), and until every tile of its first screen shows its
// thumbnail (thumbnails_ms), each run with an empty image cache. The photos'
// render files are 40 distinct 1600 x 1067 JPEG files, so the first screen
// decodes as many files as it has tiles. Run: build/bench/bench_exportsheet
#include "export/PhotoExportGridModel.h"
#include "export/PhotoExportSheet.h"
#include "imaging/ImageCache.h"
#include "platform/SettingsStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

// Rows in the session; with 40 distinct files, each file stands behind 250 photos.
constexpr int sessionSize = 10000;
constexpr int distinctFiles = 40;

// Writes the render files and returns their paths in order. File i's gradient starts at hue 9 * i,
// so file 39 runs from hue 351 to (351 + 120) % 360 = 111, and no two files are alike.
QStringList renderFiles(const QTemporaryDir &dir)
{
    QStringList files;
    for (int i = 0; i < distinctFiles; ++i) {
        QImage image(1600, 1067, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, 1600, 1067);
        gradient.setColorAt(0, QColor::fromHsv(i * 9, 160, 200));
        gradient.setColorAt(1, QColor::fromHsv((i * 9 + 120) % 360, 200, 90));
        painter.fillRect(image.rect(), gradient);
        painter.end();
        files.append(dir.filePath(QStringLiteral("render_%1.jpg").arg(i)));
        image.save(files.last(), "JPEG", 85);
    }
    return files;
}

void BM_OpenExportSheet(benchmark::State &state)
{
    QTemporaryDir settingsDir;
    SettingsStore::ScopedOverride settings(settingsDir.filePath(QStringLiteral("settings.ini")));
    QTemporaryDir dir;
    const QStringList files = renderFiles(dir);
    PhotoExportSheetInputs inputs;
    for (int i = 0; i < sessionSize; ++i) {
        AnalysisPhoto photo;
        photo.path = QStringLiteral("/shoot/DSC_%1.NEF").arg(i);
        photo.filename = QFileInfo(photo.path).fileName();
        // Photo i renders from files[i % 40], so photos 0, 40 and 80 share render_0.jpg.
        photo.renderSource = PhotoRenderSource::derivative(files[i % distinctFiles]);
        photo.decision = ReviewDecision{4, true, false, false};
        inputs.photos.append(photo);
    }
    inputs.totalPhotoCount = sessionSize;
    inputs.ratedPhotoCount = sessionSize;
    inputs.destinationURL = QStringLiteral("/shoot_bv_selected");

    // One value per iteration; the counters report their medians.
    std::vector<double> shown, thumbnails;
    for (auto _ : state) {
        // A new cache in each iteration, so every run decodes the JPEG files again instead of
        // finding thumbnails left by an earlier run.
        ImageCache cache;
        QElapsedTimer timer;
        timer.start();
        PhotoExportSheet sheet({}, &cache);
        sheet.setInputs(inputs);
        sheet.show();
        // shown_ms includes one pass over the events pending after show().
        QApplication::processEvents();
        shown.push_back(timer.nsecsElapsed() / 1e6);
        auto *grid = sheet.findChild<QListView *>(QStringLiteral("brinvale.export-photo-grid"));
        // True once every row whose visual rect meets the viewport has a non-null decoration
        // image. Rows are checked in model order and the scan stops at the first row off screen,
        // so the first screen is the rows before that one; when row 0 itself is off screen the
        // answer is false and the wait goes on.
        const auto firstScreenLoaded = [&] {
            const QRect visible = grid->viewport()->rect();
            for (int row = 0; row < grid->model()->rowCount(); ++row) {
                const QModelIndex index = grid->model()->index(row, 0);
                if (!grid->visualRect(index).intersects(visible))
                    return row > 0;
                if (index.data(Qt::DecorationRole).value<QImage>().isNull())
                    return false;
            }
            return true;
        };
        // Between checks this waits at most 5 ms for further events, so the finish is seen within
        // about that margin.
        while (!firstScreenLoaded())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        thumbnails.push_back(timer.nsecsElapsed() / 1e6);
    }
    // With 5 iterations each sorted vector holds 5 entries, and index 5 / 2 = 2 is the median.
    std::sort(shown.begin(), shown.end());
    std::sort(thumbnails.begin(), thumbnails.end());
    state.counters["shown_ms"] = shown[shown.size() / 2];
    state.counters["thumbnails_ms"] = thumbnails[thumbnails.size() / 2];
}
BENCHMARK(BM_OpenExportSheet)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
