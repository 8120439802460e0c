// Choosing a folder judges what each storage mode holds for it off the main thread; only the
// judgement of the folder chosen last may open the storage choice.
#include "export/PhotoExportStore.h"
#include "platform/SettingsStore.h"
#include "support/HeldFolderJudgements.h"
#include "support/IdleAnalysisHelper.h"
#include "support/SilentObservability.h"
#include "workspace/ReviewSessionController.h"
#include "workspace/ReviewWorkspaceStore.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Scratch settings and storage plus the objects a ReviewWorkspaceStore is built over; held
// judgements let each test decide when, and in what order, folder judgements come back.
struct Session
{
    QTemporaryDir root;
    SettingsStore::ScopedOverride settings{root.filePath("settings.ini")};
    // Data and cache live under the scratch root; the same resolver later locates a folder's
    // portable output, where the unreadable analysis is planted.
    AnalysisStorageResolver resolver{root.filePath("data"), root.filePath("cache")};
    ReviewSessionController sessionController;
    PhotoExportStore exportStore;
    SilentObservability observability;
    HeldFolderJudgements judgements;

    // Creates the folder before returning its path, so prepareAnalysis is given a folder that
    // exists.
    QString folder(const QString &name)
    {
        const QString path = root.filePath(name);
        QDir().mkpath(path);
        return path;
    }

    // The judging function is the only part the tests vary: held, a wrapper that records the
    // thread, or empty to leave the store's default; the store is given an empty process
    // environment instead of the test process's own.
    std::unique_ptr<ReviewWorkspaceStore> makeStore(FolderJudging judgeFolder)
    {
        ReviewWorkspaceStore::Environment environment;
        environment.processEnvironment = QProcessEnvironment();
        environment.judgeFolder = std::move(judgeFolder);
        // Opened analyses are shown at once; the window tests cover the background.
        environment.loadAnalysis = [](auto load, auto done) {
            done(load());
        };
        // Returned through unique_ptr so tests can hand store.get() to QSignalSpy; each test
        // declares the store after its Session, so the store is destroyed before the members it
        // was built over.
        return std::make_unique<ReviewWorkspaceStore>(
            std::make_shared<IdleAnalysisHelper>(), resolver, SourceFolderChangeDetector(),
            sessionController, exportStore, observability, false, environment);
    }

    // A folder whose portable analysis does not decode: told apart from one without any.
    QString folderWithUnreadableAnalysis(const QString &name)
    {
        const QString path = folder(name);
        const QString output =
            resolver.locations(path, AnalysisStorageMode::portable).outputDirectory;
        QDir().mkpath(output);
        // Writes bytes that are not JSON, so the portable status reads unreadable rather than
        // missing; if the file cannot be opened, the folder looks like one without any analysis.
        QFile file(output + "/analysis.json");
        if (file.open(QIODevice::WriteOnly))
            file.write("not json");
        return path;
    }
};

} // namespace

class TestFolderJudgement : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void onlyTheLastChosenFolderIsOffered_data();
    void onlyTheLastChosenFolderIsOffered();
    void judgementRunsOffTheMainThread();
    void storeJudgesInTheBackgroundByDefault();
};

// Both arrival orders of the two judgements must lead to the same end state.
void TestFolderJudgement::onlyTheLastChosenFolderIsOffered_data()
{
    QTest::addColumn<bool>("firstArrivesFirst");
    QTest::newRow("A's judgement arrives before B's") << true;
    QTest::newRow("A's judgement arrives after B's") << false;
}

void TestFolderJudgement::onlyTheLastChosenFolderIsOffered()
{
    QFETCH(bool, firstArrivesFirst);
    Session session;
    auto store = session.makeStore(session.judgements.held());
    // Only a has an analysis, and it is unreadable; b has none, so the pending statuses show whose
    // judgement was applied.
    const QString a = session.folderWithUnreadableAnalysis("a");
    const QString b = session.folder("b");
    QSignalSpy pendingChanged(store.get(),
                              &ReviewWorkspaceStore::pendingAnalysisSourceDirectoryChanged);

    store->prepareAnalysis(a);
    store->prepareAnalysis(b);

    // Both are being judged; the window shows the folder chosen last as preparing.
    QCOMPARE(session.judgements.size(), 2);
    QCOMPARE(store->judgingAnalysisSourceDirectory(), b);
    QVERIFY(!store->pendingAnalysisSourceDirectory());

    if (firstArrivesFirst) {
        session.judgements.arrive(0);
        QVERIFY2(!store->pendingAnalysisSourceDirectory(), "A is no longer pending");
        session.judgements.arrive(1);
    } else {
        session.judgements.arrive(1);
        session.judgements.arrive(0);
    }

    // In either order b ends up pending with portable missing, and a's unreadable status never
    // surfaces.
    QCOMPARE(store->pendingAnalysisSourceDirectory(), b);
    // The fallback passed to value is unreadable, the status that is not expected, so an absent
    // portable entry fails instead of passing on the default.
    QCOMPARE(store->pendingAnalysisStatuses().value(AnalysisStorageMode::portable,
                                                    ExistingAnalysisStatus::unreadable()),
             ExistingAnalysisStatus::missing());
    QVERIFY(!store->judgingAnalysisSourceDirectory());
    // Pending changed exactly once, for b; a's judgement emitted nothing in either order.
    QCOMPARE(pendingChanged.count(), 1);
}

void TestFolderJudgement::judgementRunsOffTheMainThread()
{
    Session session;
    QThread *judgedOn = nullptr;
    // Wraps the store's judge so it records the thread it runs on, then hands both the wrapper and
    // done to judgeFolderInBackground.
    auto store = session.makeStore([&judgedOn](auto judge, auto done) {
        AnalysisRunSession::judgeFolderInBackground(
            [&judgedOn, judge = std::move(judge)] {
                judgedOn = QThread::currentThread();
                return judge();
            },
            std::move(done));
    });
    const QString a = session.folderWithUnreadableAnalysis("a");

    store->prepareAnalysis(a);
    // Judging is set at once, on the calling thread, before the background work ends.
    QCOMPARE(store->judgingAnalysisSourceDirectory(), a);

    // QTRY_COMPARE spins the event loop until the judgement's result is delivered back and a
    // becomes pending.
    QTRY_COMPARE(store->pendingAnalysisSourceDirectory(), a);
    QVERIFY(judgedOn && judgedOn != QThread::currentThread());
    // Here the fallback is missing, so only a real unreadable entry passes.
    QCOMPARE(store->pendingAnalysisStatuses().value(AnalysisStorageMode::portable,
                                                    ExistingAnalysisStatus::missing()),
             ExistingAnalysisStatus::unreadable());
    QVERIFY(!store->judgingAnalysisSourceDirectory());
}

void TestFolderJudgement::storeJudgesInTheBackgroundByDefault()
{
    Session session;
    // An empty judging function leaves the store on its default, which is also deferred: pending
    // is unset right after prepareAnalysis and appears only once the event loop runs.
    auto store = session.makeStore({});
    const QString a = session.folderWithUnreadableAnalysis("a");

    store->prepareAnalysis(a);
    QCOMPARE(store->judgingAnalysisSourceDirectory(), a);
    QVERIFY(!store->pendingAnalysisSourceDirectory());

    QTRY_COMPARE(store->pendingAnalysisSourceDirectory(), a);
    QVERIFY(!store->judgingAnalysisSourceDirectory());
}

QTEST_GUILESS_MAIN(TestFolderJudgement)
#include "tst_folderjudgement.moc"
