#include "HelperTestFolder.h"

#include "analysis/AnalysisStorage.h"
#include "analysis/ReviewStateReader.h"
#include "platform/SettingsStore.h"
#include "shell/MainWindow.h"
#include "shell/MainWindowController.h"
#include "shell/StoreMainWindowWorkspace.h"
#include "storage/AnalysisStorageChoiceSheet.h"
#include "support/StoreWindow.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

// The whole application on a small folder: the window starts the helper this
// build made, shows its groups, and a rating key reaches the review-state file.
namespace {

// A guard against a hang, not a bound on speed: beside busy loops at normal
// priority a whole run of the helper takes many times its usual time.
constexpr int helperRunLimitMs = 120000;

} // namespace

class HelperWindowTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void groupsAppearAndARatingIsSaved();
    void analysesAndUpdatesAgainAndAgain();
};

void HelperWindowTest::groupsAppearAndARatingIsSaved()
{
    HelperTestFolder folder;
    QVERIFY(folder.isValid());
    SettingsStore::ScopedOverride settings(folder.scratch(QStringLiteral("settings.ini")));
    SettingsStore::open()->setValue(QStringLiteral("appLanguage"), QStringLiteral("english"));
    const QDateTime start(QDate(2024, 8, 3), QTime(16, 30), Qt::UTC);
    QVERIFY(folder.write(QStringLiteral("a1.jpg"), jpegTakenAt(start, 320, 240, 1)));
    QVERIFY(folder.write(QStringLiteral("a2.jpg"), jpegTakenAt(start.addSecs(3), 320, 240, 2)));
    QVERIFY(folder.write(QStringLiteral("b1.jpg"), jpegTakenAt(start.addSecs(7200), 320, 240, 3)));
    QVERIFY(folder.write(QStringLiteral("b2.jpg"), jpegTakenAt(start.addSecs(7260), 320, 240, 4)));

    StoreWindow storeWindow(std::make_unique<StoreMainWindowWorkspace>(folder.bundleLocation()));
    MainWindow *window = storeWindow.window();
    QVERIFY(QTest::qWaitForWindowExposed(window));

    window->controller()->dropDirectory(folder.photos());
    QTRY_VERIFY(window->storageChoiceSheet());
    AnalysisStorageChoiceSheet *sheet = window->storageChoiceSheet();
    sheet->setSelectedMode(AnalysisStorageMode::portable);
    QCOMPARE(sheet->choiceButtons().first()->text(), QStringLiteral("Analyze"));
    sheet->choiceButtons().first()->click();

    QTRY_COMPARE_WITH_TIMEOUT(window->workspace()->analysis().state().kind(),
                              WorkspaceState::Kind::ready, helperRunLimitMs);
    // Where the run showed a photo, the window asks where to go on; staying is fine.
    if (QMessageBox *alert = window->completionAlert()) {
        QTest::keyClick(alert, Qt::Key_Escape);
        QTRY_VERIFY(!window->completionAlert());
    }
    const ReviewAreaValues review = window->workspace()->review().reviewArea();
    QStringList groups;
    for (const AnalysisGroup &group : review.groups) {
        if (group.id.startsWith(QLatin1String("group_"))) {
            QStringList names;
            for (const AnalysisPhoto &photo : group.photos)
                names << photo.filename;
            groups << names.join(u'+');
        }
    }
    QCOMPARE(groups, QStringList({"a1.jpg+a2.jpg", "b1.jpg+b2.jpg"}));

    // The key rates the photo on show, whichever the window chose.
    const std::optional<QString> shown = review.selectedPhotoID;
    QVERIFY(shown);
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QTest::keySequence(window->windowHandle(), QKeySequence(Qt::Key_3));

    const QString statePath = AnalysisStorageResolver()
                                  .locations(folder.photos(), AnalysisStorageMode::portable)
                                  .outputDirectory +
                              QStringLiteral("/review-state.json");
    QTRY_VERIFY(QFile::exists(statePath));
    const Result<QHash<QString, ReviewDecision>> saved =
        ReviewStateReader::loadDecisions(statePath);
    QVERIFY(saved);
    QCOMPARE(saved.value().value(*shown).rating, std::optional<qint64>(3));
    window->close();
    QTRY_VERIFY(!storeWindow.window());
}

// Every analysis and every update of a folder goes through the background hand-backs (the
// folder's judgement, the analysis load, its indexes); one window does it again and again.
void HelperWindowTest::analysesAndUpdatesAgainAndAgain()
{
    HelperTestFolder folder;
    QVERIFY(folder.isValid());
    SettingsStore::ScopedOverride settings(folder.scratch(QStringLiteral("settings.ini")));
    SettingsStore::open()->setValue(QStringLiteral("appLanguage"), QStringLiteral("english"));
    const QStringList cameraPhotos = {"DSC_3079.jpg", "exiv2-canon-eos-20d.jpg",
                                      "exiv2-nikon-d70.jpg", "exiv2-sony-dsc-w7.jpg"};
    for (const QString &name : cameraPhotos)
        QVERIFY(folder.copyTestData(QStringLiteral("camera/") + name));

    StoreWindow storeWindow(std::make_unique<StoreMainWindowWorkspace>(folder.bundleLocation()));
    MainWindow *window = storeWindow.window();
    QVERIFY(QTest::qWaitForWindowExposed(window));

    int photos = int(cameraPhotos.size());
    const QDateTime start(QDate(2024, 8, 3), QTime(16, 30), Qt::UTC);
    for (int round = 0; round < 6; ++round) {
        // Every other round brings a new photo, so the folder is found changed and updated;
        // the rounds between analyse an unchanged folder again.
        QString choice = QStringLiteral("Analyze Again");
        if (round == 0) {
            choice = QStringLiteral("Analyze");
        } else if (round % 2) {
            QVERIFY(folder.write(QStringLiteral("new%1.jpg").arg(round),
                                 jpegTakenAt(start.addSecs(600 * round), 320, 240, round)));
            ++photos;
            choice = QStringLiteral("Update Analysis");
        }
        window->controller()->dropDirectory(folder.photos());
        QTRY_VERIFY_WITH_TIMEOUT(window->storageChoiceSheet(), 15000);
        AnalysisStorageChoiceSheet *sheet = window->storageChoiceSheet();
        sheet->setSelectedMode(AnalysisStorageMode::portable);
        QPushButton *button = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (QPushButton *candidate : sheet->choiceButtons()) {
                    if (candidate->text() == choice)
                        button = candidate;
                }
                return button != nullptr;
            }(),
            15000);
        // The window shows the last analysis until the new run starts: the round ends with a
        // run seen under way and then ready.
        bool sawRun = false;
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] {
            sawRun |=
                window->workspace()->analysis().state().kind() == WorkspaceState::Kind::analyzing;
        });
        watch.start(0);
        button->click();
        QTRY_VERIFY_WITH_TIMEOUT(sawRun && window->workspace()->analysis().state().kind() ==
                                               WorkspaceState::Kind::ready,
                                 helperRunLimitMs);
        watch.stop();
        if (QMessageBox *alert = window->completionAlert()) {
            QTest::keyClick(alert, Qt::Key_Escape);
            QTRY_VERIFY(!window->completionAlert());
        }
        int shown = 0;
        for (const AnalysisGroup &group : window->workspace()->review().reviewArea().groups)
            shown += int(group.photos.size());
        QCOMPARE(shown, photos);
    }
    QVERIFY(storeWindow.window());
    QVERIFY(window->isVisible());
    window->close();
    QTRY_VERIFY(!storeWindow.window());
}

QTEST_MAIN(HelperWindowTest)
#include "tst_helperwindow.moc"
