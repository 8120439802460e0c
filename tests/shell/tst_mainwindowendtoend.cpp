/*
 * Runs a whole MainWindow over the real workspace store, with FakeTessaroBundle as the helper
 * process. The first test drops a fresh folder, takes the only "Analyze" choice, and lets a
 * scripted scenario report progress and an inventory, pause, write analysis.json and report the
 * result; it then expects the ready state and a completion alert, which Escape dismisses while the
 * viewed photo stays selected. The second test writes an analysis into the folder's portable
 * location ahead of time and expects the sheet to offer "Open Existing". Both tests keep settings
 * in a temporary file with the language set to English so that visible texts can be compared.
 */
#include "analysis/AnalysisRunner.h"
#include "analysis/AnalysisStorage.h"
#include "platform/SettingsStore.h"
#include "shell/MainWindow.h"
#include "shell/MainWindowController.h"
#include "shell/StoreMainWindowWorkspace.h"
#include "storage/AnalysisStorageChoiceSheet.h"
#include "support/FakeTessaro.h"
#include "support/StoreWindow.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Wraps an event as one stdout JSON line for the scenario's steps.
QJsonObject line(const QJsonObject &event)
{
    return {{"json", event}, {"stream", "stdout"}};
}

// A photo folder holding one file, a.jpg, and the analysis of it that a run keeps with the
// folder.
struct OnePhotoFolder
{
    // Works out the portable output directory up front, then creates the folder and a.jpg in it.
    explicit OnePhotoFolder(const QString &folder)
        : photos(folder), photo(folder + QStringLiteral("/a.jpg")),
          output(AnalysisStorageResolver()
                     .locations(folder, AnalysisStorageMode::portable)
                     .outputDirectory)
    {
        QDir().mkpath(photos);
        QFile file(photo);
        // True only if the file opened and at least one byte was written; the tests check this,
        // since a constructor cannot QVERIFY.
        created = file.open(QIODevice::WriteOnly) && file.write("not really a photo") > 0;
    }

    QJsonObject photoRecord() const { return {{"path", photo}, {"filename", "a.jpg"}}; }
    QString reviewStatePath() const { return output + QStringLiteral("/review-state.json"); }
    // One group with the single photo, and a review-state path inside the output directory.
    QJsonObject analysis() const
    {
        return {{"summary",
                 QJsonObject{{"total_photos", 1}, {"grouped_count", 1}, {"ungrouped_count", 0}}},
                {"groups",
                 QJsonArray{QJsonObject{{"id", "group_1"}, {"photos", QJsonArray{photoRecord()}}}}},
                {"ungrouped", QJsonArray()},
                {"sourceRoot", photos},
                {"reviewStatePath", reviewStatePath()}};
    }

    QString photos;
    QString photo;
    QString output;
    bool created = false;
};

} // namespace

// A whole window against the real workspace store and a fake helper process.
class MainWindowEndToEndTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void droppedFolderIsAnalysedAndAsksWhereToContinue();
    void folderWithEarlierAnalysisOffersToOpenIt();
};

void MainWindowEndToEndTest::droppedFolderIsAnalysedAndAsksWhereToContinue()
{
    QTemporaryDir settingsDir;
    // Keeps settings in a temporary file for the length of the test.
    SettingsStore::ScopedOverride settings(settingsDir.filePath(QStringLiteral("settings.ini")));
    SettingsStore::open()->setValue(QStringLiteral("appLanguage"), QStringLiteral("english"));
    FakeTessaroBundle bundle;
    QVERIFY(bundle.isValid());
    const OnePhotoFolder folder(bundle.scratch(QStringLiteral("Wedding")));
    QVERIFY(folder.created);
    const QString &photos = folder.photos;
    const QString &photo = folder.photo;
    const QString &output = folder.output;
    const QJsonObject photoRecord = folder.photoRecord();
    const QJsonObject analysis = folder.analysis();
    // The steps run in order: a progress event, a complete inventory (current and total are both
    // 1), a 0.3 s pause, writing analysis.json, then a result naming the analysis in the output
    // directory.
    bundle.setScenario(
        {{"steps",
          QJsonArray{
              line({{"type", "progress"}, {"stage", "scan"}, {"message", "Scanning"}}),
              line({{"type", "inventory"},
                    {"sourceRoot", photos},
                    {"statePath", folder.reviewStatePath()},
                    {"photos", QJsonArray{photoRecord}},
                    {"current", 1},
                    {"total", 1},
                    {"isComplete", true}}),
              QJsonObject{{"sleep", 0.3}},
              QJsonObject{{"writeFile", "analysis.json"},
                          {"text", QString::fromUtf8(QJsonDocument(analysis).toJson())}},
              line({{"type", "result"},
                    {"analysisPath", QString(output + QStringLiteral("/analysis.json"))}})}}});

    StoreWindow shown(std::make_unique<StoreMainWindowWorkspace>(bundle.bundleLocation()));
    MainWindow *window = shown.window();

    // A dropped folder goes straight to the storage choice sheet.
    window->controller()->dropDirectory(photos);
    QTRY_VERIFY(window->storageChoiceSheet());
    AnalysisStorageChoiceSheet *sheet = window->storageChoiceSheet();
    sheet->setSelectedMode(AnalysisStorageMode::portable);
    // A folder with no earlier analysis offers only the one choice.
    QCOMPARE(sheet->choiceButtons().size(), 1);
    QCOMPARE(sheet->choiceButtons().first()->text(), QStringLiteral("Analyze"));
    sheet->choiceButtons().first()->click();
    // The sheet is gone at once after the click.
    QVERIFY(!window->storageChoiceSheet());

    // Allows up to 20 s for the helper run to finish.
    QTRY_COMPARE_WITH_TIMEOUT(window->workspace()->analysis().state().kind(),
                              WorkspaceState::Kind::ready, 20000);
    QTRY_VERIFY(window->completionAlert());
    QMessageBox *alert = window->completionAlert();
    QCOMPARE(alert->text(), QStringLiteral("Analysis Complete"));
    // The text says the photo viewed during the run now sits in Group 1.
    QCOMPARE(alert->informativeText(),
             QStringLiteral("The photo you were viewing is now in Group 1. Choose where to "
                            "continue reviewing."));
    // Escape is "Stay in Current Group": the viewed photo stays selected.
    QTest::keyClick(alert, Qt::Key_Escape);
    QTRY_VERIFY(!window->completionAlert());
    // Dismissing the alert also clears the prompt.
    QVERIFY(!window->workspace()->analysis().analysisReviewStartPrompt());
    // The photo viewed before is still the current one.
    QCOMPARE(window->workspace()->review().currentPhoto()->path, photo);
    window->close();
    QTRY_VERIFY(!shown.window());
}

void MainWindowEndToEndTest::folderWithEarlierAnalysisOffersToOpenIt()
{
    QTemporaryDir settingsDir;
    SettingsStore::ScopedOverride settings(settingsDir.filePath(QStringLiteral("settings.ini")));
    SettingsStore::open()->setValue(QStringLiteral("appLanguage"), QStringLiteral("english"));
    QTemporaryDir scratch;
    const OnePhotoFolder folder(scratch.filePath(QStringLiteral("Wedding")));
    QVERIFY(folder.created);
    // An analysis kept with the photo folder by an earlier run.
    QVERIFY(QDir().mkpath(folder.output));
    {
        QFile file(folder.output + QStringLiteral("/analysis.json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(folder.analysis()).toJson());
    }

    // No helper scenario is set, since this test stops at the storage sheet.
    StoreWindow shown(
        std::make_unique<StoreMainWindowWorkspace>(scratch.filePath(QStringLiteral("bundle"))));
    MainWindow *window = shown.window();

    // The sheet opens with the earlier analysis judged: it offers to open it.
    window->controller()->dropDirectory(folder.photos);
    QTRY_VERIFY(window->storageChoiceSheet());
    AnalysisStorageChoiceSheet *sheet = window->storageChoiceSheet();
    sheet->setSelectedMode(AnalysisStorageMode::portable);
    QStringList titles;
    for (QPushButton *button : sheet->choiceButtons())
        titles << button->text();
    // On failure, the message lists the titles that were offered.
    QVERIFY2(titles.contains(QStringLiteral("Open Existing")), qPrintable(titles.join(u',')));
    window->close();
    QTRY_VERIFY(!shown.window());
}

QTEST_MAIN(MainWindowEndToEndTest)
#include "tst_mainwindowendtoend.moc"
