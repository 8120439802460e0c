/*
 * Runs a whole, shown MainWindow over the real workspace store to check the detail pane.
 * BurstWindow writes six placeholder files and, in the folder's portable analysis location, an
 * analysis.json that puts all six in one group; then it drops the folder on the window, clicks
 * "Open Existing" on the storage sheet and waits until the workspace is ready with a current
 * photo. One test clicks a filmstrip cell and checks that the store's selection flows back to the
 * strip and the preview stage. The other installs a read-ahead prefetch and checks that its
 * requests match ReviewReadAhead::requests for the current position, both at first and after a
 * click.
 */
#include "analysis/AnalysisStorage.h"
#include "platform/SettingsStore.h"
#include "review/DetailView.h"
#include "review/FilmstripModel.h"
#include "review/FilmstripView.h"
#include "review/ReviewReadAhead.h"
#include "shell/MainWindow.h"
#include "shell/MainWindowController.h"
#include "shell/StoreMainWindowWorkspace.h"
#include "storage/AnalysisStorageChoiceSheet.h"
#include "support/StoreWindow.h"
#include "workspace/ReviewWorkspaceStore.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A shown window over the real workspace store with a burst of six kept with
// its photo folder by an earlier analysis and opened as "Open Existing" opens it.
struct BurstWindow
{
    // settingsDir is declared before settings because members are built in declaration order and
    // the override needs its path.
    QTemporaryDir settingsDir;
    SettingsStore::ScopedOverride settings{settingsDir.filePath(QStringLiteral("settings.ini"))};
    QTemporaryDir scratch;
    QStringList paths;
    // Declared last, so the window is destroyed before the temporary folders and the settings
    // override.
    std::unique_ptr<StoreWindow> shown;

    // Null before open() and once the shown window has gone after close, which the tests wait for.
    MainWindow *window() const { return shown ? shown->window() : nullptr; }
    // Valid only after open() has created the window.
    ReviewWorkspaceStore &store() const { return shown->store(); }

    // A failing QVERIFY here returns only from open(), so each caller checks currentTestFailed
    // afterwards.
    void open()
    {
        // English makes the "Open Existing" button text below match.
        SettingsStore::open()->setValue(QStringLiteral("appLanguage"), QStringLiteral("english"));
        const QString photos = scratch.filePath(QStringLiteral("Burst"));
        QVERIFY(QDir().mkpath(photos));
        QJsonArray records;
        for (int i = 0; i < 6; ++i) {
            const QString name = QStringLiteral("IMG_%1.jpg").arg(i);
            paths << photos + u'/' + name;
            QFile file(paths.last());
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The contents are never decoded; grouping comes from the analysis.json written below.
            file.write("not really a photo");
            records.append(QJsonObject{{"path", paths.last()}, {"filename", name}});
        }
        // The portable output directory for the photo folder, which is where the portable choice
        // on the sheet looks.
        const QString output = AnalysisStorageResolver()
                                   .locations(photos, AnalysisStorageMode::portable)
                                   .outputDirectory;
        QVERIFY(QDir().mkpath(output));
        {
            // One group, "group_1", holding all six records, with summary counts that match.
            const QJsonObject analysis{
                {"summary",
                 QJsonObject{{"total_photos", 6}, {"grouped_count", 6}, {"ungrouped_count", 0}}},
                {"groups", QJsonArray{QJsonObject{{"id", "group_1"}, {"photos", records}}}},
                {"ungrouped", QJsonArray()},
                {"sourceRoot", photos},
                {"reviewStatePath", QString(output + QStringLiteral("/review-state.json"))}};
            QFile file(output + QStringLiteral("/analysis.json"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QJsonDocument(analysis).toJson());
        }

        shown = std::make_unique<StoreWindow>(
            std::make_unique<StoreMainWindowWorkspace>(scratch.filePath(QStringLiteral("bundle"))),
            QSize(1280, 800));
        QVERIFY(QTest::qWaitForWindowExposed(window()));

        // A dropped folder goes to the storage sheet without the folder chooser.
        window()->controller()->dropDirectory(photos);
        QTRY_VERIFY(window()->storageChoiceSheet());
        AnalysisStorageChoiceSheet *sheet = window()->storageChoiceSheet();
        // Portable mode matches where the analysis above was written.
        sheet->setSelectedMode(AnalysisStorageMode::portable);
        // Only a button titled "Open Existing" is clicked; if none exists, the wait for ready
        // below times out and fails.
        for (QPushButton *button : sheet->choiceButtons()) {
            if (button->text() == QStringLiteral("Open Existing"))
                button->click();
        }
        QTRY_COMPARE(shown->workspace().analysis().state().kind(), WorkspaceState::Kind::ready);
        QTRY_VERIFY(store().currentPhoto().has_value());
    }

    // Null when no detail pane is present.
    FilmstripView *strip() const
    {
        auto *pane = window()->findChild<DetailView *>();
        return pane ? pane->filmstrip() : nullptr;
    }
};

} // namespace

// The detail pane in a whole window over the real workspace store.
class MainWindowDetailPaneTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void filmstripClickSelectsInTheStore();
    void paneReadsAheadThroughTheWindowsPrefetch();
};

void MainWindowDetailPaneTest::filmstripClickSelectsInTheStore()
{
    BurstWindow burst;
    burst.open();
    // open() failed, so stop here.
    if (QTest::currentTestFailed())
        return;
    auto *pane = burst.window()->findChild<DetailView *>();
    QVERIFY(pane);
    FilmstripView *strip = pane->filmstrip();
    QVERIFY(strip && strip->isVisible());
    FilmstripModel *model = strip->filmstripModel();
    QCOMPARE(model->rowCount(), 6);
    // The first photo starts selected.
    QCOMPARE(model->selectedRow(), 0);

    // Clicks the centre of row 4's cell.
    QTest::mouseClick(strip->viewport(), Qt::LeftButton, {},
                      strip->visualRect(model->index(4)).center());
    // The store identifies a photo by its path.
    QCOMPARE(burst.store().selectedPhotoID(), std::optional(burst.paths.at(4)));
    // The window hands the new selection back down: strip and stage follow.
    QCOMPARE(model->selectedRow(), 4);
    QCOMPARE(pane->previewStage()->values().photo->path, burst.paths.at(4));

    // Closing must lead to the window going away; the wait fails otherwise.
    burst.window()->close();
    QTRY_VERIFY(!burst.window());
}

void MainWindowDetailPaneTest::paneReadsAheadThroughTheWindowsPrefetch()
{
    // Outlives the window that calls into it.
    QList<ReviewReadAheadRequest> requests;
    BurstWindow burst;
    burst.open();
    if (QTest::currentTestFailed())
        return;
    const ReviewWorkspaceStore &store = burst.store();
    // The callback only records each request, through a reference to the list above.
    burst.window()->setReadAheadPrefetch([&](const QStringList &paths, QSize size) {
        requests << ReviewReadAheadRequest{paths, size};
    });
    // The pane is built anew with it and reads ahead around the current photo.
    QCOMPARE(requests, ReviewReadAhead::requests(store.currentGroup(), store.currentPhoto(),
                                                 store.reviewGroups()));
    // Non-empty, so the comparison above can't pass just because both sides are empty.
    QVERIFY(!requests.isEmpty());

    // Cleared, so only the requests the click causes are compared.
    requests.clear();
    FilmstripView *strip = burst.strip();
    QVERIFY(strip && strip->isVisible());
    QTest::mouseClick(strip->viewport(), Qt::LeftButton, {},
                      strip->visualRect(strip->filmstripModel()->index(3)).center());
    QCOMPARE(store.currentPhoto()->path, burst.paths.at(3));
    // After selecting row 3, the requests are the ones computed for the new position.
    QCOMPARE(requests, ReviewReadAhead::requests(store.currentGroup(), store.currentPhoto(),
                                                 store.reviewGroups()));
}

QTEST_MAIN(MainWindowDetailPaneTest)
#include "tst_mainwindowdetailpane.moc"
