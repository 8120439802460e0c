#include "platform/SettingsStore.h"
#include "shell/MainWindow.h"
#include "shell/MainWindowController.h"
#include "shell/StoreMainWindowWorkspace.h"
#include "storage/AnalysisStorageChoiceSheet.h"
#include "support/HeldFolderJudgements.h"
#include "support/StoreWindow.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Whether the window shows the view of that object name.
bool shows(const MainWindow *window, const char *name)
{
    const QWidget *view = window->findChild<QWidget *>(QLatin1String(name));
    return view && view->isVisible();
}

} // namespace

// Choosing a folder in a whole window over the real workspace store, while the folder's
// judgement has not arrived yet.
class MainWindowFolderJudgingTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void preparingUntilTheFolderChosenLastIsJudged();
    void preparingWhileTheLaunchSessionIsRead();
};

void MainWindowFolderJudgingTest::preparingUntilTheFolderChosenLastIsJudged()
{
    QTemporaryDir scratch;
    SettingsStore::ScopedOverride settings(scratch.filePath(QStringLiteral("settings.ini")));
    SettingsStore::open()->setValue(QStringLiteral("appLanguage"), QStringLiteral("english"));
    const QString a = scratch.filePath(QStringLiteral("A"));
    const QString b = scratch.filePath(QStringLiteral("B"));
    QVERIFY(QDir().mkpath(a) && QDir().mkpath(b));

    HeldFolderJudgements judgements;
    ReviewWorkspaceEnvironment environment;
    environment.processEnvironment = QProcessEnvironment();
    environment.judgeFolder = judgements.held();
    StoreWindow shown(std::make_unique<StoreMainWindowWorkspace>(
        scratch.filePath(QStringLiteral("bundle")), environment));
    MainWindow *window = shown.window();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QVERIFY(shows(window, "brinvale.empty-workspace"));

    // A is chosen: the centre column is preparing it at once, before any judgement.
    window->controller()->dropDirectory(a);
    QVERIFY(shows(window, "brinvale.analysis-preparing"));
    QVERIFY(!shows(window, "brinvale.empty-workspace"));
    QVERIFY(!window->storageChoiceSheet());

    // B is chosen before A's judgement arrives; A's then comes and is dropped.
    window->controller()->dropDirectory(b);
    judgements.arrive(0);
    QCoreApplication::processEvents();
    QVERIFY(shows(window, "brinvale.analysis-preparing"));
    QVERIFY(!window->storageChoiceSheet());

    // B's judgement: its storage choice over the empty workspace, and nothing of A.
    judgements.arrive(1);
    QTRY_VERIFY(window->storageChoiceSheet());
    QCOMPARE(window->storageChoiceSheet()->sourceDirectory(), b);
    QVERIFY(shows(window, "brinvale.empty-workspace"));
    QVERIFY(!shows(window, "brinvale.analysis-preparing"));

    window->close();
    QTRY_VERIFY(!shown.window());
}

void MainWindowFolderJudgingTest::preparingWhileTheLaunchSessionIsRead()
{
    QTemporaryDir scratch;
    SettingsStore::ScopedOverride settings(scratch.filePath(QStringLiteral("settings.ini")));
    SettingsStore::open()->setValue(QStringLiteral("appLanguage"), QStringLiteral("english"));
    const QString analysis = writeKeptAnalysis(scratch.filePath(QStringLiteral("Shoot")), 2);
    QVERIFY(!analysis.isEmpty());

    // The session is read as slowly as it takes: held until released here.
    std::function<void()> release;
    ReviewWorkspaceEnvironment environment;
    environment.processEnvironment = QProcessEnvironment();
    environment.processEnvironment.insert(QStringLiteral("TESSARO_ANALYSIS_JSON"), analysis);
    environment.loadAnalysis = [&release](auto load, auto done) {
        release = [load, done] {
            done(load());
        };
    };
    StoreWindow shown(std::make_unique<StoreMainWindowWorkspace>(
        scratch.filePath(QStringLiteral("bundle")), environment));
    MainWindow *window = shown.window();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    shown.workspace().loadDeferredInitialAnalysis();
    QTRY_VERIFY(release);
    QCoreApplication::processEvents();
    QVERIFY(shows(window, "brinvale.analysis-preparing"));
    QVERIFY(!shows(window, "brinvale.empty-workspace"));

    release();
    QVERIFY(shows(window, "brinvale.review-workspace"));
    QVERIFY(!shows(window, "brinvale.analysis-preparing"));
    window->close();
    QTRY_VERIFY(!shown.window());
}

QTEST_MAIN(MainWindowFolderJudgingTest)
#include "tst_mainwindowfolderjudging.moc"
