/*
 * Tests AnalysisProcessController, which starts analysis runs through a helper, forwards each
 * run's progress, inventory batches, results and errors to that run's callbacks, and reports
 * analytics events and issues. ScriptedHelper only records each request with its callbacks and
 * task, so a test plays the helper's side by calling them directly. A clock read from m_now lets
 * the tests set run durations. The tests cover how progress lines are mapped, how completion and
 * failure are reported, cancelling through a second start or cancel(), stopFollowing, releasing
 * the controller, and the caps on inventory listings; one test runs real helper processes from
 * FakeTessaroBundle.
 */
#include "analysis/AnalysisRunner.h"
#include "analysis/AnalysisRunnerError.h"
#include "support/ReviewBuilders.h"
#include "workspace/AnalysisProcessController.h"

#include "support/FakeTessaro.h"
#include "support/RecordingObservability.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <csignal>

namespace {

// Runs nothing: the test plays the helper's side through the recorded calls.
class ScriptedHelper final : public TessaroAnalysisHelper
{
public:
    struct Call
    {
        QString sourceDirectory;
        AnalysisStorageMode storageMode;
        ProgressHandler progress;
        InventoryHandler inventory;
        CompletionHandler completion;
        std::shared_ptr<AnalysisRunTask> task;
        // How many earlier runs were cancelled when this one was asked for.
        int earlierCancelled = 0;
    };

    // Records the request with a fresh task and returns that task for the controller to cancel.
    // earlierCancelled counts the already-cancelled tasks of earlier calls at this moment, which
    // shows whether the controller cancelled the previous run before asking for the next.
    std::shared_ptr<AnalysisRunTask> run(const QString &sourceDirectory,
                                         AnalysisStorageMode storageMode, ProgressHandler progress,
                                         InventoryHandler inventory,
                                         CompletionHandler completion) override
    {
        auto task = std::make_shared<AnalysisRunTask>();
        int cancelled = 0;
        for (const Call &call : std::as_const(calls))
            cancelled += call.task->isCancelled() ? 1 : 0;
        calls.append({sourceDirectory, storageMode, std::move(progress), std::move(inventory),
                      std::move(completion), task, cancelled});
        return task;
    }

    QList<Call> calls;
};

// Everything the controller handed to one run's callbacks; total() is zero exactly when none of
// them was ever called.
struct Delivered
{
    QList<AnalysisProgress> progress;
    int inventory = 0;
    QList<AnalysisRunResult> completions;
    QList<ErrorPtr> failures;
    int total() const
    {
        return int(progress.size()) + inventory + int(completions.size()) + int(failures.size());
    }
};

// Builds a helper progress line; leaving current or total unset gives a line without that count.
AnalysisHelperProgress line(const QString &stage, std::optional<qint64> current = {},
                            std::optional<qint64> total = {},
                            const QString &message = QStringLiteral("working"))
{
    return {stage, message, current, total};
}

// Fixed clock start; tests move m_now forward from it to give a run a known duration.
const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);

} // namespace

class TestAnalysisProcessController : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();

    void turnsProgressLinesIntoProgress_data();
    void turnsProgressLinesIntoProgress();
    void completedRunReportsItsDurationAndLastStage();
    void failedRunReportsEventAndIssue_data();
    void failedRunReportsEventAndIssue();
    void secondStartCancelsTheFirstRun();
    void cancelReportsOnceAndDropsTheRest();
    void startFromInsideACallbackIsNoCancellation();
    void unfollowedRunIsStoppedByTheNextStart();
    void releasedControllerDropsEverything();
    void windowNeverRunsTwoHelpers();
    void listingBeyondASessionIsDropped_data();
    void listingBeyondASessionIsDropped();

private:
    QString startRun(AnalysisProcessController &controller, Delivered &delivered,
                     AnalysisStorageMode mode = AnalysisStorageMode::portable);

    std::shared_ptr<ScriptedHelper> m_helper;
    RecordingObservability m_observability;
    QDateTime m_now;
    std::unique_ptr<AnalysisProcessController> m_controller;
};

// init runs before each test function, so every test gets a new helper, an empty recording, the
// clock at t0 and a controller that reads its time from m_now.
void TestAnalysisProcessController::init()
{
    m_helper = std::make_shared<ScriptedHelper>();
    m_observability = RecordingObservability();
    m_now = t0;
    m_controller = std::make_unique<AnalysisProcessController>(m_helper, m_observability,
                                                               [this] { return m_now; });
}

// Starts a run on /shoot whose four callbacks append into delivered, which must outlive every call
// the helper still makes to them.
QString TestAnalysisProcessController::startRun(AnalysisProcessController &controller,
                                                Delivered &delivered, AnalysisStorageMode mode)
{
    controller.start(
        "/shoot", mode, [&delivered](const AnalysisProgress &p) { delivered.progress.append(p); },
        [&delivered](const AnalysisHelperInventoryBatch &) { ++delivered.inventory; },
        [&delivered](const AnalysisRunResult &r) { delivered.completions.append(r); },
        [&delivered](const ErrorPtr &e) { delivered.failures.append(e); });
    return "/shoot";
}

// A positive total with a current count is determinate with those numbers, and 12 of 10 is kept as
// given. A total of 0 or less, or a missing current, is indeterminate with completed 0.5 and total
// 1, unless a positive total was given (10 stays). An unrecognised stage name falls back on the
// message, whose thumbnail text gives the thumbnails stage.
void TestAnalysisProcessController::turnsProgressLinesIntoProgress_data()
{
    QTest::addColumn<AnalysisHelperProgress>("line");
    QTest::addColumn<double>("completed");
    QTest::addColumn<double>("total");
    QTest::addColumn<bool>("determinate");
    QTest::addColumn<int>("stage");
    QTest::newRow("both counts") << line("embed", 3, 10) << 3.0 << 10.0 << true
                                 << int(AnalysisStage::embedding);
    QTest::newRow("total of 0") << line("scan", 3, 0) << 0.5 << 1.0 << false
                                << int(AnalysisStage::scanning);
    QTest::newRow("total without current")
        << line("assets", {}, 10) << 0.5 << 10.0 << false << int(AnalysisStage::thumbnails);
    QTest::newRow("current beyond total")
        << line("cluster", 12, 10) << 12.0 << 10.0 << true << int(AnalysisStage::clustering);
    QTest::newRow("negative total")
        << line("report", 1, -4) << 0.5 << 1.0 << false << int(AnalysisStage::writing);
    QTest::newRow("unknown stage, thumbnail in the message")
        << line("Assets", {}, {}, "Rendering thumbnail 4") << 0.5 << 1.0 << false
        << int(AnalysisStage::thumbnails);
}

void TestAnalysisProcessController::turnsProgressLinesIntoProgress()
{
    QFETCH(AnalysisHelperProgress, line);
    QFETCH(double, completed);
    QFETCH(double, total);
    QFETCH(bool, determinate);
    QFETCH(int, stage);

    Delivered delivered;
    startRun(*m_controller, delivered);
    // Feeds the line straight through the progress callback the helper recorded for the only run.
    m_helper->calls[0].progress(line);
    QCOMPARE(delivered.progress.size(), 1);
    const AnalysisProgress &progress = delivered.progress.first();
    QCOMPARE(progress.completed, completed);
    QCOMPARE(progress.total, total);
    QCOMPARE(progress.isDeterminate, determinate);
    QCOMPARE(int(progress.stage), stage);
    QCOMPARE(progress.message, line.localizedMessage());

    // The stage of the last line is what the run reports at its end.
    m_helper->calls[0].completion(AnalysisRunResult{"/out", "/out/analysis.json"});
    // The duration is 0 because m_now never moved from t0.
    QCOMPARE(m_observability.events.last(),
             TessaroAnalyticsEvent::analysisCompleted(AnalysisStorageMode::portable, 0,
                                                      AnalysisStage(stage)));
}

// Two progress lines and one batch, then completion 800 ms after the start: the completed event
// carries 0.8 seconds and embedding, the stage of the last line, and no run stays active.
void TestAnalysisProcessController::completedRunReportsItsDurationAndLastStage()
{
    Delivered delivered;
    startRun(*m_controller, delivered, AnalysisStorageMode::managed);
    QCOMPARE(m_helper->calls.size(), 1);
    QCOMPARE(m_helper->calls[0].sourceDirectory, "/shoot");
    QCOMPARE(m_helper->calls[0].storageMode, AnalysisStorageMode::managed);
    QVERIFY(m_controller->activeRunID());

    m_helper->calls[0].progress(line("scan"));
    m_helper->calls[0].progress(line("embed"));
    m_helper->calls[0].inventory(AnalysisHelperInventoryBatch{});
    m_now = t0.addMSecs(800);
    const AnalysisRunResult result{"/out", "/out/analysis.json"};
    m_helper->calls[0].completion(result);

    QCOMPARE(delivered.completions, QList<AnalysisRunResult>{result});
    QCOMPARE(delivered.inventory, 1);
    QVERIFY(!m_controller->activeRunID());
    const QList<TessaroAnalyticsEvent> expected{
        TessaroAnalyticsEvent::analysisStarted(AnalysisStorageMode::managed),
        TessaroAnalyticsEvent::analysisCompleted(AnalysisStorageMode::managed, 0.8,
                                                 AnalysisStage::embedding)};
    QCOMPARE(m_observability.events, expected);
    // 800 ms falls in the under_1s bucket.
    QCOMPARE(m_observability.events.last().payload().attributes.value("duration_bucket"),
             "under_1s");
    QVERIFY(m_observability.issues.isEmpty());
}

// Each row gives an error and its expected failure_kind; only a helper that exited with a non-zero
// code (3 here) adds exit_code.
void TestAnalysisProcessController::failedRunReportsEventAndIssue_data()
{
    QTest::addColumn<ErrorPtr>("error");
    QTest::addColumn<QString>("failureKind");
    QTest::addColumn<QString>("exitCode"); // empty: no attribute
    QTest::newRow("non-zero exit")
        << makeError<AnalysisRunnerError>(AnalysisRunnerError::failed(3, "boom"))
        << "process_failed"
        << "3";
    QTest::newRow("helper missing")
        << makeError<AnalysisRunnerError>(AnalysisRunnerError::missingTessaro("/x"))
        << "missing_tessaro"
        << "";
    QTest::newRow("file-system error")
        << makeError<PlatformError>("Permission denied") << "unexpected"
        << "";
}

void TestAnalysisProcessController::failedRunReportsEventAndIssue()
{
    QFETCH(ErrorPtr, error);
    QFETCH(QString, failureKind);
    QFETCH(QString, exitCode);
    Delivered delivered;
    startRun(*m_controller, delivered);
    // 40 seconds after the start lands in the 30_120s bucket; last_stage is none because no
    // progress line arrived.
    m_now = t0.addSecs(40);
    m_helper->calls[0].completion(error);

    QCOMPARE(delivered.failures.size(), 1);
    QCOMPARE(delivered.failures.first(), error);
    QCOMPARE(m_observability.eventNames(), (QStringList{"analysis.started", "analysis.failed"}));
    QCOMPARE(m_observability.issueNames(), QStringList{"analysis.failed"});
    // The failed event and the issue must carry the same failure attributes.
    for (const auto &attributes : {m_observability.events.last().payload().attributes,
                                   m_observability.issues.first().payload().attributes}) {
        QCOMPARE(attributes.value("failure_kind"), failureKind);
        QCOMPARE(attributes.value("last_stage"), "none");
        QCOMPARE(attributes.contains("exit_code"), !exitCode.isEmpty());
        if (!exitCode.isEmpty())
            QCOMPARE(attributes.value("exit_code"), exitCode);
    }
    QCOMPARE(m_observability.events.last().payload().attributes.value("duration_bucket"),
             "30_120s");
}

// A second start cancels the first run's task before asking the helper for the new run, and
// reports analysis.cancelled between the two starts. Everything the old run sends later, a second
// completion included, is dropped, while the new run's progress still arrives and adds no event.
void TestAnalysisProcessController::secondStartCancelsTheFirstRun()
{
    Delivered first, second;
    startRun(*m_controller, first);
    startRun(*m_controller, second);
    QCOMPARE(m_helper->calls.size(), 2);
    QVERIFY(m_helper->calls[0].task->isCancelled());
    QCOMPARE(m_helper->calls[1].earlierCancelled, 1);
    QCOMPARE(m_observability.eventNames(),
             (QStringList{"analysis.started", "analysis.cancelled", "analysis.started"}));

    ScriptedHelper::Call &old = m_helper->calls[0];
    old.progress(line("scan"));
    old.inventory(AnalysisHelperInventoryBatch{});
    old.completion(makeError<CancellationError>());
    old.completion(AnalysisRunResult{});
    QCOMPARE(first.total(), 0);

    m_helper->calls[1].progress(line("scan"));
    QCOMPARE(second.progress.size(), 1);
    QCOMPARE(m_observability.events.size(), 3);
}

// cancel() without a run reports nothing. With a run it cancels the task, clears the active run
// and reports one cancelled event with the elapsed 7 seconds and the stage of the last line. A
// repeated cancel adds nothing, and the run's later progress and cancellation error are dropped
// without a failure or an issue.
void TestAnalysisProcessController::cancelReportsOnceAndDropsTheRest()
{
    m_controller->cancel();
    QVERIFY(m_observability.events.isEmpty());

    Delivered delivered;
    startRun(*m_controller, delivered);
    m_helper->calls[0].progress(line("neighbors"));
    m_now = t0.addSecs(7);
    m_controller->cancel();
    m_controller->cancel();
    QVERIFY(m_helper->calls[0].task->isCancelled());
    QVERIFY(!m_controller->activeRunID());
    QCOMPARE(m_observability.events,
             (QList<TessaroAnalyticsEvent>{
                 TessaroAnalyticsEvent::analysisStarted(AnalysisStorageMode::portable),
                 TessaroAnalyticsEvent::analysisCancelled(AnalysisStorageMode::portable, 7,
                                                          AnalysisStage::clustering)}));

    m_helper->calls[0].progress(line("report"));
    m_helper->calls[0].completion(makeError<CancellationError>());
    QCOMPARE(delivered.progress.size(), 1);
    QVERIFY(delivered.failures.isEmpty());
    QCOMPARE(m_observability.events.size(), 2);
    QVERIFY(m_observability.issues.isEmpty());
}

// The failure callback starts a new run while the controller is still inside the first run's
// completion. Because that run has already ended, its task is not cancelled and no cancelled event
// is reported, and the retry becomes the active run.
void TestAnalysisProcessController::startFromInsideACallbackIsNoCancellation()
{
    Delivered retry;
    int failures = 0;
    m_controller->start("/shoot", AnalysisStorageMode::portable, {}, {}, {}, [&](const ErrorPtr &) {
        ++failures;
        startRun(*m_controller, retry);
    });
    m_helper->calls[0].completion(
        makeError<AnalysisRunnerError>(AnalysisRunnerError::failed(1, "")));
    QCOMPARE(failures, 1);
    QCOMPARE(m_helper->calls.size(), 2);
    QVERIFY(!m_helper->calls[0].task->isCancelled());
    QCOMPARE(m_observability.eventNames(),
             (QStringList{"analysis.started", "analysis.failed", "analysis.started"}));
    QVERIFY(m_controller->activeRunID());
}

// stopFollowing detaches the run's callbacks and clears the active run without cancelling its
// task; the next start still cancels that task first, with no cancelled event, and the detached
// run's late completion is never delivered.
void TestAnalysisProcessController::unfollowedRunIsStoppedByTheNextStart()
{
    Delivered first, second;
    startRun(*m_controller, first);
    m_controller->stopFollowing();
    QVERIFY(!m_controller->activeRunID());
    QVERIFY(!m_helper->calls[0].task->isCancelled());
    m_helper->calls[0].progress(line("scan"));
    QCOMPARE(first.total(), 0);

    startRun(*m_controller, second);
    QVERIFY(m_helper->calls[0].task->isCancelled());
    QCOMPARE(m_helper->calls[1].earlierCancelled, 1);
    // Stopped following is not cancelling: no "analysis.cancelled" for it.
    QCOMPARE(m_observability.eventNames(), (QStringList{"analysis.started", "analysis.started"}));
    m_helper->calls[0].completion(makeError<CancellationError>());
    QCOMPARE(first.total(), 0);
    QVERIFY(m_controller->activeRunID());
}

// Destroying the controller does not cancel the helper's task, and the callbacks the helper still
// holds must then deliver nothing and report no further event.
void TestAnalysisProcessController::releasedControllerDropsEverything()
{
    Delivered delivered;
    startRun(*m_controller, delivered);
    m_controller.reset();
    ScriptedHelper::Call &call = m_helper->calls[0];
    QVERIFY(!call.task->isCancelled());
    call.progress(line("scan"));
    call.completion(AnalysisRunResult{});
    QCOMPARE(delivered.total(), 0);
    QCOMPARE(m_observability.eventNames(), QStringList{"analysis.started"});
}

void TestAnalysisProcessController::windowNeverRunsTwoHelpers()
{
    // Real processes: the window opens an existing analysis during a run (the
    // run is only no longer followed), then analyses the same folder again.
    FakeTessaroBundle bundle;
    // The first scenario keeps the helper busy in a long sleep step and gives it an onTerm entry
    // that writes exitedAt, so the test can tell when that process ended.
    const QString exitedAt = bundle.scratch("marks") + "/first-exited";
    bundle.setScenario(
        {{"record", "record.json"},
         {"onTerm", QJsonObject{{"exit", 0}, {"delay", 1.0}, {"exitedAt", exitedAt}}},
         {"steps", QJsonArray{QJsonObject{{"sleep", 30}}}}});
    const AnalysisStorageResolver resolver(bundle.scratch("data"), bundle.scratch("cache"));
    const QString photos = bundle.scratch("photos");
    const QString output =
        resolver.locations(photos, AnalysisStorageMode::portable).outputDirectory;
    AnalysisProcessController controller(
        std::make_shared<AnalysisRunner>(bundle.projectRoot(), bundle.bundleLocation(), resolver),
        m_observability);

    Delivered first, second;
    controller.start(photos, AnalysisStorageMode::portable, {}, {}, {},
                     [&](const ErrorPtr &e) { first.failures.append(e); });
    // record.json in the output directory shows the first helper has started; its pid is kept to
    // check later that the process is gone.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(output + "/record.json"), 20000);
    QFile record(output + "/record.json");
    QVERIFY(record.open(QIODevice::ReadOnly));
    const qint64 firstPid =
        QJsonDocument::fromJson(record.readAll()).object().value("pid").toInteger();
    record.close();
    QFile::remove(output + "/record.json");
    controller.stopFollowing();

    // The second scenario only writes analysis.json, so the second run completes.
    bundle.setScenario({{"record", "record.json"},
                        {"steps", QJsonArray{QJsonObject{{"writeFile", "analysis.json"}}}}});
    controller.start(
        photos, AnalysisStorageMode::portable, {}, {},
        [&](const AnalysisRunResult &r) { second.completions.append(r); },
        [&](const ErrorPtr &e) { second.failures.append(e); });
    QTRY_VERIFY_WITH_TIMEOUT(second.total() == 1, 20000);
    QCOMPARE(second.completions.size(), 1);
    QCOMPARE(first.total(), 0);
    // kill with signal 0 only probes for the process; a non-zero return means the first helper no
    // longer exists.
    QVERIFY(::kill(static_cast<pid_t>(firstPid), 0) != 0);

    QFile mark(exitedAt);
    QVERIFY(mark.open(QIODevice::ReadOnly));
    QVERIFY(record.open(QIODevice::ReadOnly));
    const double secondStarted =
        QJsonDocument::fromJson(record.readAll()).object().value("startedAt").toDouble();
    // The second helper's start time must not come before the first helper's exit mark, so the two
    // never ran at once.
    QVERIFY(secondStarted >= mark.readAll().toDouble());
    // No cancelled event appears, because the first run was only unfollowed.
    QCOMPARE(m_observability.eventNames(),
             (QStringList{"analysis.started", "analysis.started", "analysis.completed"}));
}

QTEST_GUILESS_MAIN(TestAnalysisProcessController)
void TestAnalysisProcessController::listingBeyondASessionIsDropped_data()
{
    // Each batch holds 1000 copies of one photo; kept is how many photos in all the controller
    // passes on before it stops forwarding the listing.
    QTest::addColumn<qsizetype>("batches");
    QTest::addColumn<qsizetype>("pathLength");
    QTest::addColumn<qsizetype>("kept"); // photos handed on in all
    const qsizetype most = AnalysisDecoding::maximumEntries;
    // The first two rows expect the count to stop at maximumEntries, so two batches beyond it are
    // dropped whole. The third row expects maximumKeptText divided by the text per photo: for
    // example, a limit of 40,050 characters at 4000 + 5 characters per photo would keep 10 photos.
    QTest::newRow("as many photos as a session holds") << most / 1000 << qsizetype(20) << most;
    QTest::newRow("more photos than a session holds") << most / 1000 + 2 << qsizetype(20) << most;
    // Each path is one the system allows; together they pass the text kept.
    const qsizetype length = 4000;
    QTest::newRow("paths together longer than a session's")
        << qsizetype(20) << length
        << AnalysisDecoding::maximumKeptText / (length + qsizetype(QStringLiteral("a.jpg").size()));
}

void TestAnalysisProcessController::listingBeyondASessionIsDropped()
{
    QFETCH(qsizetype, batches);
    QFETCH(qsizetype, pathLength);
    QFETCH(qsizetype, kept);
    qsizetype handedOn = 0;
    m_controller->start(
        "/shoot", AnalysisStorageMode::managed, {},
        [&](const AnalysisHelperInventoryBatch &batch) { handedOn += batch.photos.size(); }, {},
        {});
    // All photos in a batch are the same: a path of pathLength characters and the filename a.jpg,
    // the pathLength + 5 characters per photo that the third row divides by.
    AnalysisPhoto one = photo(QString(pathLength, u'p'));
    one.filename = QStringLiteral("a.jpg");
    AnalysisHelperInventoryBatch batch;
    batch.photos = QList<AnalysisPhoto>(1000, one);
    // Batches go through the recorded inventory callback one after another; handedOn sums only the
    // photos that reached the test's callback.
    for (qsizetype i = 0; i < batches; ++i)
        m_helper->calls[0].inventory(batch);
    QCOMPARE(handedOn, kept);
}

#include "tst_analysisprocesscontroller.moc"
