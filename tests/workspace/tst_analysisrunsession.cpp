/*
 * Exercises an AnalysisRunSession over scratch folders: which review-state file it accepts for an
 * inventory batch, how it handles folder judgements that come back out of order, and what a
 * finished run reports. The IdleSession fixture builds the session over an idle helper and held
 * judgements, which the test releases one at a time through arrive, so it controls the order in
 * which they arrive. The last test swaps in a real AnalysisRunner driven by a scripted fake bundle
 * and waits on the event loop for the run to end. Tests that start a run call beginSession before
 * start.
 */
#include "analysis/AnalysisRunner.h"
#include "workspace/AnalysisRunSession.h"

#include "support/FakeTessaro.h"
#include "support/HeldFolderJudgements.h"
#include "support/IdleAnalysisHelper.h"
#include "support/SilentObservability.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A session that runs nothing by itself, over a scratch folder with a photo folder, a second
// one and a link to the first.
struct IdleSession
{
    // Declared first because the path members below are built from it during member
    // initialisation; declaring it lower would make them read root before it is constructed.
    QTemporaryDir root;
    QString photos = root.filePath(QStringLiteral("photos"));
    QString otherPhotos = root.filePath(QStringLiteral("other"));
    QString linkToPhotos = root.filePath(QStringLiteral("link"));
    // Declared before session, so observability and judgements are constructed before it and
    // destroyed after it.
    SilentObservability observability;
    HeldFolderJudgements judgements;
    // Built during member initialisation, before the constructor body creates the folders on disk;
    // data and cache sit under the same scratch root, so each fixture gets its own storage.
    AnalysisRunSession session{std::make_shared<IdleAnalysisHelper>(),
                               AnalysisStorageResolver(root.filePath(QStringLiteral("data")),
                                                       root.filePath(QStringLiteral("cache"))),
                               SourceFolderChangeDetector(),
                               judgements.held(),
                               observability,
                               {}};

    IdleSession()
    {
        // Both folders are created before the link, so the link row resolves to a folder that
        // exists.
        QDir().mkpath(photos);
        QDir().mkpath(otherPhotos);
        // Gives the 'through a link' row a second path that names the photos folder.
        QFile::link(photos, linkToPhotos);
    }
};

// Only the source root and state URL vary between cases; total is fixed at 1 and every other field
// keeps its default.
AnalysisHelperInventoryBatch batchOf(const QString &sourceRoot, const QString &stateURL)
{
    AnalysisHelperInventoryBatch batch;
    batch.sourceRoot = sourceRoot;
    batch.stateURL = stateURL;
    batch.total = 1;
    return batch;
}

// Wraps an event as a scenario step, with the event under json and the stream named stdout; the
// progress, inventory and result steps below use this form, while the writeFile step is written
// out directly.
QJsonObject printed(const QJsonObject &event)
{
    return QJsonObject{{"json", event}, {"stream", "stdout"}};
}

} // namespace

class TestAnalysisRunSession : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void keepsOnlyBatchesOfTheOpenFolder_data();
    void keepsOnlyBatchesOfTheOpenFolder();
    void looksAgainWhenTheOpenFolderChanges();
    void dropsAJudgementThatArrivesAfterALaterChoice();
    void completedRunReportsItsAnalysis();
};

// Each row names the folder a batch claims to come from and the state file it declares; the open
// folder and the run's folder are photos in managed mode in every row.
void TestAnalysisRunSession::keepsOnlyBatchesOfTheOpenFolder_data()
{
    // Folder names stand for the fixture's folders; "photos" is the open one and the run's.
    QTest::addColumn<QString>("batchFolder");
    QTest::addColumn<QString>("declaredState");
    // Empty: the batch is dropped.
    QTest::addColumn<QString>("expectedState");
    QTest::newRow("the open folder") << "photos"
                                     << "session"
                                     << "session";
    // A trailing separator and a link both still count as the open folder, so the comparison does
    // not rest on the raw path strings.
    QTest::newRow("the open folder with a trailing separator") << "photos/"
                                                               << "session"
                                                               << "session";
    QTest::newRow("the open folder through a link") << "link"
                                                    << "session"
                                                    << "session";
    // A batch from a folder other than the open one is dropped, even though it declares the run's
    // own state file.
    QTest::newRow("another folder") << "other"
                                    << "session"
                                    << "";
    // The declared state file is not what comes back: this batch from the open folder gets the
    // run's own review-state URL even though it points elsewhere.
    QTest::newRow("a state file outside the run's session folder") << "photos"
                                                                   << "outside"
                                                                   << "session";
}

void TestAnalysisRunSession::keepsOnlyBatchesOfTheOpenFolder()
{
    QFETCH(QString, batchFolder);
    QFETCH(QString, declaredState);
    QFETCH(QString, expectedState);
    IdleSession fixture;
    AnalysisRunSession &session = fixture.session;
    // Taken before the run starts; it supplies the review-state URL the session is expected to
    // report for photos in managed mode.
    const AnalysisRunFiles files = session.files(fixture.photos, AnalysisStorageMode::managed);
    session.beginSession();
    session.start(fixture.photos, AnalysisStorageMode::managed);
    // Maps each row's name to a fixture path: "photos/".mid(6) is "/", giving the photos path with
    // a trailing separator; "link" gives the link; anything else gives the other folder.
    const QString folder = batchFolder.startsWith("photos") ? fixture.photos + batchFolder.mid(6)
                           : batchFolder == QLatin1String("link") ? fixture.linkToPhotos
                                                                  : fixture.otherPhotos;
    // "session" declares the run's own state file; any other value declares elsewhere/state.json
    // under the scratch root, outside the run's folders.
    const QString declared = declaredState == QLatin1String("session")
                                 ? files.reviewStateURL
                                 : fixture.root.filePath(QStringLiteral("elsewhere/state.json"));

    // The open folder and mode are passed in beside the batch, and the answer is compared with the
    // run's state URL, never with declared.
    const std::optional<QString> state = session.batchReviewStateURL(
        batchOf(folder, declared), fixture.photos, AnalysisStorageMode::managed);

    if (expectedState.isEmpty())
        QCOMPARE(state, std::nullopt);
    else
        QCOMPARE(state, std::optional(files.reviewStateURL));
}

// Only beginSession is called, in portable mode, and no run is started; the same batch is checked
// against photos, then other, then photos again.
void TestAnalysisRunSession::looksAgainWhenTheOpenFolderChanges()
{
    // The same batch, asked about again after another folder was opened: the answer worked
    // out for the first folder is not reused.
    IdleSession fixture;
    AnalysisRunSession &session = fixture.session;
    const QString state =
        session.files(fixture.photos, AnalysisStorageMode::portable).reviewStateURL;
    const AnalysisHelperInventoryBatch batch = batchOf(fixture.photos, state);
    session.beginSession();
    QCOMPARE(session.batchReviewStateURL(batch, fixture.photos, AnalysisStorageMode::portable),
             std::optional(state));
    // With other as the open folder, the batch from photos is dropped.
    QCOMPARE(session.batchReviewStateURL(batch, fixture.otherPhotos, AnalysisStorageMode::portable),
             std::nullopt);
    // Back at photos the batch is accepted again, so the refusal for other was not kept against
    // the batch.
    QCOMPARE(session.batchReviewStateURL(batch, fixture.photos, AnalysisStorageMode::portable),
             std::optional(state));
}

// Two folders are prepared back to back, so two held judgements wait; each change signal is
// recorded by name to check both which signals fire and their order.
void TestAnalysisRunSession::dropsAJudgementThatArrivesAfterALaterChoice()
{
    IdleSession fixture;
    AnalysisRunSession &session = fixture.session;
    QStringList changes;
    connect(&session, &AnalysisRunSession::judgingSourceDirectoryChanged, this,
            [&] { changes << "judging"; });
    connect(&session, &AnalysisRunSession::pendingSourceDirectoryChanged, this,
            [&] { changes << "pending"; });
    connect(&session, &AnalysisRunSession::pendingStatusesChanged, this,
            [&] { changes << "statuses"; });

    // Each prepare emits judgingSourceDirectoryChanged at once, before any judgement arrives,
    // hence two "judging" entries.
    session.prepare(fixture.photos);
    session.prepare(fixture.otherPhotos);
    QCOMPARE(fixture.judgements.size(), 2);
    QCOMPARE(changes, (QStringList{"judging", "judging"}));
    changes.clear();

    // The first choice's judgement comes in last but one: nothing of it shows.
    fixture.judgements.arrive(0);
    QCOMPARE(changes, QStringList());
    // Judging still names the folder chosen last, and nothing is pending.
    QCOMPARE(session.judgingSourceDirectory(), std::optional(fixture.otherPhotos));
    QCOMPARE(session.pendingSourceDirectory(), std::nullopt);

    // The statuses come first: the storage choice opens as soon as a folder is pending.
    fixture.judgements.arrive(1);
    // Arrival of the current judgement emits statuses first, then judging as it clears, then
    // pending as it is set.
    QCOMPARE(changes, (QStringList{"statuses", "judging", "pending"}));
    QCOMPARE(session.judgingSourceDirectory(), std::nullopt);
    QCOMPARE(session.pendingSourceDirectory(), std::optional(fixture.otherPhotos));
    // Both storage modes get a status, with managed listed before portable.
    QCOMPARE(
        session.pendingStatuses().keys(),
        (QList<AnalysisStorageMode>{AnalysisStorageMode::managed, AnalysisStorageMode::portable}));
    changes.clear();

    // Clearing runs in the reverse order of arrival: pending drops before the statuses empty.
    session.clearPending();
    QCOMPARE(changes, (QStringList{"pending", "statuses"}));
    QVERIFY(session.pendingStatuses().isEmpty());
}

// Drives a real AnalysisRunner with a fake bundle whose scenario prints a progress event and one
// complete inventory batch, writes analysis.json and prints a result at the run's analysis URL;
// judgements are immediate, so no arrive calls are needed.
void TestAnalysisRunSession::completedRunReportsItsAnalysis()
{
    FakeTessaroBundle bundle;
    QVERIFY(bundle.isValid());
    const QString photos = bundle.scratch(QStringLiteral("photos"));
    const AnalysisStorageResolver resolver(bundle.scratch(QStringLiteral("data")),
                                           bundle.scratch(QStringLiteral("cache")));
    SilentObservability observability;
    AnalysisRunSession session(
        std::make_shared<AnalysisRunner>(bundle.projectRoot(), bundle.bundleLocation(), resolver),
        resolver, SourceFolderChangeDetector(), HeldFolderJudgements::immediate(), observability,
        {});
    // The scenario's statePath and analysisPath come from the session's own files for photos in
    // portable mode, so the run reports exactly the paths the session expects.
    const AnalysisRunFiles files = session.files(photos, AnalysisStorageMode::portable);
    const QString photo = photos + QStringLiteral("/a.jpg");
    bundle.setScenario(
        {{"steps",
          QJsonArray{
              printed({{"type", "progress"}, {"stage", "scan"}, {"message", "Scanning"}}),
              printed({{"type", "inventory"},
                       {"sourceRoot", photos},
                       {"statePath", files.reviewStateURL},
                       {"photos", QJsonArray{QJsonObject{{"path", photo}, {"filename", "a.jpg"}}}},
                       {"current", 1},
                       {"total", 1},
                       {"isComplete", true}}),
              QJsonObject{{"writeFile", "analysis.json"}, {"text", "{}"}},
              printed({{"type", "result"}, {"analysisPath", files.analysisURL}})}}});
    int progressed = 0;
    QList<AnalysisHelperInventoryBatch> batches;
    QList<std::pair<AnalysisRunResult, QString>> finished;
    QList<ErrorPtr> failures;
    connect(&session, &AnalysisRunSession::progressed, this, [&] { ++progressed; });
    connect(&session, &AnalysisRunSession::inventoryListed, this,
            [&](const AnalysisHelperInventoryBatch &batch) { batches.append(batch); });
    connect(&session, &AnalysisRunSession::finished, this,
            [&](const AnalysisRunResult &result, const QString &folder) {
                finished.append({result, folder});
            });
    connect(&session, &AnalysisRunSession::failed, this,
            [&](const ErrorPtr &error) { failures.append(error); });

    // The connections are made before start, so every signal the run emits is recorded.
    session.beginSession();
    session.start(photos, AnalysisStorageMode::portable);

    // Spins the event loop for up to 20000 ms until either outcome; counting failures as well ends
    // the wait as soon as the run fails, instead of letting it run to the timeout.
    QTRY_COMPARE_WITH_TIMEOUT(finished.size() + failures.size(), 1, 20000);
    QCOMPARE(failures.size(), 0);
    // The result carries the portable output directory and analysis URL, and the folder is the one
    // the run was started for.
    QCOMPARE(finished.first().first, (AnalysisRunResult{files.outputDirectory, files.analysisURL}));
    QCOMPARE(finished.first().second, photos);
    QVERIFY(progressed >= 1);
    QCOMPARE(batches.size(), 1);
    QCOMPARE(batches.first().photos.size(), 1);
    // The batch that the run itself listed is accepted for photos in portable mode.
    QCOMPARE(session.batchReviewStateURL(batches.first(), photos, AnalysisStorageMode::portable),
             std::optional(files.reviewStateURL));
}

QTEST_GUILESS_MAIN(TestAnalysisRunSession)
#include "tst_analysisrunsession.moc"
