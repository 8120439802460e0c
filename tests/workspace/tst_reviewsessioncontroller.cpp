/*
 * Tests how ReviewSessionController keeps track of the storage mode, the last photo folder and the
 * bookmarks it stores in settings, and also a selection round trip through AppSettings. One
 * temporary directory lives as long as the test object and is shared by all tests. Before each
 * test, init deletes the settings file the previous test left behind and then installs a fresh
 * override on it. Only the controller's outcomes are checked: its getters, raw stored keys and
 * bookmark resolution.
 */
#include "common/AppSettings.h"
#include "platform/SettingsStore.h"
#include "workspace/ReviewSelectionController.h"
#include "workspace/ReviewSessionController.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class TestReviewSessionController : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<SettingsStore::ScopedOverride> m_store;

    // Creates an empty file and any missing parent folders under the temporary directory, then
    // returns its full path, so bookmarks to it can be made.
    QString makeFile(const QString &relative)
    {
        const QString path = m_dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        return path;
    }
    // Reads the raw stored value. An invalid QVariant means the key is absent.
    QVariant stored(const QString &key) { return SettingsStore::open()->value(key); }

private Q_SLOTS:
    void init()
    {
        QFile::remove(m_dir.filePath("settings.ini"));
        m_store = std::make_unique<SettingsStore::ScopedOverride>(m_dir.filePath("settings.ini"));
    }
    void cleanup() { m_store.reset(); }

    void storageModeFollowsTheAnalysisFolder_data();
    void storageModeFollowsTheAnalysisFolder();
    void registerLoadedAnalysis();
    void rememberStorageChoice();
    void selectionSurvivesARelaunch();
};

// Only the first row is portable, where analysis.json sits directly in the dotted lower-case
// folder. A deeper file, different capitalisation or a missing dot all give managed.
void TestReviewSessionController::storageModeFollowsTheAnalysisFolder_data()
{
    QTest::addColumn<QString>("analysisPath");
    QTest::addColumn<AnalysisStorageMode>("mode");
    QTest::newRow("portable session")
        << "/photos/Shoot/.tessaro/analysis.json" << AnalysisStorageMode::portable;
    QTest::newRow("managed session")
        << "/data/Brinvale/Sessions/abc/analysis.json" << AnalysisStorageMode::managed;
    QTest::newRow("deeper than .tessaro")
        << "/photos/.tessaro/old/analysis.json" << AnalysisStorageMode::managed;
    QTest::newRow("capitalised") << "/photos/.Tessaro/analysis.json"
                                 << AnalysisStorageMode::managed;
    QTest::newRow("without the dot")
        << "/photos/tessaro/analysis.json" << AnalysisStorageMode::managed;
}

void TestReviewSessionController::storageModeFollowsTheAnalysisFolder()
{
    QFETCH(QString, analysisPath);
    QFETCH(AnalysisStorageMode, mode);

    ReviewSessionController controller;
    // Starting from the opposite mode shows that registerLoadedAnalysis sets the mode instead of
    // leaving the previous one in place.
    controller.setStorageMode(mode == AnalysisStorageMode::portable
                                  ? AnalysisStorageMode::managed
                                  : AnalysisStorageMode::portable);
    controller.registerLoadedAnalysis(analysisPath, std::nullopt, false);
    QCOMPARE(controller.storageMode(), mode);
    // Nothing is written without `remember`.
    QVERIFY(!stored(ReviewSessionController::analysisBookmarkKey).isValid());
}

void TestReviewSessionController::registerLoadedAnalysis()
{
    const QString analysis = makeFile("Shoot/.tessaro/analysis.json");
    const QString shoot = m_dir.filePath("Shoot");

    ReviewSessionController controller;
    // A new controller starts with no folder, managed mode and no bookmark access.
    QCOMPARE(controller.lastSourceDirectory(), std::nullopt);
    QCOMPARE(controller.storageMode(), AnalysisStorageMode::managed);
    QCOMPARE(controller.analysisBookmarkAccess(), nullptr);

    // With the last argument true, the folder, the portable mode and a bookmark to the analysis
    // file are all recorded.
    controller.registerLoadedAnalysis(analysis, shoot, true);
    QCOMPARE(controller.lastSourceDirectory(), shoot);
    QCOMPARE(controller.storageMode(), AnalysisStorageMode::portable);
    // The stored bookmark equals the path's UTF-8 bytes.
    QCOMPARE(stored(ReviewSessionController::analysisBookmarkKey).toByteArray(), analysis.toUtf8());
    // The bookmark resolves back to the file for the storage sheet.
    const auto settings = SettingsStore::open();
    const auto resolved = SecurityScopedBookmarks::resolveURL(
        ReviewSessionController::analysisBookmarkKey, *settings);
    QVERIFY(resolved);
    QCOMPARE(resolved->url(), analysis);

    // A document without a photo folder keeps the last one.
    controller.registerLoadedAnalysis(analysis, std::nullopt, false);
    QCOMPARE(controller.lastSourceDirectory(), shoot);

    // A bookmark that cannot be made removes the earlier one.
    controller.registerLoadedAnalysis(m_dir.filePath("gone/analysis.json"), std::nullopt, true);
    QVERIFY(!stored(ReviewSessionController::analysisBookmarkKey).isValid());
    QCOMPARE(controller.storageMode(), AnalysisStorageMode::managed);
}

void TestReviewSessionController::rememberStorageChoice()
{
    const QString shoot = QFileInfo(makeFile("Shoot/a.jpg")).path();
    ReviewSessionController controller;

    // The last argument decides whether the mode is saved as the default. With false, the folder,
    // the mode and the folder bookmark are kept, but no mode key is written.
    controller.rememberStorageChoice(shoot, AnalysisStorageMode::portable, false);
    QCOMPARE(controller.lastSourceDirectory(), shoot);
    QCOMPARE(controller.storageMode(), AnalysisStorageMode::portable);
    QCOMPARE(stored(ReviewSessionController::sourceDirectoryBookmarkKey).toByteArray(),
             shoot.toUtf8());
    QVERIFY(!stored(QStringLiteral("analysisStorageMode")).isValid());
    QCOMPARE(AppSettings::restoreAnalysisStorageMode(), AnalysisStorageMode::managed);

    // With true, the mode is stored as the string portable and is read back by
    // restoreAnalysisStorageMode.
    controller.rememberStorageChoice(shoot, AnalysisStorageMode::portable, true);
    QCOMPARE(stored(QStringLiteral("analysisStorageMode")).toString(), QStringLiteral("portable"));
    QCOMPARE(AppSettings::restoreAnalysisStorageMode(), AnalysisStorageMode::portable);

    // A folder that does not exist is still kept as the last folder, but its bookmark is removed,
    // and the managed choice replaces the saved default.
    controller.rememberStorageChoice(m_dir.filePath("Missing"), AnalysisStorageMode::managed, true);
    QCOMPARE(controller.lastSourceDirectory(), m_dir.filePath("Missing"));
    QVERIFY(!stored(ReviewSessionController::sourceDirectoryBookmarkKey).isValid());
    QCOMPARE(AppSettings::restoreAnalysisStorageMode(), AnalysisStorageMode::managed);
}

void TestReviewSessionController::selectionSurvivesARelaunch()
{
    // The first group has no photos and the second holds a.jpg and b.jpg.
    QList<AnalysisGroup> groups(2);
    groups[0].id = QStringLiteral("group_1");
    groups[1].id = QStringLiteral("group_2");
    for (const char *path : {"/s/a.jpg", "/s/b.jpg"}) {
        AnalysisPhoto photo;
        photo.path = QString::fromUtf8(path);
        groups[1].photos.append(photo);
    }
    const QString analysis = QStringLiteral("/sessions/x/analysis.json");

    ReviewSelectionController before;
    before.reset(groups);
    // Moving to the next group and then the next photo must end on b.jpg, as the final check
    // expects.
    before.selectNextGroup(groups);
    before.selectNextPhoto(groups);
    AppSettings::rememberSessionSelection(analysis, before.selectedGroupID, before.selectedPhotoID);

    ReviewSelectionController after;
    after.reset(groups);
    const auto remembered = AppSettings::restoreSessionSelection(analysis);
    QVERIFY(remembered);
    // restore on a fresh controller over the same groups must give a state equal to before.
    after.restore(remembered->selectedGroupID, remembered->selectedPhotoID, groups);
    QCOMPARE(after, before);
    QCOMPARE(after.selectedPhotoID, QStringLiteral("/s/b.jpg"));
}

QTEST_GUILESS_MAIN(TestReviewSessionController)
#include "tst_reviewsessioncontroller.moc"
