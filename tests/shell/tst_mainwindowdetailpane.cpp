#include "analysis/AnalysisStorage.h"
#include "platform/SettingsStore.h"
#include "review/DetailView.h"
#include "review/FilmstripModel.h"
#include "review/FilmstripView.h"
#include "shell/MainWindow.h"
#include "shell/MainWindowController.h"
#include "shell/StoreMainWindowWorkspace.h"
#include "storage/AnalysisStorageChoiceSheet.h"
#include "workspace/ReviewWorkspaceStore.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

// The detail pane in a whole window over the real workspace store.
class MainWindowDetailPaneTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void filmstripClickSelectsInTheStore();
};

void MainWindowDetailPaneTest::filmstripClickSelectsInTheStore()
{
    QTemporaryDir settingsDir;
    SettingsStore::ScopedOverride settings(settingsDir.filePath(QStringLiteral("settings.ini")));
    SettingsStore::open()->setValue(QStringLiteral("appLanguage"), QStringLiteral("english"));
    QTemporaryDir scratch;
    const QString photos = scratch.filePath(QStringLiteral("Burst"));
    QVERIFY(QDir().mkpath(photos));
    // A burst of six kept with its photo folder by an earlier analysis.
    QJsonArray records;
    QStringList paths;
    for (int i = 0; i < 6; ++i) {
        const QString name = QStringLiteral("IMG_%1.jpg").arg(i);
        paths << photos + u'/' + name;
        QFile file(paths.last());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not really a photo");
        records.append(QJsonObject{{"path", paths.last()}, {"filename", name}});
    }
    const QString output =
        AnalysisStorageResolver().locations(photos, AnalysisStorageMode::portable).outputDirectory;
    QVERIFY(QDir().mkpath(output));
    {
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

    auto *workspace = new StoreMainWindowWorkspace(scratch.filePath(QStringLiteral("bundle")));
    auto *window =
        new MainWindow(std::unique_ptr<MainWindowWorkspace>(workspace), QStringLiteral("english"));
    QPointer<MainWindow> guard(window);
    window->resize(1280, 800);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));

    window->controller()->dropDirectory(photos);
    QTRY_VERIFY(window->storageChoiceSheet());
    AnalysisStorageChoiceSheet *sheet = window->storageChoiceSheet();
    sheet->setSelectedMode(AnalysisStorageMode::portable);
    for (QPushButton *button : sheet->choiceButtons()) {
        if (button->text() == QStringLiteral("Open Existing"))
            button->click();
    }
    QTRY_COMPARE(workspace->state().kind(), WorkspaceState::Kind::ready);
    QTRY_VERIFY(workspace->store().currentPhoto().has_value());

    auto *pane = window->findChild<DetailView *>();
    QVERIFY(pane);
    FilmstripView *strip = pane->filmstrip();
    QVERIFY(strip && strip->isVisible());
    FilmstripModel *model = strip->filmstripModel();
    QCOMPARE(model->rowCount(), 6);
    QCOMPARE(model->selectedRow(), 0);

    QTest::mouseClick(strip->viewport(), Qt::LeftButton, {},
                      strip->visualRect(model->index(4)).center());
    QCOMPARE(workspace->store().selectedPhotoID(), std::optional(paths.at(4)));
    // The window hands the new selection back down: strip and stage follow.
    QCOMPARE(model->selectedRow(), 4);
    QCOMPARE(pane->previewStage()->values().photo->path, paths.at(4));

    window->close();
    QTRY_VERIFY(!guard);
}

QTEST_MAIN(MainWindowDetailPaneTest)
#include "tst_mainwindowdetailpane.moc"
