/*
 * Exercises AnalysisInventoryPresentationController, which merges a run's inventory batches into
 * what the review window lists. beginSession takes same-folder and has-groups flags, decides
 * whether earlier provisional photos are kept, loaded groups are reused or everything starts
 * fresh, and sets the mode. apply then merges each batch's photos and raw-preview samples into
 * provisional lists, and replacePhoto writes user decisions into them. sidebarGroups, allPhotos
 * and summary read those lists together with the groups and ungrouped photos the caller passes in.
 * controllerIn builds the four starting states that the data-driven tests share.
 */
#include "support/ReviewBuilders.h"
#include "workspace/AnalysisInventoryPresentationController.h"

#include <QtTest>

using Controller = AnalysisInventoryPresentationController;
using Disposition = AnalysisInventorySessionDisposition;

namespace {

// The representative is the first photo's filename, or an empty string when there are no photos;
// confidence is fixed at 0.75, which existingGroupsAreUpdatedInPlace expects to survive a merge.
AnalysisGroup group(const QString &id, const QList<AnalysisPhoto> &photos)
{
    AnalysisGroup result;
    result.id = id;
    result.photos = photos;
    result.representativeFilename = photos.isEmpty() ? QString() : photos.first().filename;
    result.confidence = 0.75;
    return result;
}

// The extension is the text after the last dot, so "/s/old.cr2" gives "cr2"; the reason defaults
// to preview.
SkippedImageSample sample(const QString &path, const QString &reason = QStringLiteral("preview"))
{
    return {path, path.section(QLatin1Char('.'), -1), reason};
}

// Reduces photos to their paths, so order and membership can be compared as one string list.
QStringList paths(const QList<AnalysisPhoto> &photos)
{
    QStringList result;
    for (const AnalysisPhoto &photo : photos)
        result.append(photo.path);
    return result;
}

QStringList ids(const QList<AnalysisGroup> &groups)
{
    QStringList result;
    for (const AnalysisGroup &group : groups)
        result.append(group.id);
    return result;
}

// The three states a controller can be found in at the start of a run.
enum class Start
{
    fresh,                // no session yet
    allPhotosWithPhotos,  // an earlier run listed photos
    allPhotosEmpty,       // a session began, no batch yet
    existingWithNewPhotos // an earlier run beside loaded groups found photos outside them
};

// Only existingWithNewPhotos begins a session before applying; allPhotosWithPhotos applies with no
// session, which starts an all-photos session. Both carry old.cr2 as the run's sample, and in
// existingWithNewPhotos new.jpg is outside group_1, so it becomes a provisional new photo.
Controller controllerIn(Start start)
{
    Controller controller;
    const QList<AnalysisGroup> groups{group(QStringLiteral("group_1"), {photo("/s/a.jpg")})};
    switch (start) {
    case Start::fresh:
        break;
    case Start::allPhotosWithPhotos:
        controller.apply({photo("/s/a.jpg")}, {sample("/s/old.cr2")}, {}, {});
        break;
    case Start::allPhotosEmpty:
        controller.beginSession(false, false, {});
        break;
    case Start::existingWithNewPhotos:
        controller.beginSession(true, true, {});
        controller.apply({photo("/s/new.jpg")}, {sample("/s/old.cr2")}, groups, {});
        break;
    }
    return controller;
}

} // namespace

// Registers Start so it can serve as a column type for addColumn and be read back with QFETCH.
Q_DECLARE_METATYPE(Start)

class TestInventoryPresentation : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void beginSession_data();
    void beginSession();
    void allPhotosMergeReplacesInPlace();
    void secondRunOfSameFolderKeepsProvisionalPhotos();
    void existingGroupsAreUpdatedInPlace();
    void rawPreviewSamplesMergeByReasonAndPath();
    void sidebarGroups_data();
    void sidebarGroups();
    void allPhotosInSidebarOrder();
    void summary_data();
    void summary();
    void replacePhotoTouchesOnlyProvisionalCopies();
    void rawPreviewPlaceholder();
};

// Every row passes given.nef to beginSession; across the rows it is kept only with
// reuseExistingGroups, while keepProvisional keeps the run's own old.cr2 and startFresh keeps no
// sample.
void TestInventoryPresentation::beginSession_data()
{
    QTest::addColumn<Start>("start");
    QTest::addColumn<bool>("sameSource");
    QTest::addColumn<bool>("hasGroups");
    QTest::addColumn<Disposition>("disposition");
    QTest::addColumn<Controller::Mode>("mode");
    QTest::addColumn<QStringList>("photos");
    QTest::addColumn<QStringList>("newPhotos");
    QTest::addColumn<QStringList>("samples");

    const QStringList none;
    const QStringList a{"/s/a.jpg"};
    const QStringList old{"/s/old.cr2"};
    const QStringList given{"/s/given.nef"};
    using M = Controller::Mode;

    // A different folder starts fresh from both start states shown, even with groups present.
    QTest::newRow("other folder resets")
        << Start::allPhotosWithPhotos << false << true << Disposition::startFresh << M::allPhotos
        << none << none << none;
    QTest::newRow("other folder from existing groups")
        << Start::existingWithNewPhotos << false << true << Disposition::startFresh << M::allPhotos
        << none << none << none;
    // Provisional photos from an earlier run of the same folder win over loaded groups: the mode
    // stays allPhotos and a.jpg stays.
    QTest::newRow("same folder keeps provisional photos")
        << Start::allPhotosWithPhotos << true << true << Disposition::keepProvisional
        << M::allPhotos << a << none << old;
    // An all-photos session with no photos yet does not hold on, and the loaded groups take over.
    QTest::newRow("same folder, empty all-photos, groups")
        << Start::allPhotosEmpty << true << true << Disposition::reuseExistingGroups
        << M::existingGroups << none << none << given;
    // Reusing the groups carries over the run's new photos but swaps its samples for the given
    // one.
    QTest::newRow("same folder, existing groups kept with new photos")
        << Start::existingWithNewPhotos << true << true << Disposition::reuseExistingGroups
        << M::existingGroups << none << QStringList{"/s/new.jpg"} << given;
    QTest::newRow("same folder, no session, groups")
        << Start::fresh << true << true << Disposition::reuseExistingGroups << M::existingGroups
        << none << none << given;
    QTest::newRow("same folder without groups")
        << Start::fresh << true << false << Disposition::startFresh << M::allPhotos << none << none
        << none;
    // With no groups, even the same folder in existing-groups mode starts fresh and drops its new
    // photos.
    QTest::newRow("same folder, existing mode, groups gone")
        << Start::existingWithNewPhotos << true << false << Disposition::startFresh << M::allPhotos
        << none << none << none;
}

void TestInventoryPresentation::beginSession()
{
    QFETCH(Start, start);
    QFETCH(bool, sameSource);
    QFETCH(bool, hasGroups);
    QFETCH(Disposition, disposition);
    QFETCH(Controller::Mode, mode);
    QFETCH(QStringList, photos);
    QFETCH(QStringList, newPhotos);
    QFETCH(QStringList, samples);

    Controller controller = controllerIn(start);
    // The given sample is passed in every row, so the samples column shows whether beginSession
    // kept it.
    QCOMPARE(controller.beginSession(sameSource, hasGroups, {sample("/s/given.nef")}), disposition);
    QCOMPARE(controller.mode(), mode);
    QCOMPARE(paths(controller.provisionalPhotos()), photos);
    QCOMPARE(paths(controller.provisionalNewPhotos()), newPhotos);
    QStringList samplePaths;
    for (const SkippedImageSample &s : controller.provisionalRawPreviewSamples())
        samplePaths.append(s.path);
    QCOMPARE(samplePaths, samples);
}

void TestInventoryPresentation::allPhotosMergeReplacesInPlace()
{
    Controller controller;
    // No session begun: the first batch starts an all-photos session. Its folder,
    // review-state file and counts are the store's business, not compared here.
    AnalysisHelperInventoryBatch first;
    first.sourceRoot = QStringLiteral("/elsewhere");
    first.stateURL = QStringLiteral("/elsewhere/.tessaro/review-state.json");
    first.photos = {photo("/s/a.jpg"), photo("/s/b.jpg"), photo("/s/c.jpg")};
    first.rawPreviewSamples = {sample("/s/r.nef")};
    first.total = 500;
    first.isComplete = true;
    controller.apply(first, {}, {});
    QCOMPARE(controller.provisionalRawPreviewSamples(),
             QList<SkippedImageSample>{sample("/s/r.nef")});
    QCOMPARE(controller.mode(), Controller::Mode::allPhotos);

    // The user rates b and picks c meanwhile.
    controller.replacePhoto(photo("/s/b.jpg", decision(4)));
    controller.replacePhoto(photo("/s/c.jpg", decision(std::nullopt, true)));

    // b comes again with no decision, a derivative render source and a new width.
    AnalysisPhoto again = photo("/s/b.jpg", std::nullopt,
                                PhotoRenderSource::derivative(QStringLiteral("/cache/b.png")));
    again.width = 4000;
    const AnalysisPhoto decided = photo("/s/c.jpg", decision(1));
    // d is new, with render source unavailable, and is repeated later in the same call with
    // decision 2.
    const AnalysisPhoto fresh = photo("/s/d.cr2", std::nullopt, PhotoRenderSource::unavailable());
    const QList<AnalysisGroup> groups{group(QStringLiteral("group_9"), {photo("/s/z.jpg")})};
    // Merge rule as traced below: a record whose path is already listed replaces the entry in
    // place, keeps the earlier decision when it brings none and gets the original render source;
    // an unlisted path is appended as given.
    const auto update = controller.apply({again, decided, fresh, photo("/s/d.cr2", decision(2))},
                                         {}, groups, {photo("/s/u.jpg")});

    // The store's own content passes through untouched in this mode.
    QCOMPARE(update.groups, groups);
    QCOMPARE(paths(update.ungrouped), QStringList{"/s/u.jpg"});

    const QList<AnalysisPhoto> &merged = controller.provisionalPhotos();
    QCOMPARE(paths(merged), (QStringList{"/s/a.jpg", "/s/b.jpg", "/s/c.jpg", "/s/d.cr2"}));
    // b: newer record, the user's rating kept, the original drawn.
    QCOMPARE(merged.at(1).width, 4000);
    QCOMPARE(merged.at(1).decision, decision(4));
    QCOMPARE(merged.at(1).renderSource, PhotoRenderSource::original());
    // c: the batch brings its own decision, which wins.
    QCOMPARE(merged.at(2).decision, decision(1));
    // d was appended with its own render source, then repeated in the same
    // batch: the later record replaces it in place.
    QCOMPARE(merged.at(3).decision, decision(2));
    QCOMPARE(merged.at(3).renderSource, PhotoRenderSource::original());

    // When fresh is merged into a list without d, it is appended and keeps unavailable: only a
    // replacement in place resets the render source.
    const QList<AnalysisPhoto> appended =
        Controller::mergedInventoryPhotos({photo("/s/a.jpg")}, {fresh});
    QCOMPARE(appended.at(1).renderSource, PhotoRenderSource::unavailable());
}

void TestInventoryPresentation::secondRunOfSameFolderKeepsProvisionalPhotos()
{
    // Same folder twice: the second beginSession keeps the provisional list even though groups now
    // exist.
    Controller controller;
    controller.beginSession(true, false, {});
    controller.apply({photo("/s/a.jpg"), photo("/s/b.jpg")}, {}, {}, {});
    controller.replacePhoto(photo("/s/a.jpg", decision(5)));

    QCOMPARE(controller.beginSession(true, true, {}), Disposition::keepProvisional);
    // The second batch lacks b and adds c: b stays in place, c is appended, and a keeps its rating
    // of 5 because the batch brings none.
    controller.apply({photo("/s/a.jpg"), photo("/s/c.jpg")}, {}, {}, {});
    QCOMPARE(paths(controller.provisionalPhotos()),
             (QStringList{"/s/a.jpg", "/s/b.jpg", "/s/c.jpg"}));
    QCOMPARE(controller.provisionalPhotos().first().decision, decision(5));

    // A different folder clears the provisional photos, so the sidebar built from empty inputs is
    // empty.
    QCOMPARE(controller.beginSession(false, true, {}), Disposition::startFresh);
    QVERIFY(controller.provisionalPhotos().isEmpty());
    QVERIFY(controller.sidebarGroups({}, {}, {}).isEmpty());
}

// Loaded groups are reused, and the batch updates their photos in place instead of listing them
// again.
void TestInventoryPresentation::existingGroupsAreUpdatedInPlace()
{
    const AnalysisPhoto grouped =
        photo("/s/a.jpg", decision(3), PhotoRenderSource::derivative(QStringLiteral("/c/a.png")));
    AnalysisGroup loaded = group(QStringLiteral("group_1"), {grouped, photo("/s/b.jpg")});
    loaded.representativeFilename = QStringLiteral("b.jpg");
    const QList<AnalysisGroup> groups{loaded};
    const QList<AnalysisPhoto> ungrouped{photo("/s/u.jpg", decision(std::nullopt, true))};

    Controller controller;
    QCOMPARE(controller.beginSession(true, true, {}), Disposition::reuseExistingGroups);

    AnalysisPhoto rescanned = photo("/s/a.jpg");
    rescanned.fileSize = 1234;
    // new.jpg appears twice in the batch but is listed once, and u's decision 2 replaces its
    // loaded pick.
    const auto update = controller.apply(
        {rescanned, photo("/s/u.jpg", decision(2)), photo("/s/new.jpg"), photo("/s/new.jpg")}, {},
        groups, ungrouped);

    QCOMPARE(update.groups.size(), 1);
    const AnalysisGroup &kept = update.groups.first();
    QCOMPARE(kept.id, QStringLiteral("group_1"));
    // Group fields other than photos survive the merge: the id, the representative b.jpg set by
    // hand and the confidence 0.75.
    QCOMPARE(kept.representativeFilename, QStringLiteral("b.jpg"));
    QCOMPARE(kept.confidence, 0.75);
    QCOMPARE(paths(kept.photos), (QStringList{"/s/a.jpg", "/s/b.jpg"}));
    QCOMPARE(kept.photos.at(0).fileSize, 1234);
    // a takes the batch's fileSize yet keeps its loaded decision 3, and its derivative render
    // source becomes original.
    QCOMPARE(kept.photos.at(0).decision, decision(3));
    QCOMPARE(kept.photos.at(0).renderSource, PhotoRenderSource::original());
    // b was not in the batch and stays equal to a freshly built photo.
    QCOMPARE(kept.photos.at(1), photo("/s/b.jpg"));
    QCOMPARE(update.ungrouped.first().decision, decision(2));

    QCOMPARE(paths(controller.provisionalNewPhotos()), QStringList{"/s/new.jpg"});
    // No raw-preview entry is listed, because no samples were applied or passed.
    QCOMPARE(ids(controller.sidebarGroups(update.groups, update.ungrouped, {})),
             (QStringList{"group_1", "ungrouped", "new_photos"}));
}

// Samples match on both path and reason: embeddedA differs from previewA only by reason and is
// kept as a separate sample.
void TestInventoryPresentation::rawPreviewSamplesMergeByReasonAndPath()
{
    const SkippedImageSample previewA = sample("/s/a.nef", QStringLiteral("preview"));
    const SkippedImageSample embeddedA = sample("/s/a.nef", QStringLiteral("embedded"));
    const SkippedImageSample previewB = sample("/s/b.nef", QStringLiteral("preview"));

    // Trace: the first list stays as it is, duplicate included; from the second list, embeddedA is
    // appended, previewA is skipped as already present, and previewB is appended once although it
    // comes twice.
    const auto merged = Controller::mergedRawPreviewSamples(
        {previewA, previewA}, {embeddedA, previewA, previewB, previewB});
    QCOMPARE(merged, (QList<SkippedImageSample>{previewA, previewA, embeddedA, previewB}));

    // Through apply, the second batch's previewA is dropped as already present and embeddedA is
    // appended.
    Controller controller;
    controller.apply({}, {previewA}, {}, {});
    controller.apply({}, {previewA, embeddedA}, {}, {});
    QCOMPARE(controller.provisionalRawPreviewSamples(),
             (QList<SkippedImageSample>{previewA, embeddedA}));
}

// Each row gives the sidebar's group ids for one start state; every call passes group_1,
// optionally u, and a final sample, final.dng.
void TestInventoryPresentation::sidebarGroups_data()
{
    QTest::addColumn<Start>("start");
    QTest::addColumn<bool>("withUngrouped");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("loaded") << Start::fresh << true
                            << QStringList{"group_1", "ungrouped", "raw_preview"};
    QTest::newRow("loaded, nothing ungrouped")
        << Start::fresh << false << QStringList{"group_1", "raw_preview"};
    // The all-photos view hides the caller's groups and ungrouped photos behind a single
    // all_photos entry.
    QTest::newRow("all photos") << Start::allPhotosWithPhotos << true
                                << QStringList{"all_photos", "raw_preview"};
    // Before any batch arrives, an all-photos session lists nothing, not even the raw-preview
    // sample it was passed.
    QTest::newRow("all photos before first batch")
        << Start::allPhotosEmpty << true << QStringList{};
    QTest::newRow("existing groups")
        << Start::existingWithNewPhotos << true
        << QStringList{"group_1", "ungrouped", "new_photos", "raw_preview"};
}

void TestInventoryPresentation::sidebarGroups()
{
    QFETCH(Start, start);
    QFETCH(bool, withUngrouped);
    QFETCH(QStringList, expected);

    const Controller controller = controllerIn(start);
    const QList<AnalysisGroup> groups{group(QStringLiteral("group_1"), {photo("/s/a.jpg")})};
    const QList<AnalysisPhoto> ungrouped =
        withUngrouped ? QList<AnalysisPhoto>{photo("/s/u.jpg")} : QList<AnalysisPhoto>{};
    const QList<AnalysisGroup> sidebar =
        controller.sidebarGroups(groups, ungrouped, {sample("/s/final.dng")});
    QCOMPARE(ids(sidebar), expected);

    for (const AnalysisGroup &listed : sidebar) {
        if (listed.id == QLatin1String("group_1"))
            continue;
        // Entries the controller builds itself carry no representative filename and no confidence.
        QCOMPARE(listed.representativeFilename, std::nullopt);
        QCOMPARE(listed.confidence, std::nullopt);
        if (listed.id == QLatin1String("raw_preview")) {
            // Finalized samples only in the loaded view; the run's own otherwise.
            const QString expectedPath = start == Start::fresh ? "/s/final.dng" : "/s/old.cr2";
            QCOMPARE(paths(listed.photos), QStringList{expectedPath});
        }
    }
}

// allPhotos lists photos in the order the sidebar shows them.
void TestInventoryPresentation::allPhotosInSidebarOrder()
{
    const QList<AnalysisGroup> groups{group(QStringLiteral("g1"), {photo("/s/a.jpg")}),
                                      group(QStringLiteral("g2"), {photo("/s/b.jpg")})};
    const QList<AnalysisPhoto> ungrouped{photo("/s/u.jpg")};

    Controller loaded;
    // With no session, the caller's groups come first in order, then the ungrouped photos.
    QCOMPARE(paths(loaded.allPhotos(groups, ungrouped)),
             (QStringList{"/s/a.jpg", "/s/b.jpg", "/s/u.jpg"}));

    Controller provisional = controllerIn(Start::allPhotosWithPhotos);
    // In all-photos mode only the provisional list counts, and the caller's groups and ungrouped
    // photos are ignored.
    QCOMPARE(paths(provisional.allPhotos(groups, ungrouped)), QStringList{"/s/a.jpg"});

    Controller existing;
    existing.beginSession(true, true, {});
    existing.apply({photo("/s/n1.jpg"), photo("/s/n2.jpg")}, {sample("/s/x.nef")}, groups,
                   ungrouped);
    // A new photo the groups learn about later (after a reload of the groups) is listed once.
    QList<AnalysisGroup> grown = groups;
    grown[1].photos.append(photo("/s/n1.jpg"));
    // Order traced: g1's a, then g2's b and n1, then ungrouped u, then the new photos minus n1,
    // which the groups already hold, leaving n2.
    QCOMPARE(paths(existing.allPhotos(grown, ungrouped)),
             (QStringList{"/s/a.jpg", "/s/b.jpg", "/s/n1.jpg", "/s/u.jpg", "/s/n2.jpg"}));
}

void TestInventoryPresentation::summary_data()
{
    QTest::addColumn<Start>("start");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<WorkspaceSummary>("expected");

    // In every start state the workspace holds: group_1 {a (picked, 4 stars)}, ungrouped {u (0
    // stars)}.
    QTest::newRow("loaded, total above count")
        << Start::fresh << qint64(120) << WorkspaceSummary{120, 0, 0, 1, 1};
    // With total 0, the first field falls back to the two photos held, a and u.
    QTest::newRow("loaded, total 0")
        << Start::fresh << qint64(0) << WorkspaceSummary{2, 0, 0, 1, 1};
    // Only the provisional a.jpg is counted; the caller's group and ungrouped photo add nothing in
    // all-photos mode.
    QTest::newRow("all photos") << Start::allPhotosWithPhotos << qint64(0)
                                << WorkspaceSummary{1, 0, 0, 0, 0};
    // Total 2 is below the three photos held, a, u and the provisional new.jpg, so the first field
    // is 3.
    QTest::newRow("existing groups")
        << Start::existingWithNewPhotos << qint64(2) << WorkspaceSummary{3, 1, 1, 1, 1};
}

void TestInventoryPresentation::summary()
{
    QFETCH(Start, start);
    QFETCH(qint64, total);
    QFETCH(WorkspaceSummary, expected);

    const Controller controller = controllerIn(start);
    const QList<AnalysisGroup> groups{
        group(QStringLiteral("group_1"), {photo("/s/a.jpg", decision(4, true))})};
    const QList<AnalysisPhoto> ungrouped{photo("/s/u.jpg", decision(0))};
    QCOMPARE(controller.summary(total, groups, ungrouped), expected);
}

// replacePhoto changes only the controller's provisional lists; groups owned by the caller stay as
// they were passed.
void TestInventoryPresentation::replacePhotoTouchesOnlyProvisionalCopies()
{
    Controller controller;
    controller.beginSession(true, true, {});
    const QList<AnalysisGroup> groups{group(QStringLiteral("g"), {photo("/s/a.jpg")})};
    // a is already in group g, so only new.jpg becomes a provisional new photo.
    controller.apply({photo("/s/new.jpg"), photo("/s/a.jpg")}, {}, groups, {});

    AnalysisPhoto decided = photo("/s/new.jpg", decision(5, true),
                                  PhotoRenderSource::derivative(QStringLiteral("/c/new.png")));
    decided.filename = QStringLiteral("renamed.jpg");
    // The whole record is swapped by path, including its renamed filename and derivative render
    // source.
    controller.replacePhoto(decided);
    controller.replacePhoto(photo("/s/a.jpg", decision(1)));
    // A path the controller does not hold is ignored, and no entry is added for it.
    controller.replacePhoto(photo("/s/unknown.jpg", decision(1)));

    QCOMPARE(controller.provisionalNewPhotos(), QList<AnalysisPhoto>{decided});
    QCOMPARE(paths(controller.allPhotos(groups, {})), (QStringList{"/s/a.jpg", "/s/new.jpg"}));
    // a in the caller's group still has no decision, because the replacement did not reach it.
    QCOMPARE(controller.allPhotos(groups, {}).first().decision, std::nullopt);
}

// The placeholder carries the sample's path, the last path segment as its filename and the
// original render source, with every other field left at its default.
void TestInventoryPresentation::rawPreviewPlaceholder()
{
    const SkippedImageSample raw{QStringLiteral("/shoot/day 1/IMG_0042.CR3"), QStringLiteral("cr3"),
                                 QStringLiteral("raw_preview_only")};
    const AnalysisPhoto placeholder = Controller::rawPreviewPlaceholder(raw);
    AnalysisPhoto expected;
    expected.path = raw.path;
    expected.filename = QStringLiteral("IMG_0042.CR3");
    expected.renderSource = PhotoRenderSource::original();
    QCOMPARE(placeholder, expected);

    // A bare filename with no directory serves as its own filename.
    QCOMPARE(Controller::rawPreviewPlaceholder(sample("IMG_1.nef")).filename,
             QStringLiteral("IMG_1.nef"));
}

QTEST_GUILESS_MAIN(TestInventoryPresentation)
#include "tst_inventorypresentation.moc"
