// The store changes its lists in place on every batch and decision. These tests drive it
// through long random sequences and compare it after every step with what the same stored
// fields give when everything is built again from scratch.
#include "analysis/AnalysisHelperInventoryBatch.h"
#include "export/PhotoExportStore.h"
#include "platform/DurableFileWriter.h"
#include "platform/SettingsStore.h"
#include "support/IdleAnalysisHelper.h"
#include "support/SilentObservability.h"
#include "workspace/ReviewSessionController.h"
#include "workspace/ReviewWorkspaceStore.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Writes that skip the flush to the disk: hundreds of decisions stay quick.
class UnflushedWrites final : public FileSystemCalls
{
public:
    // Only the two sync calls are replaced. They report success without syncing, so file contents
    // are still written but nothing waits for the disk.
    int fsync(int) override { return 0; }
    int fsyncDirectory(int) override { return 0; }
};

// What the stored fields give when every derived list is built from scratch.
struct Rebuilt
{
    QList<AnalysisPhoto> allPhotos;
    QList<AnalysisGroup> sidebarGroups;
    QList<AnalysisGroup> collectionGroups;
    qint64 picked = 0;
    qint64 rated = 0;

    // Builds each derived list with the presentation controllers, straight from the groups, the
    // ungrouped photos and the scan's raw preview samples the store keeps. Any drift in the
    // store's in-place updates then shows up as a mismatch.
    explicit Rebuilt(const ReviewWorkspaceStore &store)
    {
        const AnalysisInventoryPresentationController &presentation = store.analysisPresentation();
        allPhotos = presentation.allPhotos(store.groups(), store.ungrouped());
        sidebarGroups = presentation.sidebarGroups(store.groups(), store.ungrouped(),
                                                   store.scanDiagnostics()
                                                       ? store.scanDiagnostics()->rawPreviewSamples
                                                       : QList<SkippedImageSample>());
        // The pending collection removals are the only store state copied into this fresh
        // controller. Everything else comes from allPhotos.
        ReviewCollectionPresentationController collections;
        collections.pendingRemovals = store.pendingCollectionRemovals();
        collectionGroups = collections.collectionGroups(allPhotos);
        for (const AnalysisPhoto &photo : std::as_const(allPhotos)) {
            // picked counts photos whose decision has pick set. rated counts only ratings above
            // zero, so a rating of 0 or no rating is unrated.
            picked += photo.decision && photo.decision->pick ? 1 : 0;
            rated += photo.decision && photo.decision->rating && *photo.decision->rating > 0;
        }
    }
};

// The stored values whose signals must fire exactly when they change.
struct Observed
{
    QList<AnalysisGroup> groups;
    QList<AnalysisPhoto> ungrouped;
    QList<AnalysisGroup> sidebarGroups;
    WorkspaceSummary summary;
    std::optional<ScanDiagnostics> scanDiagnostics;

    // A snapshot taken before a step and another after it decide, value by value, whether the
    // matching signal had to fire.
    explicit Observed(const ReviewWorkspaceStore &store)
        : groups(store.groups()), ungrouped(store.ungrouped()),
          sidebarGroups(store.sidebarGroups()), summary(store.summary()),
          scanDiagnostics(store.scanDiagnostics())
    {}
};

struct Spies
{
    // Each spy connects when it is constructed and records every emission until cleared.
    explicit Spies(ReviewWorkspaceStore *store)
        : groups(store, &ReviewWorkspaceStore::groupsChanged),
          ungrouped(store, &ReviewWorkspaceStore::ungroupedChanged),
          sidebarGroups(store, &ReviewWorkspaceStore::sidebarGroupsChanged),
          summary(store, &ReviewWorkspaceStore::summaryChanged),
          scanDiagnostics(store, &ReviewWorkspaceStore::scanDiagnosticsChanged)
    {}
    void clear()
    {
        // Cleared before every step so that the counts cover that step alone.
        for (QSignalSpy *spy : {&groups, &ungrouped, &sidebarGroups, &summary, &scanDiagnostics})
            spy->clear();
    }
    QSignalSpy groups;
    QSignalSpy ungrouped;
    QSignalSpy sidebarGroups;
    QSignalSpy summary;
    QSignalSpy scanDiagnostics;
};

struct Session
{
    QTemporaryDir root;
    // Declared after root, so it is built after the directory exists and destroyed before the
    // directory goes.
    SettingsStore::ScopedOverride settings{root.filePath("settings.ini")};
    QString photos = root.filePath("photos");
    AnalysisStorageResolver resolver{root.filePath("data"), root.filePath("cache")};
    ReviewSessionController sessionController;
    PhotoExportStore exportStore;
    SilentObservability observability;
    std::unique_ptr<ReviewWorkspaceStore> store;
    // A fixed seed makes every run take the same sequence of steps, so a failing step can be
    // reproduced.
    QRandomGenerator random{20261214};
    // Total of the most recent generated batch, which the test uses to compute the expected
    // summary.
    qint64 lastBatchTotal = 0;
    QString analysisPath;

    Session()
    {
        QDir().mkpath(photos);
        ReviewWorkspaceStore::Environment environment;
        // Review state writes run on the calling thread, so each step's write happens inside the
        // call that caused it.
        environment.reviewStateWriteThread = ReviewDecisionWriteQueue::Thread::calling;
        // Copy, reveal and show actions do nothing here, and no test checks them.
        environment.copyText = [](const QString &) {
        };
        environment.revealFolder = [](const QString &) {
        };
        environment.showItem = [](const QString &) {
        };
        // An empty process environment keeps the host's variables away from the store.
        environment.processEnvironment = QProcessEnvironment();
        environment.reviewStateFileCalls = std::make_shared<UnflushedWrites>();
        // Opened analyses are shown at once; the window tests cover the background.
        environment.loadAnalysis = [](auto load, auto done) {
            // The load runs and completes inside the call, so the store's state is final when
            // loadAnalysisDocument returns.
            done(load());
        };
        store = std::make_unique<ReviewWorkspaceStore>(
            std::make_shared<IdleAnalysisHelper>(), resolver, SourceFolderChangeDetector(),
            sessionController, exportStore, observability, false, environment);
    }

    QString photoPath(int index) const
    {
        // Padded to three digits: index 7 gives IMG_007.jpg.
        return photos + QStringLiteral("/IMG_%1.jpg").arg(index, 3, 10, QLatin1Char('0'));
    }

    // Ten groups of two to six photos, some decided, and a few ungrouped photos; photo numbers
    // from 60 on are left for the helper to find.
    void openAnalysis()
    {
        // The document goes where the resolver places a portable session for the photo folder.
        const QString output =
            resolver.locations(photos, AnalysisStorageMode::portable).outputDirectory;
        QDir().mkpath(output);
        QJsonArray groups;
        int next = 0;
        const auto photoJson = [this](int index) {
            QJsonObject photo{{"path", photoPath(index)},
                              {"filename", QFileInfo(photoPath(index)).fileName()}};
            // Every fourth photo gets a decision, rated index mod 6 and picked when the index is a
            // multiple of 8. For example, 4 is rated 4 and not picked, 8 is rated 2 and picked,
            // and 12 is rated 0 and not picked.
            if (index % 4 == 0)
                photo.insert("decision",
                             QJsonObject{{"rating", index % 6}, {"pick", index % 8 == 0}});
            return photo;
        };
        for (int group = 0; group < 10; ++group) {
            QJsonArray members;
            // Group sizes cycle 2, 3, 4, 5, 6 twice, giving 40 photos with indices 0 to 39, which
            // matches grouped_count.
            const int size = 2 + group % 5;
            for (int i = 0; i < size; ++i)
                members.append(photoJson(next++));
            groups.append(
                QJsonObject{{"id", QStringLiteral("g%1").arg(group)}, {"photos", members}});
        }
        QJsonArray ungrouped;
        // Indices 40 to 49 are ungrouped, so next ends at 50 and ungrouped_count is 10.
        while (next < 50)
            ungrouped.append(photoJson(next++));
        const QJsonObject document{{"sourceRoot", photos},
                                   {"reviewStatePath", "review-state.json"},
                                   {"summary", QJsonObject{{"total_photos", next},
                                                           {"grouped_count", 40},
                                                           {"ungrouped_count", next - 40}}},
                                   {"groups", groups},
                                   {"ungrouped", ungrouped}};
        QFile file(output + "/analysis.json");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(document).toJson());
        file.close();
        analysisPath = file.fileName();
        store->loadAnalysisDocument(analysisPath, false, false, false);
        QVERIFY2(store->state() == WorkspaceState::ready(),
                 qPrintable(store->state().failure() ? store->state().failure()->diagnostics
                                                     : QString()));
    }

    AnalysisHelperInventoryBatch randomBatch(const QString &folder)
    {
        AnalysisHelperInventoryBatch batch;
        batch.sourceRoot = folder;
        // The state file sits in the output folder for the folder's current storage mode.
        batch.stateURL =
            resolver.locations(folder, sessionController.storageMode()).outputDirectory +
            "/review-state.json";
        // One to eight photos, because the upper bound of bounded is exclusive.
        const int count = random.bounded(1, 9);
        for (int i = 0; i < count; ++i) {
            AnalysisPhoto photo;
            // Indices run from 0 to 89. In the photo folder, those below 50 match loaded photos
            // and the rest are new. In another folder, every path uses the P prefix.
            const int index = random.bounded(0, 90);
            photo.path = folder == photos ? photoPath(index)
                                          : folder + QStringLiteral("/P%1.jpg").arg(index);
            photo.filename = QFileInfo(photo.path).fileName();
            // A listed photo comes again as it was or with new facts.
            photo.fileSize = random.bounded(0, 3);
            // About one photo in six carries a new decision, rated 0 to 5, with a random pick.
            if (random.bounded(0, 6) == 0) {
                ReviewDecision decision;
                decision.rating = random.bounded(0, 6);
                decision.pick = random.bounded(0, 2) == 1;
                photo.decision = decision;
            }
            batch.photos.append(photo);
        }
        // About one batch in ten adds a raw preview sample chosen from five names, which changes
        // the diagnostics and the sidebar inputs.
        if (random.bounded(0, 10) == 0)
            batch.rawPreviewSamples.append(
                SkippedImageSample{folder + QStringLiteral("/RAW_%1.NEF").arg(random.bounded(0, 5)),
                                   "nef", "raw_preview"});
        // current is set equal to total, and lastBatchTotal keeps the total for the summary check.
        batch.total = lastBatchTotal = random.bounded(0, 120);
        batch.current = batch.total;
        return batch;
    }

    // One random operation on the store; returns its name for the failure message.
    QString randomStep(const QString &folder, bool withBatches)
    {
        // Rolls 13 to 16 (run again, reopen and two batch rolls) only occur when the test has
        // begun a run. Without one, the roll stops at 12.
        const int roll = random.bounded(0, withBatches ? 17 : 13);
        switch (roll) {
        case 0:
        case 1: {
            const int rating = random.bounded(0, 7);
            // A roll of 6 clears the rating, and 0 to 5 set it.
            store->setRating(rating == 6 ? std::nullopt : std::optional<qint64>(rating));
            return QStringLiteral("rating %1").arg(rating);
        }
        case 2:
        case 3:
            store->togglePick();
            return QStringLiteral("pick");
        case 4:
            store->undoLastDecision();
            return QStringLiteral("undo");
        case 5:
            store->redoLastDecision();
            return QStringLiteral("redo");
        case 6:
        case 7:
            store->selectNextPhoto();
            return QStringLiteral("next photo");
        case 8:
            store->selectPreviousPhoto();
            return QStringLiteral("previous photo");
        case 9:
            random.bounded(0, 2) ? store->selectNextGroup() : store->selectPreviousGroup();
            return QStringLiteral("group move");
        case 10: {
            // Into a smart collection, where ratings and picks make photos leave it.
            const QString id = random.bounded(0, 2) ? QStringLiteral("review_collection_picked")
                                                    : QStringLiteral("review_collection_rated");
            store->selectGroup(id);
            return QStringLiteral("open ") + id;
        }
        case 11:
            if (const auto notice = store->collectionRemovalNotice()) {
                store->undoCollectionRemoval(*notice);
                return QStringLiteral("undo removal");
            }
            // With no notice to undo, selects the last sidebar group, or nothing when the sidebar
            // is empty.
            store->selectGroup(store->sidebarGroups().isEmpty()
                                   ? std::nullopt
                                   : std::optional(store->sidebarGroups().constLast().id));
            return QStringLiteral("last group");
        case 12:
            if (const auto notice = store->collectionRemovalNotice())
                store->dismissCollectionRemovalNotice(notice->id);
            return QStringLiteral("dismiss removal notice");
        case 13:
            // Another run of the folder: the lists read so far stay or go with it.
            store->beginAnalysisSession(folder);
            return QStringLiteral("run again");
        case 14:
            // The analysis opened again with its decisions: the next batch is the first after
            // a load, with or without a run begun in between.
            store->loadAnalysisDocument(analysisPath, false, false, false);
            return QStringLiteral("reopen");
        default:
            // Rolls 15 and 16 both land here.
            store->applyAnalysisInventory(randomBatch(folder));
            return QStringLiteral("batch");
        }
    }
};

// First compares the store's in-place lists and counts with a rebuild, then checks that each of
// the five signals fired exactly when its value changed. A failed QVERIFY2 only returns from this
// function, so the caller must check currentTestFailed.
void verifyMatchesRebuild(const ReviewWorkspaceStore &store, const Observed &before,
                          const Spies &spies, const QString &step)
{
    const Rebuilt rebuilt(store);
    QVERIFY2(store.allPhotos() == rebuilt.allPhotos, qPrintable("all photos after " + step));
    QVERIFY2(store.sidebarGroups() == rebuilt.sidebarGroups, qPrintable("sidebar after " + step));
    QVERIFY2(store.smartCollectionGroups() == rebuilt.collectionGroups,
             qPrintable("collections after " + step));
    // Review groups are the smart collections followed by the sidebar groups, in that order.
    QVERIFY2(store.reviewGroups() == rebuilt.collectionGroups + rebuilt.sidebarGroups,
             qPrintable("review groups after " + step));
    QVERIFY2(store.summary().pickedCount == rebuilt.picked, qPrintable("picked after " + step));
    QVERIFY2(store.summary().ratedCount == rebuilt.rated, qPrintable("rated after " + step));

    const Observed after(store);
    // The change flag comes from comparing the snapshots. An emission for an unchanged value
    // fails, and so does a missing emission for a changed one.
    const auto signalled = [&](const QSignalSpy &spy, bool changed, const char *what) {
        QVERIFY2((spy.count() > 0) == changed,
                 qPrintable(QStringLiteral("%1 signal after %2: %3 emitted, value %4")
                                .arg(QLatin1String(what), step)
                                .arg(spy.count())
                                .arg(changed ? "changed" : "unchanged")));
    };
    signalled(spies.groups, before.groups != after.groups, "groups");
    signalled(spies.ungrouped, before.ungrouped != after.ungrouped, "ungrouped");
    signalled(spies.sidebarGroups, before.sidebarGroups != after.sidebarGroups, "sidebar");
    signalled(spies.summary, before.summary != after.summary, "summary");
    signalled(spies.scanDiagnostics, before.scanDiagnostics != after.scanDiagnostics,
              "diagnostics");
}

} // namespace

class TestReviewWorkspaceIncremental : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void randomOperationsMatchRebuild_data();
    void randomOperationsMatchRebuild();
    void batchLeavesUntouchedGroupsShared();
};

void TestReviewWorkspaceIncremental::randomOperationsMatchRebuild_data()
{
    QTest::addColumn<QString>("run");
    // The loaded analysis alone; a run of its own folder, which keeps its groups; a run of
    // another folder, whose photos form one provisional group.
    QTest::newRow("loaded analysis") << QString();
    // The same photo folder is used, so its groups stay.
    QTest::newRow("run of the same folder") << QStringLiteral("same");
    // A separate folder under the root holds the new run.
    QTest::newRow("run of a new folder") << QStringLiteral("new");
}

// Opens the analysis, begins a run for the rows that have one, then takes 300 seeded random steps
// and checks the store against a rebuild after each step.
void TestReviewWorkspaceIncremental::randomOperationsMatchRebuild()
{
    QFETCH(QString, run);
    Session session;
    session.openAnalysis();
    // A QVERIFY failure inside openAnalysis returns only from openAnalysis, so it is checked here
    // before the store is used.
    if (QTest::currentTestFailed())
        return;
    ReviewWorkspaceStore &store = *session.store;
    QString folder = session.photos;
    if (run == "new") {
        folder = session.root.filePath("other");
        QDir().mkpath(folder);
    }
    // Batch, rerun and reopen steps are only drawn for rows that begin a run here.
    if (!run.isEmpty())
        store.beginAnalysisSession(folder);

    Spies spies(&store);
    for (int step = 0; step < 300; ++step) {
        const Observed before(store);
        spies.clear();
        const QString name = session.randomStep(folder, !run.isEmpty());
        verifyMatchesRebuild(store, before, spies,
                             QStringLiteral("step %1 (%2)").arg(step).arg(name));
        if (QTest::currentTestFailed())
            return;
        // A batch of another folder than the open one is dropped.
        if (name == "batch" && store.sourceRoot() == folder) {
            // The expected summary comes from the batch's total and the store's current groups and
            // ungrouped photos.
            const WorkspaceSummary expected = store.analysisPresentation().summary(
                session.lastBatchTotal, store.groups(), store.ungrouped());
            QVERIFY2(store.summary() == expected,
                     qPrintable(QString("summary at step %1").arg(step)));
        }
    }
    // The walk reached what it is meant to exercise.
    QVERIFY(store.canUndoDecision() || store.canRedoDecision());
    QVERIFY(!store.smartCollectionGroups().isEmpty());
}

// Checks that a batch copies only what it changes. After a batch that changes one photo of group
// 0, group 5's photo list must still share its data, both in groups and in the sidebar.
void TestReviewWorkspaceIncremental::batchLeavesUntouchedGroupsShared()
{
    Session session;
    session.openAnalysis();
    if (QTest::currentTestFailed())
        return;
    ReviewWorkspaceStore &store = *session.store;
    store.beginAnalysisSession(session.photos);
    // The address of group 5's shared photo data. Comparing it after the batch shows whether the
    // list was copied.
    const AnalysisPhoto *untouched = store.groups().at(5).photos.constData();

    AnalysisHelperInventoryBatch batch;
    batch.sourceRoot = session.photos;
    // The same photo as group 0's first, with only fileSize changed to 42.
    AnalysisPhoto photo = store.groups().at(0).photos.at(0);
    photo.fileSize = 42;
    batch.photos = {photo};
    store.applyAnalysisInventory(batch);

    QCOMPARE(store.groups().at(0).photos.at(0).fileSize, 42);
    QCOMPARE(store.groups().at(5).photos.constData(), untouched);
    QCOMPARE(store.sidebarGroups().at(5).photos.constData(), untouched);
}

QTEST_GUILESS_MAIN(TestReviewWorkspaceIncremental)
#include "tst_reviewworkspaceincremental.moc"
