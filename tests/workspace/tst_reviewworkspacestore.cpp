/*
 * Exercises ReviewWorkspaceStore end to end through a Session fixture: a temporary photo folder
 * with four small files, scoped settings, storage roots, and environment callbacks that record
 * copies, reveals and shown items instead of acting on the desktop. Most tests either open an
 * analysis document through openedStore, or start a run whose ScriptedHelper keeps the progress,
 * inventory and completion handlers so the test can call them by hand. Assertions read the store's
 * state, selection, summary and signals, and also the review-state JSON file beside the analysis.
 * Decision writes run on the calling thread unless a test switches to own threads, so the file can
 * usually be read as soon as a command returns. HeldIndexes lets a test choose when background
 * indexing results reach the store.
 */
#include "analysis/AnalysisRunner.h"
#include "analysis/AnalysisRunnerError.h"
#include "export/PhotoExportStore.h"
#include "platform/DurableFileWriter.h"
#include "platform/SettingsStore.h"
#include "storage/AnalysisStorageManagementStore.h"
#include "workspace/ReviewSessionController.h"
#include "workspace/ReviewWorkspaceStore.h"

#include "support/FakeTessaro.h"
#include "support/HeldFolderJudgements.h"
#include "support/RecordingObservability.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <map>

using namespace std::chrono_literals;

namespace {

// Ids of the Picked and Rated smart collections. selectGroup accepts them like ordinary group ids,
// and loadsDocumentIntoReadyState shows they come first in smartCollectionGroups: Picked at index
// 0, Rated at index 1.
const QString pickedID = QStringLiteral("review_collection_picked");
const QString ratedID = QStringLiteral("review_collection_rated");

// A helper whose runs the test drives by hand, on the main thread.
class ScriptedHelper final : public TessaroAnalysisHelper
{
public:
    // One recorded call to run. The handlers are kept so a test can call progress, inventory and
    // completion later in any order, and the task lets it check whether the store cancelled the
    // run.
    struct Run
    {
        QString folder;
        ProgressHandler progress;
        InventoryHandler inventory;
        CompletionHandler completion;
        std::shared_ptr<AnalysisRunTask> task;
    };

    // Starts nothing and ignores the storage mode: it appends a Run and returns its fresh task.
    // runs.size() therefore counts starts, so a retry after one run makes it 2.
    std::shared_ptr<AnalysisRunTask> run(const QString &sourceDirectory, AnalysisStorageMode,
                                         ProgressHandler progress, InventoryHandler inventory,
                                         CompletionHandler completion) override
    {
        auto task = std::make_shared<AnalysisRunTask>();
        runs.append({sourceDirectory, std::move(progress), std::move(inventory),
                     std::move(completion), task});
        return task;
    }

    // Kept in start order. Tests use runs[0] for a single run and runs.last() when one Session
    // helper serves several runs.
    QList<Run> runs;
};

// File calls whose writes fail, as on a read-only or full disk.
class FailingWrites final : public FileSystemCalls
{
public:
    // Every call fails with EROFS, so the store's failure message begins with that errno's text,
    // "Read-only file system", as failedWriteLeavesMemoryAndHistory checks.
    ssize_t writev(int, const struct iovec *, int) override
    {
        errno = EROFS;
        return -1;
    }
};

// Adds a decision object only when a rating or pick is given. photoJson(p) has no "decision" key
// at all, while photoJson(p, 3, true) gives {"pick": true, "rating": 3}, which is how a.jpg starts
// out in the session document.
QJsonObject photoJson(const QString &path, std::optional<int> rating = {}, bool pick = false)
{
    QJsonObject photo{{"path", path}, {"filename", QFileInfo(path).fileName()}};
    if (rating || pick) {
        QJsonObject decision{{"pick", pick}};
        if (rating)
            decision.insert("rating", *rating);
        photo.insert("decision", decision);
    }
    return photo;
}

// Returns an empty object when the file cannot be opened or does not parse as an object. Chained
// value() lookups in savedDecision then yield undefined values instead of stopping the test.
QJsonObject readJson(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Creates the parent folders first, so tests can write analysis.json or leftover files into an
// output folder that does not exist yet.
void writeJson(const QString &path, const QJsonObject &object)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(object).toJson());
}

// A temporary session: a photo folder with files, storage roots, settings and the collaborators
// a store needs.
struct Session
{
    // Declared first because the members after it take their paths from it, and members are
    // initialized in declaration order. Everything under it is removed when the Session is
    // destroyed.
    QTemporaryDir root;
    // Points settings at a file inside the temporary root for the Session's lifetime, so no test
    // reads or writes the user's real settings.
    SettingsStore::ScopedOverride settings{root.filePath("settings.ini")};
    QString photos = root.filePath("photos");
    // outputFolder asks this resolver for the portable location of the photo folder. The storage
    // tests also ask it for managed locations, which end up under the data root given here.
    AnalysisStorageResolver resolver{root.filePath("data"), root.filePath("cache")};
    ReviewSessionController sessionController;
    PhotoExportStore exportStore;
    RecordingObservability observability;
    // Shared so makeStore can hand it to the store while tests keep access to runs.
    std::shared_ptr<ScriptedHelper> helper = std::make_shared<ScriptedHelper>();
    // Filled by the environment callbacks below: what the store asked to copy, which folders it
    // asked to reveal, and which files it asked to show.
    QStringList copiedTexts;
    QStringList revealedFolders;
    QStringList shownItems;
    // Filled in by the constructor. Tests may change fields such as processEnvironment or
    // reviewStateFileCalls before calling makeStore, which passes the environment to the store.
    ReviewWorkspaceStore::Environment environment;

    // Writes a.jpg to d.jpg with a few bytes each, so the photos named by the document exist on
    // disk for the reveal, link and export tests.
    Session()
    {
        QDir().mkpath(photos);
        for (const char *name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) {
            QFile file(photoPath(QString::fromLatin1(name)));
            if (file.open(QIODevice::WriteOnly))
                file.write("jpeg");
        }
        // Each decision is followed step by step: written before the command returns.
        environment.reviewStateWriteThread = ReviewDecisionWriteQueue::Thread::calling;
        // Records requests in place of real desktop calls, so tests can assert what would have
        // been copied, revealed or shown.
        environment.copyText = [this](const QString &text) {
            copiedTexts.append(text);
        };
        environment.revealFolder = [this](const QString &path) {
            revealedFolders.append(path);
        };
        environment.showItem = [this](const QString &path) {
            shownItems.append(path);
        };
        // Kept short so photoLeavesPickedAfterGraceAndSelection can wait 80 ms, four times the
        // grace period, and know it has passed.
        environment.collectionRemovalGracePeriod = 20ms;
        // Empty, so no launch variable from the environment of the process running the tests can
        // give the store a deferred launch file. The launch test puts its own variable in.
        environment.processEnvironment = QProcessEnvironment();
        // Folder judgements answer at once, so pendingAnalysisStatuses is already filled when
        // prepareAnalysis returns, and storageModesAreJudged can count its signal without waiting.
        environment.judgeFolder = HeldFolderJudgements::immediate();
        // Opened analyses are shown at once; the window tests cover the background.
        environment.loadAnalysis = [](auto load, auto done) {
            // Runs the load and hands its result straight on, on the calling thread, so a load has
            // finished by the time loadAnalysisDocument returns.
            done(load());
        };
    }

    // Plain concatenation with "/", no cleaning. Expected paths in assertions are built the same
    // way, so they match the paths the document and batches use.
    QString photoPath(const QString &name) const { return photos + "/" + name; }
    // The portable output folder of the photo folder; analysis.json and review-state.json sit
    // inside it.
    QString outputFolder() const
    {
        return resolver.locations(photos, AnalysisStorageMode::portable).outputDirectory;
    }
    QString analysisPath() const { return outputFolder() + "/analysis.json"; }
    QString statePath() const { return outputFolder() + "/review-state.json"; }

    // group "g1" holds a (rated 3, picked) and b, group "g2" holds c; d is ungrouped.
    QJsonObject document(bool withReviewState = true) const
    {
        // The summary agrees with the lists: 4 photos in total, 3 of them grouped (a and b in g1,
        // c in g2) and 1 ungrouped (d). Only a carries a decision, so a fresh load counts 1 picked
        // and 1 rated.
        QJsonObject document{
            {"sourceRoot", photos},
            {"summary",
             QJsonObject{{"total_photos", 4}, {"grouped_count", 3}, {"ungrouped_count", 1}}},
            {"groups",
             QJsonArray{
                 QJsonObject{{"id", "g1"},
                             {"photos", QJsonArray{photoJson(photoPath("a.jpg"), 3, true),
                                                   photoJson(photoPath("b.jpg"))}}},
                 QJsonObject{{"id", "g2"}, {"photos", QJsonArray{photoJson(photoPath("c.jpg"))}}}}},
            {"ungrouped", QJsonArray{photoJson(photoPath("d.jpg"))}},
        };
        // The relative name resolves against the analysis folder to statePath, as
        // loadsDocumentIntoReadyState checks. Without it the store has no reviewStateURL, and
        // changesWithoutReviewStateAreIgnored shows that decisions are then not applied.
        if (withReviewState)
            document.insert("reviewStatePath", "review-state.json");
        return document;
    }

    // Uses the Session helper unless another one is given; endToEndWithFakeHelper passes a real
    // runner. Each store gets a fresh SourceFolderChangeDetector but shares the Session's
    // controller, export store, observability and environment.
    std::unique_ptr<ReviewWorkspaceStore>
    makeStore(std::shared_ptr<TessaroAnalysisHelper> with = {})
    {
        return std::make_unique<ReviewWorkspaceStore>(
            with ? with : helper, resolver, SourceFolderChangeDetector(), sessionController,
            exportStore, observability, true, environment);
    }

    // A store with the document above opened.
    std::unique_ptr<ReviewWorkspaceStore> openedStore(bool withReviewState = true)
    {
        // The document is written before the store exists, so the load reads the current file.
        // Calling this twice on one Session rewrites the same file, which is how
        // enteringCollectionReportsIt reopens it.
        writeJson(analysisPath(), document(withReviewState));
        auto store = makeStore();
        store->loadAnalysisDocument(analysisPath(), true, false, true);
        return store;
    }

    // Matches on the full photo path across allPhotos. It yields nullopt both for an unknown photo
    // and for a photo without a decision; ratingOf and pickOf treat the two cases the same.
    std::optional<ReviewDecision> decisionOf(const ReviewWorkspaceStore &store,
                                             const QString &name) const
    {
        for (const AnalysisPhoto &photo : store.allPhotos()) {
            if (photo.path == photoPath(name))
                return photo.decision;
        }
        return std::nullopt;
    }

    // A batch of the photo folder listing one of its photos.
    AnalysisHelperInventoryBatch batchWith(const QString &name) const
    {
        // stateURL is the Session's own state path, so the batch passes the store's state-path
        // check. current and total are both 1, so it reads as a complete one-photo listing.
        AnalysisHelperInventoryBatch batch;
        batch.sourceRoot = photos;
        batch.stateURL = statePath();
        AnalysisPhoto photo;
        photo.path = photoPath(name);
        photo.filename = name;
        batch.photos = {photo};
        batch.current = batch.total = 1;
        return batch;
    }

    // Reads the photos map of the state file, keyed by full path. A missing file, photo or
    // decision yields undefined, and toObject() on that gives an empty object, so callers' field
    // reads come back undefined or zero instead of failing.
    QJsonValue savedDecision(const QString &name) const
    {
        return readJson(statePath())
            .value("photos")
            .toObject()
            .value(photoPath(name))
            .toObject()
            .value("decision");
    }
};

// Stand-in for the pool thread that indexes an opened analysis: every index waits until the
// test lets it arrive, in any order, as the main thread receives it.
class HeldIndexes
{
public:
    // The returned function only queues the build and done steps; nothing is indexed until arrive
    // is called. It captures this, so the HeldIndexes must outlive every store that uses it, which
    // is why the run lambda declares it before the store.
    AnalysisIndexing indexing()
    {
        return [this](std::function<OpenedAnalysisIndexes()> build,
                      std::function<void(OpenedAnalysisIndexes)> done) {
            m_jobs.append({std::move(build), std::move(done)});
        };
    }
    qsizetype size() const { return m_jobs.size(); }
    // Runs the queued build, then hands its result to done, synchronously on the calling thread.
    // The index is queue position: 0 for the first opening, 1 for a later load. at() requires the
    // index to exist.
    void arrive(qsizetype index) const { m_jobs.at(index).second(m_jobs.at(index).first()); }

private:
    QList<std::pair<std::function<OpenedAnalysisIndexes()>,
                    std::function<void(OpenedAnalysisIndexes)>>>
        m_jobs;
};

// What a run over an opened analysis leaves in the store, and how often each field signalled.
struct RunOutcome
{
    // Everything the run leaves visible in the store. Two runs are compared field by field, and
    // signalCounts follows the order of the spied fields in the test.
    QList<AnalysisGroup> groups;
    QList<AnalysisPhoto> ungrouped;
    QList<AnalysisGroup> sidebarGroups;
    QList<AnalysisPhoto> allPhotos;
    QList<AnalysisGroup> collections;
    WorkspaceSummary summary;
    std::optional<QString> selectedPhotoID;
    QList<int> signalCounts;
};

// An absent group gives an empty list, so comparing with QStringList() passes both for an empty
// collection and for no group.
QStringList photoNames(const std::optional<AnalysisGroup> &group)
{
    QStringList names;
    if (group) {
        for (const AnalysisPhoto &photo : group->photos)
            names << photo.filename;
    }
    return names;
}

// nullopt both when there is no decision and when the decision has no rating.
std::optional<qint64> ratingOf(const std::optional<ReviewDecision> &decision)
{
    return decision ? decision->rating : std::nullopt;
}

// false when there is no decision, so an undecided photo counts as not picked.
bool pickOf(const std::optional<ReviewDecision> &decision)
{
    return decision && decision->pick;
}

} // namespace

// Each slot with a _data twin runs once per row that the twin adds.
class TestReviewWorkspaceStore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void newStoreIsEmpty();
    void loadsDocumentIntoReadyState();
    void failedLoadKeepsWorkspace_data();
    void failedLoadKeepsWorkspace();
    void launchFileOpensOnceAfterOneTurn();
    void ratingIsWrittenBeforeMemory_data();
    void ratingIsWrittenBeforeMemory();
    void failedWriteLeavesMemoryAndHistory();
    void changesWithoutReviewStateAreIgnored();
    void operationsSignalTheFieldsTheyChange_data();
    void operationsSignalTheFieldsTheyChange();
    void undoRedoFollowTheFile();
    void photoLeavesPickedAfterGraceAndSelection();
    void undoFromNoticeRestoresAndReselects();
    void nextPhotoStepsOffLeavingPhoto_data();
    void nextPhotoStepsOffLeavingPhoto();
    void enteringCollectionReportsIt();
    void storageModesAreJudged();
    void runFlowWithScriptedHelper();
    void inventoryStatePathIsConfined();
    void failedRunIsRecoverable_data();
    void failedRunIsRecoverable();
    void cancelAndRetry();
    void diagnosticsAndReveal();
    void revealOpensOnlyFolders_data();
    void revealOpensOnlyFolders();
    void vanishedFileGetsEveryShownDecision();
    void twoStoresOnOneSessionFollowEachOther();
    void movedSessionIsNotMadeAgain();
    void loadRemovesLeftoverTemporaryFiles();
    void endToEndWithFakeHelper();
    void theStorageSheetNeverDeletesASessionAWindowHasOpen();
    void aReceivedPhotoFolderExportsOnlyItsOwnPhotos_data();
    void aReceivedPhotoFolderExportsOnlyItsOwnPhotos();
    void runAppliesBatchesWheneverIndexesArrive_data();
    void runAppliesBatchesWheneverIndexesArrive();
};

void TestReviewWorkspaceStore::newStoreIsEmpty()
{
    Session session;
    auto store = session.makeStore();
    // A new store starts with the empty state and a "No session" label. It has no state, source or
    // analysis URL, and no smart collections.
    QCOMPARE(store->state(), WorkspaceState::empty());
    QCOMPARE(store->sourceLabel(), "No session");
    QVERIFY(!store->reviewStateURL() && !store->sourceRoot() && !store->analysisURL());
    QVERIFY(store->smartCollectionGroups().isEmpty());
    // The decision history is bounded to 500 entries even before anything is loaded.
    QCOMPARE(store->decisionHistory().capacity(), 500);
    QVERIFY(!store->deferredInitialAnalysisURL());
    // With nothing loaded there is no current photo to move through and no analysis to retry.
    QVERIFY(!store->canNavigateCurrentPhoto() && !store->canRetryLastAnalysis());
}

void TestReviewWorkspaceStore::loadsDocumentIntoReadyState()
{
    Session session;
    auto store = session.openedStore();
    QCOMPARE(store->state(), WorkspaceState::ready());
    QCOMPARE(store->sourceLabel(), "photos");
    QCOMPARE(store->reviewStateURL(), session.statePath());
    // Both counts come from a.jpg's decision in the document: picked, and rated 3.
    QCOMPARE(store->summary().pickedCount, 1);
    QCOMPARE(store->summary().ratedCount, 1);
    // Picked and Rated come first; the first sidebar group and its first photo are selected.
    QCOMPARE(store->smartCollectionGroups().size(), 2);
    // Picked holds only a.jpg, the one photo whose decision has pick set.
    QCOMPARE(photoNames(store->smartCollectionGroups().at(0)), QStringList{"a.jpg"});
    QCOMPARE(store->currentGroup()->id, "g1");
    QCOMPARE(store->currentPhoto()->filename, "a.jpg");
    QVERIFY(store->canReviewCurrentPhoto());
    // The last recorded event must be review.opened, and the session controller must now remember
    // the photo folder as its last source.
    QCOMPARE(session.observability.eventNames().last(), "review.opened");
    QCOMPARE(session.sessionController.lastSourceDirectory(), session.photos);
}

void TestReviewWorkspaceStore::failedLoadKeepsWorkspace_data()
{
    QTest::addColumn<QByteArray>("contents"); // empty: no file at all
    QTest::addColumn<QString>("title");
    // Both rows must produce the same failure title, whether the file is missing or its contents
    // do not parse.
    QTest::newRow("missing file") << QByteArray() << "Analysis File Damaged";
    QTest::newRow("not JSON") << QByteArray("{ nope") << "Analysis File Damaged";
}

void TestReviewWorkspaceStore::failedLoadKeepsWorkspace()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, title);
    Session session;
    // A valid analysis is opened first, so the test can show that a failed load leaves the earlier
    // workspace in place.
    auto store = session.openedStore();
    // Moves away from the default g1 selection, so keeping the selection is a real check.
    store->selectGroup(QStringLiteral("g2"));
    const QString broken = session.root.filePath("other/analysis.json");
    // Empty contents leave the file unwritten, which gives the missing-file row.
    if (!contents.isEmpty()) {
        QDir().mkpath(QFileInfo(broken).absolutePath());
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }
    store->loadAnalysisDocument(broken, true, false, true);
    QCOMPARE(store->state().kind(), WorkspaceState::Kind::failed);
    QCOMPARE(store->state().failure()->title, title);
    // A file that will not open is not offered as an analysis retry, and its diagnostics name the
    // URL that was tried.
    QVERIFY(!store->state().failure()->supportsAnalysisRetry);
    QVERIFY(store->state().failure()->diagnostics.contains("URL: " + broken));
    // Nothing else changed.
    QCOMPARE(store->analysisURL(), session.analysisPath());
    QCOMPARE(store->selectedGroupID(), "g2");
    QCOMPARE(store->groups().size(), 2);
}

void TestReviewWorkspaceStore::launchFileOpensOnceAfterOneTurn()
{
    Session session;
    writeJson(session.analysisPath(), session.document());
    QProcessEnvironment environment;
    // The launch variable names a file to open. It is set before makeStore, and the store reports
    // it through deferredInitialAnalysisURL before anything has been loaded.
    environment.insert("TESSARO_ANALYSIS_JSON", session.analysisPath());
    session.environment.processEnvironment = environment;
    auto store = session.makeStore();
    QCOMPARE(store->deferredInitialAnalysisURL(), session.analysisPath());

    // Counts completion callbacks. The second loadDeferredInitialAnalysisIfNeeded call completes
    // at once because the first one has already claimed the launch file.
    int finished = 0;
    store->loadDeferredInitialAnalysisIfNeeded([&finished] { ++finished; });
    store->loadDeferredInitialAnalysisIfNeeded([&finished] { ++finished; });
    // The second call found nothing to open; the first waits for one turn of the event loop.
    QCOMPARE(finished, 1);
    QCOMPARE(store->state(), WorkspaceState::empty());
    // QTRY spins the event loop until the deferred load has run and the first callback has fired.
    QTRY_COMPARE(finished, 2);
    QCOMPARE(store->state(), WorkspaceState::ready());
    // The second call did not open the file again, so only one review.opened event is recorded.
    QCOMPARE(session.observability.eventNames().count("review.opened"), 1);

    // A launch file that does not exist fails once and is not tried again.
    environment.insert("TESSARO_ANALYSIS_JSON", session.root.filePath("gone.json"));
    session.environment.processEnvironment = environment;
    auto missing = session.makeStore();
    finished = 0;
    missing->loadDeferredInitialAnalysisIfNeeded([&finished] { ++finished; });
    QTRY_COMPARE(finished, 1);
    QCOMPARE(missing->state().kind(), WorkspaceState::Kind::failed);
    // After failing, the launch URL is cleared, so the file is not tried again.
    QVERIFY(!missing->deferredInitialAnalysisURL());
}

void TestReviewWorkspaceStore::ratingIsWrittenBeforeMemory_data()
{
    // The rows show that 4 sets a rating and that 6, 0 and -1 clear it just as none does. Asking
    // for a's existing 3 changes nothing: no history entry and no file write.
    QTest::addColumn<QString>("photo");
    QTest::addColumn<std::optional<qint64>>("asked");
    QTest::addColumn<std::optional<qint64>>("expected");
    QTest::addColumn<bool>("recorded");
    QTest::newRow("4 on an undecided photo")
        << "b.jpg" << std::optional<qint64>(4) << std::optional<qint64>(4) << true;
    QTest::newRow("6 clears") << "a.jpg" << std::optional<qint64>(6) << std::optional<qint64>()
                              << true;
    QTest::newRow("0 clears") << "a.jpg" << std::optional<qint64>(0) << std::optional<qint64>()
                              << true;
    QTest::newRow("-1 clears") << "a.jpg" << std::optional<qint64>(-1) << std::optional<qint64>()
                               << true;
    QTest::newRow("none clears") << "a.jpg" << std::optional<qint64>() << std::optional<qint64>()
                                 << true;
    QTest::newRow("same rating changes nothing")
        << "a.jpg" << std::optional<qint64>(3) << std::optional<qint64>(3) << false;
}

void TestReviewWorkspaceStore::ratingIsWrittenBeforeMemory()
{
    QFETCH(QString, photo);
    QFETCH(std::optional<qint64>, asked);
    QFETCH(std::optional<qint64>, expected);
    QFETCH(bool, recorded);
    Session session;
    auto store = session.openedStore();
    // Selects by full path; rating commands act on the selected photo.
    store->selectPhoto(session.photoPath(photo));
    // Captured so the test can prove a rating change keeps the pick: a.jpg stays picked and b.jpg
    // stays unpicked.
    const bool pickBefore = pickOf(session.decisionOf(*store, photo));

    store->setRating(asked);

    QCOMPARE(ratingOf(session.decisionOf(*store, photo)), expected);
    QCOMPARE(pickOf(session.decisionOf(*store, photo)), pickBefore); // the pick is kept
    QCOMPARE(store->canUndoDecision(), recorded);
    // openedStore never creates the state file, so its existence proves whether this command wrote
    // it.
    QCOMPARE(QFile::exists(session.statePath()), recorded);
    if (recorded) {
        const QJsonObject saved = session.savedDecision(photo).toObject();
        // JSON numbers read back as doubles, so isDouble tells whether a rating was stored at all.
        // An absent rating reads as 0 through toInteger, matching value_or(0).
        QCOMPARE(saved.value("rating").isDouble(), expected.has_value());
        QCOMPARE(saved.value("rating").toInteger(), expected.value_or(0));
        // The saved file names the pick field "picked".
        QCOMPARE(saved.value("picked").toBool(), pickBefore);
        // Before the change only a is rated. Rating b gives 2 - false = 2 rated photos; re-rating
        // a gives 2 - true = 1. Rows that clear the rating expect 0, since a was the only rated
        // photo.
        QCOMPARE(store->summary().ratedCount, expected ? 2 - (photo == "a.jpg") : 0);
    }
}

void TestReviewWorkspaceStore::failedWriteLeavesMemoryAndHistory()
{
    Session session;
    // Every write to the state file now fails through FailingWrites, so the store's first write
    // attempt fails.
    session.environment.reviewStateFileCalls = std::make_shared<FailingWrites>();
    auto store = session.openedStore();
    store->selectGroup(pickedID);
    // Snapshots taken before the change, so the test can check that both are restored exactly.
    const QList<AnalysisGroup> groups = store->groups();
    const WorkspaceSummary summary = store->summary();

    store->togglePick(); // unpick a.jpg inside Picked: would leave the collection

    // Shown at once, then taken back: the banner leads with the reason, then the file.
    QCOMPARE(store->state().kind(), WorkspaceState::Kind::interrupted);
    QCOMPARE(store->state().failure()->title, "Review Update Failed");
    QVERIFY2(store->state().failure()->message.startsWith("Read-only file system"),
             qPrintable(store->state().failure()->message));
    // The banner's path points inside the output folder, where the state file lives.
    QVERIFY(store->state().failure()->path.startsWith(session.outputFolder()));
    QVERIFY(pickOf(session.decisionOf(*store, "a.jpg")));
    QCOMPARE(store->groups(), groups);
    QCOMPARE(store->summary(), summary);
    // A change that failed to write leaves no undo entry, no removal notice, no pending removal
    // and no pick.changed event.
    QVERIFY(!store->canUndoDecision());
    QVERIFY(!store->collectionRemovalNotice());
    QVERIFY(store->pendingCollectionRemovals().isEmpty());
    QVERIFY(!session.observability.eventNames().contains("pick.changed"));
}

void TestReviewWorkspaceStore::operationsSignalTheFieldsTheyChange_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QStringList>("expected"); // signals that must each fire
    // Each row lists signals that must fire. Other signals may fire too, because the check below
    // looks only for silent expected ones.
    QTest::newRow("pick") << "pick"
                          << QStringList{"groupsChanged", "sidebarGroupsChanged", "summaryChanged",
                                         "decisionHistoryChanged", "analysisPresentationChanged"};
    // A first load touches every presented field, so the row lists the store's whole set of change
    // signals.
    QTest::newRow("load") << "load"
                          << QStringList{"stateChanged",
                                         "summaryChanged",
                                         "groupsChanged",
                                         "ungroupedChanged",
                                         "sidebarGroupsChanged",
                                         "sourceLabelChanged",
                                         "reviewStateURLChanged",
                                         "sourceRootChanged",
                                         "analysisURLChanged",
                                         "selectionChanged",
                                         "decisionHistoryChanged",
                                         "collectionPresentationChanged",
                                         "analysisPresentationChanged"};
    // A first batch of a new folder: its photos are provisional, outside the groups.
    QTest::newRow("inventory batch")
        << "inventory"
        << QStringList{"summaryChanged", "scanDiagnosticsChanged", "sidebarGroupsChanged",
                       "selectionChanged", "analysisPresentationChanged"};
}

void TestReviewWorkspaceStore::operationsSignalTheFieldsTheyChange()
{
    QFETCH(QString, operation);
    QFETCH(QStringList, expected);
    Session session;
    std::unique_ptr<ReviewWorkspaceStore> store;
    // Setup runs before the spies are made, so signals raised by setup are not counted.
    if (operation == "pick") {
        store = session.openedStore();
        // Moves from a to b, which is not yet picked, so togglePick below adds a pick.
        store->selectNextPhoto(); // b, not picked yet
    } else if (operation == "load") {
        writeJson(session.analysisPath(), session.document());
        store = session.makeStore();
    } else {
        store = session.makeStore();
        // Starts a run with nothing opened; runs[0] then holds its inventory handler.
        store->startAnalysis(session.photos, AnalysisStorageMode::portable);
    }

    // One spy on every change signal of the store.
    std::map<QString, std::unique_ptr<QSignalSpy>> spies;
    const QMetaObject *meta = store->metaObject();
    // Starting at methodOffset limits the spies to methods declared by the store's own class,
    // skipping QObject's signals.
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.methodType() == QMetaMethod::Signal)
            spies[QString::fromLatin1(method.name())] =
                std::make_unique<QSignalSpy>(store.get(), method);
    }
    // Each expected name must exist as a signal, so a renamed signal fails here instead of passing
    // as never spied.
    for (const QString &name : std::as_const(expected))
        QVERIFY2(spies.count(name), qPrintable(name));

    if (operation == "pick") {
        store->togglePick();
        QVERIFY(pickOf(session.decisionOf(*store, "b.jpg")));
    } else if (operation == "load") {
        store->loadAnalysisDocument(session.analysisPath(), true, false, true);
        QCOMPARE(store->state(), WorkspaceState::ready());
    } else {
        // Delivers a first batch listing a.jpg, so the store now holds exactly that one
        // provisional photo.
        session.helper->runs[0].inventory(session.batchWith("a.jpg"));
        QCOMPARE(store->allPhotos().size(), 1);
    }

    // Collects every expected signal whose spy stayed empty, so a failure names all of them at
    // once.
    QStringList silent;
    for (const QString &name : std::as_const(expected)) {
        if (spies[name]->isEmpty())
            silent << name;
    }
    QVERIFY2(silent.isEmpty(), qPrintable("did not fire: " + silent.join(", ")));
}

void TestReviewWorkspaceStore::changesWithoutReviewStateAreIgnored()
{
    Session session;
    // Opens the document without reviewStatePath, so the store has no place to save decisions.
    auto store = session.openedStore(false);
    QVERIFY(!store->reviewStateURL());
    store->selectGroup(pickedID);
    // Inside Picked these commands would normally unpick a and rate it 5. Without a state file,
    // both are ignored.
    store->togglePick();
    store->setRating(5);
    // No failure banner either: the workspace stays ready, and a keeps its pick and its rating of
    // 3.
    QCOMPARE(store->state(), WorkspaceState::ready());
    QVERIFY(pickOf(session.decisionOf(*store, "a.jpg")));
    QCOMPARE(ratingOf(session.decisionOf(*store, "a.jpg")), 3);
    QVERIFY(!store->canUndoDecision());
    QVERIFY(!store->collectionRemovalNotice());
}

void TestReviewWorkspaceStore::undoRedoFollowTheFile()
{
    Session session;
    auto store = session.openedStore();
    store->selectPhoto(session.photoPath("b.jpg"));
    // A pick and then a rating make two history entries; the undo title names the later one.
    store->togglePick();
    store->setRating(5);
    QCOMPARE(store->undoDecisionTitle(), "Undo Rating");

    // The first undo removes only the rating, in memory and in the file, and leaves the pick.
    store->undoLastDecision();
    QCOMPARE(ratingOf(session.decisionOf(*store, "b.jpg")), std::nullopt);
    QVERIFY(pickOf(session.decisionOf(*store, "b.jpg")));
    QVERIFY(!session.savedDecision("b.jpg").toObject().value("rating").isDouble());
    // The second undo takes back the pick, and the file records picked as false instead of
    // dropping the entry.
    store->undoLastDecision();
    QVERIFY(!pickOf(session.decisionOf(*store, "b.jpg")));
    QCOMPARE(session.savedDecision("b.jpg").toObject().value("picked"), QJsonValue(false));
    // Redo reapplies the pick only, so the summary counts a and b as picked and the rating stays
    // undone.
    store->redoLastDecision();
    QVERIFY(pickOf(session.decisionOf(*store, "b.jpg")));
    QCOMPARE(store->summary().pickedCount, 2);
    QVERIFY(store->canUndoDecision() && store->canRedoDecision());

    // A failed write keeps the entry for a later try.
    QFile::remove(session.statePath());
    QDir().mkpath(session.statePath()); // a folder where the file must go
    // The state path is now a folder, so the write fails. The redo entry stays for a later try and
    // b stays unrated in memory.
    store->redoLastDecision();
    QCOMPARE(store->state().kind(), WorkspaceState::Kind::interrupted);
    QVERIFY(store->canRedoDecision());
    QCOMPARE(ratingOf(session.decisionOf(*store, "b.jpg")), std::nullopt);
}

void TestReviewWorkspaceStore::photoLeavesPickedAfterGraceAndSelection()
{
    Session session;
    auto store = session.openedStore();
    // Selects c first, so that once g2 is chosen c is current and togglePick picks it.
    store->selectPhoto(session.photoPath("c.jpg"));
    store->selectGroup(QStringLiteral("g2"));
    store->togglePick(); // Picked: a, c
    // Picked now lists a and c; a is selected inside the collection.
    store->selectGroup(pickedID);
    store->selectPhoto(session.photoPath("a.jpg"));
    QCOMPARE(photoNames(store->currentGroup()), (QStringList{"a.jpg", "c.jpg"}));

    store->togglePick(); // unpick a while viewing it in Picked
    QVERIFY(store->collectionRemovalNotice());
    // The notice is keyed by the full path of the photo that is leaving.
    QCOMPARE(store->collectionRemovalNotice()->key.photoID, session.photoPath("a.jpg"));
    QTest::qWait(80); // well past the grace period
    // Still selected: it stays until the selection leaves it.
    QCOMPARE(photoNames(store->currentGroup()), (QStringList{"a.jpg", "c.jpg"}));
    QCOMPARE(store->currentPhoto()->filename, "a.jpg");

    // Stepping to c completes a's removal, so Picked lists only c and no removal is pending.
    store->selectNextPhoto();
    QCOMPARE(store->currentPhoto()->filename, "c.jpg");
    QCOMPARE(photoNames(store->currentGroup()), QStringList{"c.jpg"});
    QVERIFY(store->pendingCollectionRemovals().isEmpty());

    // Unpicking outside the collection schedules nothing.
    store->selectGroup(QStringLiteral("g2"));
    // Unpicks c while viewing it in g2, outside the collection, so no removal is pending and
    // Picked becomes empty at once.
    store->togglePick();
    QVERIFY(store->pendingCollectionRemovals().isEmpty());
    QCOMPARE(photoNames(store->smartCollectionGroups().at(0)), QStringList());
}

void TestReviewWorkspaceStore::undoFromNoticeRestoresAndReselects()
{
    Session session;
    auto store = session.openedStore();
    // Rated holds only a, which is selected on entering it.
    store->selectGroup(ratedID);
    store->setRating(std::nullopt); // a leaves Rated
    // Kept by value, because the notice is gone once the removal is committed.
    const ReviewCollectionRemoval removal = *store->collectionRemovalNotice();
    store->selectGroup(QStringLiteral("g2")); // leaving commits the removal
    QVERIFY(store->pendingCollectionRemovals().isEmpty());
    // Rated sits at index 1 of the smart collections and is now empty.
    QCOMPARE(photoNames(store->smartCollectionGroups().at(1)), QStringList());
    store->selectGroup(ratedID);

    // Undoing with the kept removal restores a's rating of 3 in memory and in the file, then
    // reselects a inside Rated.
    store->undoCollectionRemoval(removal);

    QCOMPARE(ratingOf(session.decisionOf(*store, "a.jpg")), 3);
    QCOMPARE(session.savedDecision("a.jpg").toObject().value("rating").toInt(), 3);
    QCOMPARE(store->currentGroup()->id, ratedID);
    QCOMPARE(store->currentPhoto()->filename, "a.jpg");
    // The undo from the notice is itself recorded, so it can be undone in turn.
    QVERIFY(store->canUndoDecision());

    // Re-rating a photo whose removal from Rated is pending cancels it and its notice.
    store->setRating(std::nullopt);
    QVERIFY(store->collectionRemovalNotice());
    // Rating the photo again while its removal is pending cancels the removal and its notice.
    store->setRating(2);
    QVERIFY(!store->collectionRemovalNotice());
    QVERIFY(store->pendingCollectionRemovals().isEmpty());
}

void TestReviewWorkspaceStore::nextPhotoStepsOffLeavingPhoto_data()
{
    QTest::addColumn<QStringList>("picks"); // photos picked before entering Picked
    QTest::addColumn<QString>("leaving");   // unpicked while viewed
    QTest::addColumn<bool>("forward");      // next or previous
    QTest::addColumn<QString>("expected");  // selected afterwards (empty: none)
    // Picking c first makes Picked list a and c. Leaving c, the last one, with next wraps round to
    // a.
    QTest::newRow("next at the end goes back")
        << QStringList{"c.jpg"} << "c.jpg" << true << "a.jpg";
    QTest::newRow("previous at the start goes forward")
        << QStringList{"c.jpg"} << "a.jpg" << false << "c.jpg";
    // With no extra picks Picked holds only a. Unpicking it and stepping leaves nothing selected,
    // written as an empty name.
    QTest::newRow("only photo leaves nothing") << QStringList{} << "a.jpg" << true << "";
}

void TestReviewWorkspaceStore::nextPhotoStepsOffLeavingPhoto()
{
    QFETCH(QStringList, picks);
    QFETCH(QString, leaving);
    QFETCH(bool, forward);
    QFETCH(QString, expected);
    Session session;
    auto store = session.openedStore();
    // Each listed photo is picked from g2 before Picked is entered.
    for (const QString &name : picks) {
        store->selectGroup(QStringLiteral("g2"));
        store->selectPhoto(session.photoPath(name));
        store->togglePick();
    }
    store->selectGroup(pickedID);
    store->selectPhoto(session.photoPath(leaving));
    store->togglePick();

    // Steps in the row's direction, off the photo that is leaving.
    forward ? store->selectNextPhoto() : store->selectPreviousPhoto();

    QCOMPARE(store->selectedGroupID(), pickedID);
    // value_or(QString()) lets a missing selection match the empty expected name.
    QCOMPARE(store->selectedPhotoID().value_or(QString()),
             expected.isEmpty() ? QString() : session.photoPath(expected));
    // Stepping off a leaving photo must not count as reaching the end of the review.
    QVERIFY(!store->navigationNotice());
    QVERIFY(!photoNames(store->currentGroup()).contains(leaving));
}

void TestReviewWorkspaceStore::enteringCollectionReportsIt()
{
    Session session;
    auto store = session.openedStore();
    // Clears the events from opening, so the list below holds only what the selection changes
    // caused.
    session.observability.events.clear();
    store->selectPreviousGroup(); // from g1 to Rated
    QCOMPARE(store->currentGroup()->id, ratedID);
    store->selectNextPhoto(); // the only photo: end of review inside the collection
    QVERIFY(store->navigationNotice());
    // Entering Rated is reported once; reaching its end raises a notice but adds no further event.
    QCOMPARE(session.observability.eventNames(), QStringList{"review.collection_opened"});
    // The selection is remembered for the analysis and restored by a new store.
    auto reopened = session.openedStore();
    QCOMPARE(reopened->selectedGroupID(), ratedID);
    QCOMPARE(reopened->currentPhoto()->filename, "a.jpg");
}

void TestReviewWorkspaceStore::storageModesAreJudged()
{
    Session session;
    // The portable analysis is valid, while the managed folder gets an analysis.json that does not
    // parse.
    writeJson(session.analysisPath(), session.document());
    const QString managed =
        session.resolver.locations(session.photos, AnalysisStorageMode::managed).outputDirectory;
    QDir().mkpath(managed);
    QFile bad(managed + "/analysis.json");
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("not json");
    bad.close();
    auto store = session.makeStore();
    QSignalSpy statusesChanged(store.get(), &ReviewWorkspaceStore::pendingAnalysisStatusesChanged);

    // Judges both storage modes of the folder and signals the new statuses exactly once.
    store->prepareAnalysis(session.photos);

    QCOMPARE(store->pendingAnalysisSourceDirectory(), session.photos);
    QCOMPARE(statusesChanged.count(), 1);
    // value() falls back to missing, so an absent entry could never pass as unreadable by
    // accident.
    QCOMPARE(store->pendingAnalysisStatuses().value(AnalysisStorageMode::managed,
                                                    ExistingAnalysisStatus::missing()),
             ExistingAnalysisStatus::unreadable());
    // The portable copy must be found as something other than missing.
    QVERIFY(store->pendingAnalysisStatuses()
                .value(AnalysisStorageMode::portable, ExistingAnalysisStatus::missing())
                .kind() != ExistingAnalysisStatus::Kind::missing);

    // Opening an existing portable analysis loads it without running the helper, and it clears
    // both the pending folder and the statuses.
    store->openPendingAnalysis(AnalysisStorageMode::portable, true);
    QCOMPARE(store->state(), WorkspaceState::ready());
    QVERIFY(!store->pendingAnalysisSourceDirectory());
    QVERIFY(store->pendingAnalysisStatuses().isEmpty());
    QVERIFY(session.helper->runs.isEmpty());
}

void TestReviewWorkspaceStore::runFlowWithScriptedHelper()
{
    Session session;
    auto store = session.makeStore();
    store->prepareAnalysis(session.photos);
    // Starts a portable run of the prepared folder; the ScriptedHelper records it and nothing else
    // happens yet.
    store->startPendingAnalysis(AnalysisStorageMode::portable, false);

    QCOMPARE(session.helper->runs.size(), 1);
    // Before any progress line arrives, the state reports 0 percent and a message naming the
    // folder by its label.
    QCOMPARE(store->state().progress()->percentage(), 0);
    QCOMPARE(store->state().progress()->message, "Starting analysis for photos");
    // The state URL is known from the start, before any batch names one.
    QCOMPARE(store->reviewStateURL(), session.statePath());
    QCOMPARE(session.observability.eventNames(), QStringList{"analysis.started"});

    AnalysisHelperInventoryBatch batch;
    batch.sourceRoot = session.photos + "/"; // the same folder, written differently
    batch.stateURL = session.statePath();
    AnalysisPhoto b;
    b.path = session.photoPath("b.jpg");
    b.filename = "b.jpg";
    batch.photos = {b};
    batch.current = batch.total = 1;
    session.helper->runs[0].inventory(batch);
    // The first provisional photo is selected and can be reviewed.
    QCOMPARE(store->currentPhoto()->filename, "b.jpg");
    QVERIFY(store->canReviewCurrentPhoto());
    store->setRating(2); // a provisional photo is rated like any other
    // The rating reaches the state file while the run is still going.
    QCOMPARE(session.savedDecision("b.jpg").toObject().value("rating").toInt(), 2);

    AnalysisHelperProgress line;
    line.stage = "embed";
    line.message = "Analyzing";
    session.helper->runs[0].progress(line);
    // Each helper progress line replaces the analyzing state with its converted progress.
    QCOMPARE(store->state(), WorkspaceState::analyzing(AnalysisProcessController::progress(line)));

    // Finish with b still on screen: the question is asked and b stays selected.
    writeJson(session.analysisPath(), session.document());
    // Completes with a result whose analysis file was written just before, so the store loads it.
    session.helper->runs[0].completion(
        AnalysisRunResult{session.outputFolder(), session.analysisPath()});
    QCOMPARE(store->state(), WorkspaceState::ready());
    QVERIFY(store->analysisReviewStartPrompt());
    // The prompt offers to go on from g1, the group that holds b.
    QCOMPARE(store->analysisReviewStartPrompt()->currentGroupID, "g1");
    QCOMPARE(store->currentPhoto()->filename, "b.jpg");
    // b's provisional rating of 2 survives the switch to the loaded analysis.
    QCOMPARE(ratingOf(session.decisionOf(*store, "b.jpg")), 2);
    QCOMPARE(store->analysisCompletion()->sourceDirectory, session.photos);

    // Answering the prompt this way drops it and moves to the first group's first photo, a.
    store->startReviewFromFirstGroup();
    QVERIFY(!store->analysisReviewStartPrompt());
    QCOMPARE(store->currentPhoto()->filename, "a.jpg");
}

void TestReviewWorkspaceStore::inventoryStatePathIsConfined()
{
    Session session;
    auto store = session.makeStore();
    // Starts a portable run, so the store takes the portable state path.
    store->startAnalysis(session.photos, AnalysisStorageMode::portable);
    AnalysisHelperInventoryBatch batch;
    batch.sourceRoot = session.photos;
    // A state path outside the output folder is ignored and the store keeps its own.
    batch.stateURL = session.root.filePath("elsewhere/victim.json");
    session.helper->runs[0].inventory(batch);
    QCOMPARE(store->reviewStateURL(), session.statePath());

    // A batch of another folder is dropped.
    batch.sourceRoot = session.root.filePath("other");
    // Even a state path inside the output folder is not taken when the batch names another photo
    // folder.
    batch.stateURL = session.outputFolder() + "/other-state.json";
    session.helper->runs[0].inventory(batch);
    QCOMPARE(store->reviewStateURL(), session.statePath());
}

void TestReviewWorkspaceStore::failedRunIsRecoverable_data()
{
    QTest::addColumn<bool>("withPhoto");
    QTest::addColumn<WorkspaceState::Kind>("expected");
    // A run that fails with a provisional photo on screen keeps it and is interrupted; with
    // nothing to show it is failed. Both rows allow a retry.
    QTest::newRow("provisional photo on screen") << true << WorkspaceState::Kind::interrupted;
    QTest::newRow("nothing to show") << false << WorkspaceState::Kind::failed;
}

void TestReviewWorkspaceStore::failedRunIsRecoverable()
{
    QFETCH(bool, withPhoto);
    QFETCH(WorkspaceState::Kind, expected);
    Session session;
    auto store = session.makeStore();
    store->startAnalysis(session.photos, AnalysisStorageMode::portable);
    if (withPhoto)
        session.helper->runs[0].inventory(session.batchWith("a.jpg"));
    // makeError wraps the runner error, so the completion handler receives a failure rather than a
    // result.
    session.helper->runs[0].completion(
        makeError<AnalysisRunnerError>(AnalysisRunnerError::failed(3, "boom")));
    QCOMPARE(store->state().kind(), expected);
    QCOMPARE(store->state().failure()->title, "Analysis Failed");
    QVERIFY(store->state().failure()->supportsAnalysisRetry);
    // The diagnostics carry the process output under its own heading.
    QVERIFY(store->state().failure()->diagnostics.contains("Process output:\nboom"));
    QVERIFY(store->canRetryLastAnalysis());
}

void TestReviewWorkspaceStore::cancelAndRetry()
{
    Session session;
    auto store = session.openedStore();
    store->selectGroup(QStringLiteral("g2"));
    // Runs the same folder again; its groups and selection stay on screen during the run.
    store->startAnalysis(session.photos, AnalysisStorageMode::portable);
    // The same folder keeps its groups and selection on screen.
    QCOMPARE(store->currentPhoto()->filename, "c.jpg");
    // Cancelling marks the helper's task cancelled and reports an interrupted state with the
    // cancelled failure.
    store->cancelAnalysis();
    QVERIFY(session.helper->runs[0].task->isCancelled());
    QCOMPARE(store->state(), WorkspaceState::interrupted(AnalysisFailure::cancelled()));
    QVERIFY(session.observability.eventNames().contains("analysis.cancelled"));

    // Retry starts a second run on the same folder, and the selection is still c.
    store->retryLastAnalysis();
    QCOMPARE(session.helper->runs.size(), 2);
    QCOMPARE(session.helper->runs[1].folder, session.photos);
    QCOMPARE(store->currentPhoto()->filename, "c.jpg");

    // With nothing reviewable on screen a cancel empties the window.
    Session other;
    // A fresh store with nothing reviewable: a cancel returns it to the empty state with the "No
    // session" label.
    auto fresh = other.makeStore();
    fresh->startAnalysis(other.photos, AnalysisStorageMode::portable);
    fresh->cancelAnalysis();
    QCOMPARE(fresh->state(), WorkspaceState::empty());
    QCOMPARE(fresh->sourceLabel(), "No session");
}

void TestReviewWorkspaceStore::diagnosticsAndReveal()
{
    Session session;
    auto store = session.openedStore();
    // With no failure there is nothing to copy, so no text is recorded.
    store->copyFailureDiagnostics();
    QVERIFY(session.copiedTexts.isEmpty());
    // An export failure with no error object is recoverable, so the state is interrupted.
    store->transitionToRecoverableFailure(AnalysisFailure::exportFailure(nullptr));
    QCOMPARE(store->state().kind(), WorkspaceState::Kind::interrupted);
    store->copyFailureDiagnostics();
    // The copied diagnostics are the failure's title line, then "Error: " with nothing after it,
    // since no error object was given.
    QCOMPARE(session.copiedTexts, QStringList{"Brinvale export failed\nError: "});
    // The source root is an existing folder, so it is revealed rather than shown.
    store->revealSourceFolder();
    QCOMPARE(session.revealedFolders, QStringList{session.photos});

    QSignalSpy labelChanged(store.get(), &ReviewWorkspaceStore::sourceLabelChanged);
    store->refreshLocalizedState();
    // Refreshing with the label unchanged emits nothing.
    QCOMPARE(labelChanged.count(), 0); // same label, no signal
}

void TestReviewWorkspaceStore::revealOpensOnlyFolders_data()
{
    QTest::addColumn<QString>("source");   // what the analysis names as its photo folder
    QTest::addColumn<QString>("expected"); // "opened", "shown" or "nothing"
    // Each row names the source root under the temporary root: a folder or a link to one opens it,
    // a file or a link to one shows it, and a missing path does neither.
    QTest::newRow("folder") << "photos"
                            << "opened";
    QTest::newRow("link to a folder") << "folder-link"
                                      << "opened";
    QTest::newRow("file") << "photos/a.jpg"
                          << "shown";
    QTest::newRow("link to a file") << "file-link"
                                    << "shown";
    QTest::newRow("nothing there") << "gone"
                                   << "nothing";
}

void TestReviewWorkspaceStore::revealOpensOnlyFolders()
{
    QFETCH(QString, source);
    QFETCH(QString, expected);
    Session session;
    // Both links are made before the store exists, so they are in place when the store checks the
    // source root.
    QVERIFY(QFile::link(session.photos, session.root.filePath("folder-link")));
    QVERIFY(QFile::link(session.photoPath("a.jpg"), session.root.filePath("file-link")));
    QJsonObject document = session.document();
    const QString sourceRoot = session.root.filePath(source);
    document.insert("sourceRoot", sourceRoot);
    writeJson(session.analysisPath(), document);
    auto store = session.makeStore();
    store->loadAnalysisDocument(session.analysisPath(), true, false, true);
    // The source root is kept exactly as the document names it; link paths are not resolved.
    QCOMPARE(store->sourceRoot(), sourceRoot);

    store->revealSourceFolder();
    // Exactly one of the two callbacks receives the source root, or neither when the path does not
    // exist.
    QCOMPARE(session.revealedFolders,
             expected == "opened" ? QStringList{sourceRoot} : QStringList{});
    QCOMPARE(session.shownItems, expected == "shown" ? QStringList{sourceRoot} : QStringList{});
}

void TestReviewWorkspaceStore::vanishedFileGetsEveryShownDecision()
{
    Session session;
    auto store = session.openedStore();
    store->selectNextPhoto(); // b
    // Saves b's rating, and with it a's decision from the analysis, to the file.
    store->setRating(2);
    QVERIFY(QFile::remove(session.statePath()));
    store->selectGroup(QStringLiteral("g2")); // c
    // The file was deleted before this rating. The write recreates it with every decision the
    // store shows, not only c's.
    store->setRating(4);
    // a's decision came with the analysis, b's was saved before the file vanished.
    QCOMPARE(session.savedDecision("a.jpg").toObject().value("rating").toInt(), 3);
    QCOMPARE(session.savedDecision("b.jpg").toObject().value("rating").toInt(), 2);
    QCOMPARE(session.savedDecision("c.jpg").toObject().value("rating").toInt(), 4);
}

void TestReviewWorkspaceStore::twoStoresOnOneSessionFollowEachOther()
{
    // Two windows on one session, writing on threads of their own as the application does.
    Session session;
    // Writes run on their own threads, so changes reach the file and the other store
    // asynchronously, and the checks below use QTRY.
    session.environment.reviewStateWriteThread = ReviewDecisionWriteQueue::Thread::own;
    auto first = session.openedStore();
    auto second = session.makeStore();
    // Loads the same analysis file, so both stores share one state file.
    second->loadAnalysisDocument(session.analysisPath(), true, false, true);
    QCOMPARE(second->summary().pickedCount, 1);

    // The first picks b; the second shows it, and counts it, without a key of its own.
    first->selectPhoto(session.photoPath("b.jpg"));
    first->togglePick();
    // The second store picks up the first store's pick with no command of its own; QTRY spins the
    // event loop until it appears.
    QTRY_VERIFY(pickOf(session.decisionOf(*second, "b.jpg")));
    QTRY_COMPARE(second->summary().pickedCount, 2);
    // Both stores offer the same number of photos for export.
    QCOMPARE(second->exportablePhotos().size(), first->exportablePhotos().size());

    // The second rates b: the file keeps both fields, and the first shows the merged
    // decision rather than only its own pick.
    second->selectPhoto(session.photoPath("b.jpg"));
    second->setRating(4);
    QTRY_COMPARE(ratingOf(session.decisionOf(*first, "b.jpg")), std::optional<qint64>(4));
    QVERIFY(pickOf(session.decisionOf(*first, "b.jpg")));
    // Waits until the second store has no save in flight, so the file is settled before it is
    // read.
    QTRY_VERIFY(!second->isSavingDecisions());
    QCOMPARE(ratingOf(session.decisionOf(*second, "b.jpg")), std::optional<qint64>(4));
    QVERIFY(pickOf(session.decisionOf(*second, "b.jpg")));
    QCOMPARE(session.savedDecision("b.jpg").toObject().value("rating").toInteger(), 4);
    QVERIFY(session.savedDecision("b.jpg").toObject().value("picked").toBool());

    // Both rate a at the same moment: the later save stands in the file, and both show it.
    first->selectPhoto(session.photoPath("a.jpg"));
    second->selectPhoto(session.photoPath("a.jpg"));
    // Both stores rate a; finishSavingDecisions is called on each before the file is read. The
    // test does not fix which rating wins, only that the file's value ends up shown in both
    // stores.
    first->setRating(2);
    second->setRating(5);
    first->finishSavingDecisions();
    second->finishSavingDecisions();
    const qint64 kept = session.savedDecision("a.jpg").toObject().value("rating").toInteger();
    QTRY_COMPARE(ratingOf(session.decisionOf(*first, "a.jpg")), std::optional<qint64>(kept));
    QTRY_COMPARE(ratingOf(session.decisionOf(*second, "a.jpg")), std::optional<qint64>(kept));
}

void TestReviewWorkspaceStore::movedSessionIsNotMadeAgain()
{
    Session session;
    auto store = session.openedStore();
    // The first rating creates the state file inside the output folder.
    store->setRating(2);
    // Moves the whole output folder away under another name.
    QVERIFY(QDir().rename(session.outputFolder(), session.root.filePath("moved")));
    store->selectNextPhoto();
    // The next write fails: the store reports a failed review update and neither recreates the
    // folder nor keeps b's rating in memory.
    store->setRating(4);
    QCOMPARE(store->state().kind(), WorkspaceState::Kind::interrupted);
    QCOMPARE(store->state().failure()->title, "Review Update Failed");
    QVERIFY(!QFileInfo::exists(session.outputFolder()));
    QVERIFY(!ratingOf(session.decisionOf(*store, "b.jpg")));
}

void TestReviewWorkspaceStore::loadRemovesLeftoverTemporaryFiles()
{
    Session session;
    // Two files shaped like temporary copies of the state file. Loading removes the first and
    // keeps the second, so only names of a certain shape count as leftovers.
    const QString leftover = session.outputFolder() + "/.review-state.json.Ab12Cd";
    const QString notOurs = session.outputFolder() + "/.review-state.json.notours";
    // writeJson also creates the output folder the files need.
    writeJson(leftover, {});
    writeJson(notOurs, {});
    auto store = session.openedStore();
    QVERIFY(!QFileInfo::exists(leftover));
    QVERIFY(QFileInfo::exists(notOurs));
}

void TestReviewWorkspaceStore::endToEndWithFakeHelper()
{
    Session session;
    FakeTessaroBundle bundle;
    QVERIFY(bundle.isValid());
    const QString output = session.outputFolder();
    // A partial listing of b and c out of 4 photos, marked incomplete, with the Session's state
    // path.
    QJsonObject inventory{{"type", "inventory"},
                          {"sourceRoot", session.photos},
                          {"statePath", QString(output + "/review-state.json")},
                          {"current", 2},
                          {"total", 4},
                          {"isComplete", false},
                          {"photos", QJsonArray{photoJson(session.photoPath("b.jpg")),
                                                photoJson(session.photoPath("c.jpg"))}}};
    // Wraps an event as a JSON line on the helper's standard output.
    const auto line = [](const QJsonObject &event) {
        return QJsonObject{{"json", event}, {"stream", "stdout"}};
    };
    QJsonObject document = session.document();
    // Scripted steps: a progress line, the inventory, a 1.5 second pause so the test can browse,
    // the analysis file being written, and a result naming it.
    bundle.setScenario(
        {{"steps",
          QJsonArray{line({{"type", "progress"}, {"stage", "scan"}, {"message", "Scanning"}}),
                     line(inventory), QJsonObject{{"sleep", 1.5}},
                     QJsonObject{{"writeFile", session.analysisPath()},
                                 {"text", QString::fromUtf8(QJsonDocument(document).toJson())}},
                     line({{"type", "result"}, {"analysisPath", session.analysisPath()}})}}});
    // A real AnalysisRunner over the scripted bundle, using the Session's resolver.
    auto runner = std::make_shared<AnalysisRunner>(bundle.projectRoot(), bundle.bundleLocation(),
                                                   session.resolver);
    auto store = session.makeStore(runner);

    // Choose the folder, judge both modes, start.
    store->prepareAnalysis(session.photos);
    // Both storage modes are judged, and the portable copy is missing because nothing has run yet.
    QCOMPARE(store->pendingAnalysisStatuses().size(), 2);
    QCOMPARE(store->pendingAnalysisStatuses().value(AnalysisStorageMode::portable,
                                                    ExistingAnalysisStatus::missing()),
             ExistingAnalysisStatus::missing());
    store->startPendingAnalysis(AnalysisStorageMode::portable, false);
    QVERIFY(store->state().isAnalyzing());

    // Browse and rate the provisional photos while the helper works.
    QTRY_COMPARE_WITH_TIMEOUT(store->allPhotos().size(), 2, 10000);
    store->selectNextPhoto();
    QCOMPARE(store->currentPhoto()->filename, "c.jpg");
    store->setRating(4);

    // Finish: c is still on screen, so the question is asked.
    QTRY_VERIFY_WITH_TIMEOUT(store->analysisCompletion().has_value(), 20000);
    QCOMPARE(store->state(), WorkspaceState::ready());
    QCOMPARE(store->analysisReviewStartPrompt()->currentPhotoID, session.photoPath("c.jpg"));
    // Continues from the current group, g2, where c now sits with its provisional rating of 4.
    store->continueReviewFromCurrentGroup();
    QCOMPARE(store->currentGroup()->id, "g2");
    QCOMPARE(ratingOf(session.decisionOf(*store, "c.jpg")), 4);

    // Rate and pick, undo and redo.
    store->selectGroup(QStringLiteral("g1"));
    // Moves from a to b inside g1.
    store->selectNextPhoto();
    store->togglePick(); // b picked
    store->setRating(5);
    // Undo then redo of the rating leaves b rated 5.
    store->undoLastDecision();
    store->redoLastDecision();
    QCOMPARE(ratingOf(session.decisionOf(*store, "b.jpg")), 5);

    // Let a leave the Picked collection.
    store->selectGroup(pickedID);
    store->selectPhoto(session.photoPath("a.jpg"));
    // Picked holds a from the document and b, picked just now.
    QCOMPARE(photoNames(store->currentGroup()), (QStringList{"a.jpg", "b.jpg"}));
    store->togglePick(); // unpick a
    store->selectNextPhoto();
    // Stepping off a completes its removal, so only b remains.
    QCOMPARE(photoNames(store->currentGroup()), QStringList{"b.jpg"});

    // Cancel and retry.
    store->retryLastAnalysis();
    QVERIFY(store->state().isAnalyzing());
    store->cancelAnalysis();
    QCOMPARE(store->state().kind(), WorkspaceState::Kind::interrupted);
    store->retryLastAnalysis();
    store->cancelAnalysis();
    // The last selection is g2, which a new store must restore.
    store->selectGroup(QStringLiteral("g2"));

    // A new store on the same folder finds every decision and the last selection.
    ReviewSessionController secondSession;
    PhotoExportStore secondExport;
    RecordingObservability secondObservability;
    // Shares the runner, resolver and environment, but has its own controller, export store and
    // observability.
    ReviewWorkspaceStore reopened(runner, session.resolver, SourceFolderChangeDetector(),
                                  secondSession, secondExport, secondObservability, true,
                                  session.environment);
    reopened.prepareAnalysis(session.photos);
    // Opens the existing portable analysis without a run and finds every decision saved earlier.
    reopened.openPendingAnalysis(AnalysisStorageMode::portable, false);
    QCOMPARE(reopened.state(), WorkspaceState::ready());
    QCOMPARE(ratingOf(session.decisionOf(reopened, "b.jpg")), 5);
    QVERIFY(pickOf(session.decisionOf(reopened, "b.jpg")));
    QVERIFY(!pickOf(session.decisionOf(reopened, "a.jpg")));
    QCOMPARE(ratingOf(session.decisionOf(reopened, "c.jpg")), 4);
    QCOMPARE(reopened.selectedGroupID(), "g2");
    QCOMPARE(reopened.currentPhoto()->filename, "c.jpg");
}

// The analysis is opened (and, for some rows, replaced by one that holds the same photos at other
// places) and run again. Each opening is indexed off the main thread; the indexes arrive before
// the run, between its batches, in another order or not at all, and none of it may change what the
// run leaves or signals: a run whose indexes never arrive builds them itself, as the reference.
void TestReviewWorkspaceStore::runAppliesBatchesWheneverIndexesArrive_data()
{
    // The lists hold queue indexes of HeldIndexes: 0 is the first opening, 1 the replaced
    // analysis. A list gives the order in which they arrive.
    QTest::addColumn<bool>("replacesAnalysis");
    QTest::addColumn<QList<int>>("arriveBeforeRun");
    QTest::addColumn<QList<int>>("arriveAfterFirstBatch");
    QTest::newRow("before the run") << false << QList<int>{0} << QList<int>{};
    QTest::newRow("between batches") << false << QList<int>{} << QList<int>{0};
    QTest::newRow("replaced analysis's, before the run") << true << QList<int>{0} << QList<int>{};
    QTest::newRow("both, the later first") << true << QList<int>{1, 0} << QList<int>{};
    QTest::newRow("both, between batches") << true << QList<int>{} << QList<int>{0, 1};
}

void TestReviewWorkspaceStore::runAppliesBatchesWheneverIndexesArrive()
{
    QFETCH(bool, replacesAnalysis);
    QFETCH(QList<int>, arriveBeforeRun);
    QFETCH(QList<int>, arriveAfterFirstBatch);
    Session session;
    // Runs the whole scenario with one Session, so the reference run and the tested run use the
    // same folder and files.
    const auto run = [&](const QList<int> &beforeRun, const QList<int> &afterFirstBatch) {
        // Each run starts with no saved decisions, so the reference run's rating cannot leak into
        // the tested run.
        QFile::remove(session.statePath());
        // Declared before the store, so it outlives the store whose indexing function captures it.
        HeldIndexes indexes;
        // Set before opening, so openedStore queues index job 0.
        session.environment.indexAnalysis = indexes.indexing();
        auto store = session.openedStore();
        // A second load queues job 1. Now g1 holds c and d, g2 holds a (rated 3, picked) and b is
        // ungrouped.
        if (replacesAnalysis) {
            // The same photos, each at another place.
            QJsonObject document = session.document();
            document.insert(
                "groups",
                QJsonArray{
                    QJsonObject{{"id", "g1"},
                                {"photos", QJsonArray{photoJson(session.photoPath("c.jpg")),
                                                      photoJson(session.photoPath("d.jpg"))}}},
                    QJsonObject{
                        {"id", "g2"},
                        {"photos", QJsonArray{photoJson(session.photoPath("a.jpg"), 3, true)}}}});
            document.insert("ungrouped", QJsonArray{photoJson(session.photoPath("b.jpg"))});
            writeJson(session.analysisPath(), document);
            store->loadAnalysisDocument(session.analysisPath(), true, false, true);
        }
        // The window shows the smart collections, so the review's list is built meanwhile.
        store->smartCollectionGroups();
        // Order of this list is the order of outcome.signalCounts.
        const QList<QMetaMethod> fields{
            QMetaMethod::fromSignal(&ReviewWorkspaceStore::groupsChanged),
            QMetaMethod::fromSignal(&ReviewWorkspaceStore::ungroupedChanged),
            QMetaMethod::fromSignal(&ReviewWorkspaceStore::sidebarGroupsChanged),
            QMetaMethod::fromSignal(&ReviewWorkspaceStore::summaryChanged),
            QMetaMethod::fromSignal(&ReviewWorkspaceStore::selectionChanged),
            QMetaMethod::fromSignal(&ReviewWorkspaceStore::analysisPresentationChanged)};
        // Spies are created after opening, so only signals from the run and its batches are
        // counted.
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        for (const QMetaMethod &field : fields)
            spies.push_back(std::make_unique<QSignalSpy>(store.get(), field));
        for (int index : beforeRun)
            indexes.arrive(index);
        store->startAnalysis(session.photos, AnalysisStorageMode::portable);

        // A listed photo with a new record, and one the analysis lacks.
        AnalysisHelperInventoryBatch first = session.batchWith("a.jpg");
        // a is listed again with a new size of 7; e.jpg is a photo the analysis does not list.
        first.photos[0].fileSize = 7;
        first.photos.append(session.batchWith("e.jpg").photos);
        // The total counts all five photos, a to e.
        first.total = 5;
        // runs.last() is used because the Session's one helper records the reference run and the
        // tested run.
        session.helper->runs.last().inventory(first);
        for (int index : afterFirstBatch)
            indexes.arrive(index);
        // Selecting g2 makes c current in the original analysis and a current in the replaced one.
        store->selectGroup(QStringLiteral("g2"));
        store->setRating(2);
        // Lists the current photo again with size 9, plus b. In the replaced analysis that photo
        // is a, so a takes 7 and then 9.
        AnalysisHelperInventoryBatch second = session.batchWith(store->currentPhoto()->filename);
        second.photos[0].fileSize = 9;
        second.photos.append(session.batchWith("b.jpg").photos);
        second.total = 5;
        session.helper->runs.last().inventory(second);

        // Captured right after the second batch; the signal counts are appended below.
        RunOutcome outcome{store->groups(),
                           store->ungrouped(),
                           store->sidebarGroups(),
                           store->allPhotos(),
                           store->smartCollectionGroups(),
                           store->summary(),
                           store->selectedPhotoID(),
                           {}};
        for (const auto &spy : spies)
            outcome.signalCounts.append(int(spy->size()));
        return outcome;
    };
    // No index ever arrives, so the store builds them itself and this run sets the expected
    // outcome.
    const RunOutcome reference = run({}, {});
    // "a" took the first batch's record, and in the replaced analysis (where it is g2's photo)
    // the second one's too.
    QCOMPARE(reference.groups.at(replacesAnalysis ? 1 : 0).photos.at(0).fileSize,
             replacesAnalysis ? 9 : 7);
    // Finds the photo rated during the run through the selected id; it must carry the rating of 2.
    const auto rated = std::find_if(
        reference.allPhotos.cbegin(), reference.allPhotos.cend(),
        [&](const AnalysisPhoto &photo) { return photo.path == reference.selectedPhotoID; });
    QVERIFY(rated != reference.allPhotos.cend());
    QCOMPARE(ratingOf(rated->decision), 2);

    const RunOutcome outcome = run(arriveBeforeRun, arriveAfterFirstBatch);
    QCOMPARE(outcome.groups, reference.groups);
    QCOMPARE(outcome.ungrouped, reference.ungrouped);
    QCOMPARE(outcome.sidebarGroups, reference.sidebarGroups);
    QCOMPARE(outcome.allPhotos, reference.allPhotos);
    QCOMPARE(outcome.collections, reference.collections);
    QCOMPARE(outcome.summary, reference.summary);
    QCOMPARE(outcome.selectedPhotoID, reference.selectedPhotoID);
    // Even the number of times each field signalled must match the reference.
    QCOMPARE(outcome.signalCounts, reference.signalCounts);
}

// Generates a main that runs the test object with a non-GUI application instance.
QTEST_GUILESS_MAIN(TestReviewWorkspaceStore)
// Window one opens analysis A, then analyses folder B and rates a photo of B while the helper
// runs; window two opens A. The storage sheet, whose bookmark names A, marks both current and
// deletes neither; once window one has opened another session, B can go.
void TestReviewWorkspaceStore::theStorageSheetNeverDeletesASessionAWindowHasOpen()
{
    Session session;
    // The managed output folder of the photo folder, where analysis A is written.
    const QString managedA =
        session.resolver.locations(session.photos, AnalysisStorageMode::managed).outputDirectory;
    writeJson(managedA + "/analysis.json", session.document());
    // Folder B with a single photo; its managed folder is created only by the first decision
    // written into it.
    const QString folderB = session.root.filePath("shootB");
    QVERIFY(QDir().mkpath(folderB));
    QVERIFY(writeTestFile(folderB + "/b1.jpg", "jpeg"));
    const QString managedB =
        session.resolver.locations(folderB, AnalysisStorageMode::managed).outputDirectory;

    auto window = session.makeStore();
    window->loadAnalysisDocument(managedA + "/analysis.json", true, false, true);
    // Window one now runs B while A stays loaded.
    window->startAnalysis(folderB, AnalysisStorageMode::managed);
    AnalysisHelperInventoryBatch batch;
    batch.sourceRoot = folderB;
    batch.stateURL = managedB + "/review-state.json";
    AnalysisPhoto photo;
    photo.path = folderB + "/b1.jpg";
    photo.filename = "b1.jpg";
    batch.photos = {photo};
    batch.current = batch.total = 1;
    session.helper->runs[0].inventory(batch);
    // Rating the provisional photo creates B's state file in its managed folder.
    window->setRating(4);
    QVERIFY(QFileInfo::exists(managedB + "/review-state.json"));

    ReviewSessionController otherController;
    PhotoExportStore otherExport;
    // A second window with its own controller and export store, sharing the Session's helper,
    // resolver and observability.
    auto otherWindow = std::make_unique<ReviewWorkspaceStore>(
        session.helper, session.resolver, SourceFolderChangeDetector(), otherController,
        otherExport, session.observability, true, session.environment);
    otherWindow->loadAnalysisDocument(managedA + "/analysis.json", false, false, true);

    AnalysisStorageManagementStore sheet{AnalysisStorageManager(session.resolver)};
    // Looks up a managed folder in the sheet's snapshot: nullopt when it is not listed, otherwise
    // whether it is marked current.
    const auto listed = [&](const QString &folder) {
        for (const ManagedAnalysisSession &entry : sheet.snapshot().sessions) {
            if (entry.analysisDataDirectory == folder)
                return std::optional<bool>(entry.isCurrent);
        }
        return std::optional<bool>();
    };
    // Refreshing works in the background, so QTRY waits until the sheet is idle.
    sheet.refresh();
    QTRY_VERIFY(!sheet.isWorking());
    // B is current because window one runs it, and A because a window has it open.
    QCOMPARE(listed(managedB), std::optional<bool>(true));
    QCOMPARE(listed(managedA), std::optional<bool>(true));
    // Each delete is refused with the same message, and the folders stay.
    for (const QString &folder : {managedB, managedA}) {
        sheet.deleteSession(QFileInfo(folder).fileName());
        QTRY_VERIFY(!sheet.isWorking());
        QCOMPARE(sheet.errorMessage(),
                 "Open another folder before deleting the current Brinvale session.");
    }
    // Window one can still write to B after the refused delete.
    window->setRating(5);
    QCOMPARE(readJson(managedB + "/review-state.json")
                 .value("photos")
                 .toObject()
                 .value(folderB + "/b1.jpg")
                 .toObject()
                 .value("decision")
                 .toObject()
                 .value("rating")
                 .toInt(),
             5);

    // Window one opens A again, so no window has B open any more, and deleting B succeeds and
    // removes its folder.
    window->loadAnalysisDocument(managedA + "/analysis.json", true, false, true);
    sheet.deleteSession(QFileInfo(managedB).fileName());
    QTRY_VERIFY(!sheet.isWorking());
    QCOMPARE(sheet.errorMessage(), std::nullopt);
    QVERIFY(!QFileInfo::exists(managedB));
}

// A photo folder received with its ".tessaro" session: the analysis may name a wider root and
// pick a file outside the shoot; opened and exported as a user would, only the shoot's own
// photos ever leave, and an analysis that names no root exports normally.
void TestReviewWorkspaceStore::aReceivedPhotoFolderExportsOnlyItsOwnPhotos_data()
{
    QTest::addColumn<QString>("declaredRoot"); // relative to the session's folder; "-": none
    QTest::addColumn<QStringList>("exported");
    // With the wider root, the analysis also lists a file outside the photo folder, and the copy
    // must export nothing. Without a root only a.jpg is listed and it is exported.
    QTest::newRow("a wider root picking a private key") << "." << QStringList();
    QTest::newRow("no root") << "-" << QStringList{"a.jpg"};
}

void TestReviewWorkspaceStore::aReceivedPhotoFolderExportsOnlyItsOwnPhotos()
{
    QFETCH(QString, declaredRoot);
    QFETCH(QStringList, exported);
    Session session;
    // A file beside the photo folder, not inside it, listed as picked and rated 5 in the
    // wider-root row.
    const QString key = session.root.filePath("id_ed25519");
    QVERIFY(writeTestFile(key, "PRIVATE KEY"));
    QJsonObject document{
        {"summary", QJsonObject{{"total_photos", 2}, {"grouped_count", 0}, {"ungrouped_count", 2}}},
        {"ungrouped",
         QJsonArray{photoJson(session.photoPath("a.jpg"), 5, true), photoJson(key, 5, true)}},
        {"groups", QJsonArray()},
        {"reviewStatePath", "review-state.json"}};
    // The declared root is the cleaned path under the temporary root; "." names the root itself.
    if (declaredRoot != "-")
        document.insert("sourceRoot", QDir::cleanPath(session.root.filePath(declaredRoot)));
    if (declaredRoot == "-") // a root-less analysis lists only its own photos
        document.insert("ungrouped", QJsonArray{photoJson(session.photoPath("a.jpg"), 5, true)});
    writeJson(session.analysisPath(), document);

    auto store = session.makeStore();
    // Loads the analysis with the same flags as the second window in the storage sheet test.
    store->loadAnalysisDocument(session.analysisPath(), false, false, true);
    QVERIFY2(store->state() == WorkspaceState::ready(),
             qPrintable(store->state().failure() ? store->state().failure()->diagnostics : ""));
    // Exports picks, and every listed photo is picked.
    session.exportStore.setSelectedRule(PhotoExportRule::picks);
    // The store still offers photos for export, so the decision is made when the copy runs.
    QVERIFY(!store->exportablePhotos().isEmpty());
    // The copy runs in the background; QTRY waits until it is done.
    store->copyExportablePhotosToDestination();
    QTRY_VERIFY(!session.exportStore.isCopyRunning());

    // The copy goes to a folder named after the photo folder with a suffix.
    const QString destination = session.photos + "_bv_selected";
    // Hidden files are listed too, so nothing copied can go unseen.
    QCOMPARE(QDir(destination).entryList(QDir::Files | QDir::Hidden), exported);
    if (exported.isEmpty()) {
        // When nothing was exported, the state is interrupted with a message naming the declared
        // root.
        QCOMPARE(store->state().kind(), WorkspaceState::Kind::interrupted);
        QCOMPARE(store->state().failure()->message,
                 "This analysis names " + QDir::cleanPath(session.root.path()) +
                     " as its photo folder, but it belongs to another folder, so nothing was "
                     "exported.");
    } else {
        // Exactly one photo, a.jpg, was copied.
        QCOMPARE(session.exportStore.completion()->copiedCount, 1);
    }
}

#include "tst_reviewworkspacestore.moc"
