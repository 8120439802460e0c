/*
 * Tests how DetailView chooses and builds its content from DetailViewValues.
 * DetailPaneContent::forState maps three inputs to one view and an optional failure: the workspace
 * state, whether a photo is current, and whether a folder is being judged. The pane then places
 * exactly one widget for that view, built by the factories from stateViews for every view except
 * review. The review view is a workspace widget stacking an optional export banner, an optional
 * interruption bar, the preview stage and the filmstrip, with dividers between them. The stage
 * survives updates while the review stays, and the read-ahead callback runs for each newly shown
 * photo.
 */
#include "imaging/ExposureWarningOverlay.h"
#include "imaging/ImageCache.h"
#include "review/DetailView.h"
#include "review/FilmstripModel.h"
#include "review/FilmstripView.h"
#include "review/LocalPhotoPreview.h"
#include "support/ReviewBuilders.h"

#include <QLabel>
#include <QLayout>
#include <QTest>

// Both types are data columns, so QTest needs them registered as metatypes.
Q_DECLARE_METATYPE(WorkspaceState)
Q_DECLARE_METATYPE(DetailPaneContent::View)

namespace {

// content.failure is compared by value against a fresh call, so each call must build an equal
// failure.
AnalysisFailure failure()
{
    return {QStringLiteral("Analysis Stopped"), QStringLiteral("The helper quit."),
            QStringLiteral("exit 3"), true};
}

// Stand-ins for the window's state views: a label named like the real view.
QLabel *named(const QString &name)
{
    auto *label = new QLabel(name);
    label->setObjectName(name);
    return label;
}

// Each factory encodes what it was given, such as the failure title or the copied count, in the
// label's object name. Tests can then identify both the placed view and its input by name alone.
DetailStateViews stateViews()
{
    DetailStateViews views;
    views.emptyWorkspace = [](auto, auto) {
        return named(QStringLiteral("empty"));
    };
    views.failure = [](const AnalysisFailure &shown, bool, auto, auto, auto) {
        return named(QStringLiteral("failure:") + shown.title);
    };
    views.preparing = [] {
        return named(QStringLiteral("preparing"));
    };
    views.interruptionBar = [](const AnalysisFailure &shown, bool, auto, auto) {
        return named(QStringLiteral("bar:") + shown.title);
    };
    views.exportCompletionBanner = [](const PhotoCopyExportResult &result, auto, auto, auto) {
        return named(QStringLiteral("banner:") + QString::number(result.copiedCount));
    };
    return views;
}

} // namespace

class TestDetailPane : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void stateDecidesWhatThePaneShows_data();
    void stateDecidesWhatThePaneShows();
    void reviewPaneStacksBannerBarStageAndStrip();
    void reviewPaneKeepsItsPartsAcrossPhotos();
    void exposureWarningReachesTheStagePhoto();
};

void TestDetailPane::stateDecidesWhatThePaneShows_data()
{
    QTest::addColumn<WorkspaceState>("state");
    QTest::addColumn<bool>("hasPhoto");
    QTest::addColumn<DetailPaneContent::View>("view");
    QTest::addColumn<bool>("carriesFailure");
    QTest::addColumn<bool>("judging");
    using V = DetailPaneContent::View;
    QTest::newRow("empty") << WorkspaceState::empty() << false << V::emptyWorkspace << false
                           << false;
    QTest::newRow("empty, a photo still selected")
        << WorkspaceState::empty() << true << V::emptyWorkspace << false << false;
    QTest::newRow("ready") << WorkspaceState::ready() << true << V::review << false << false;
    QTest::newRow("ready without group or photo")
        << WorkspaceState::ready() << false << V::review << false << false;
    QTest::newRow("analysing, nothing found yet")
        << WorkspaceState::analyzing({}) << false << V::preparing << false << false;
    QTest::newRow("analysing with a provisional photo")
        << WorkspaceState::analyzing({}) << true << V::review << false << false;
    // Interrupted is the one state where the photo decides between the failure view and the
    // review. The failure is carried in both cases, for the bar when the review shows.
    QTest::newRow("interrupted without photo")
        << WorkspaceState::interrupted(failure()) << false << V::failure << true << false;
    QTest::newRow("interrupted with photo: bar over the review")
        << WorkspaceState::interrupted(failure()) << true << V::review << true << false;
    // Failed shows the failure view whether or not photos are loaded.
    QTest::newRow("failed") << WorkspaceState::failed(failure()) << false << V::failure << true
                            << false;
    QTest::newRow("failed while photos are loaded")
        << WorkspaceState::failed(failure()) << true << V::failure << true << false;
    // A chosen folder still being judged shows the preparing placeholder over whatever was there.
    QTest::newRow("empty, a folder being judged")
        << WorkspaceState::empty() << false << V::preparing << false << true;
    // Judging a folder overrides every state, even ready with a photo, and the failure is then not
    // carried.
    QTest::newRow("ready, another folder being judged")
        << WorkspaceState::ready() << true << V::preparing << false << true;
    QTest::newRow("failed, a folder being judged")
        << WorkspaceState::failed(failure()) << false << V::preparing << false << true;
}

void TestDetailPane::stateDecidesWhatThePaneShows()
{
    QFETCH(WorkspaceState, state);
    QFETCH(bool, hasPhoto);
    QFETCH(DetailPaneContent::View, view);
    QFETCH(bool, carriesFailure);
    QFETCH(bool, judging);
    using V = DetailPaneContent::View;
    const DetailPaneContent content = DetailPaneContent::forState(state, hasPhoto, judging);
    QCOMPARE(content.view, view);
    QCOMPARE(content.failure, carriesFailure ? std::optional(failure()) : std::nullopt);

    // The pane places exactly that view.
    ImageCache cache;
    // The empty braces give default actions; the last argument is the read-ahead callback, ignored
    // in this test.
    DetailView pane({}, stateViews(), &cache, [](const QStringList &, QSize) {});
    DetailViewValues values;
    values.state = state;
    values.isJudgingFolder = judging;
    if (hasPhoto)
        values.currentPhoto = photo(QStringLiteral("/none/a.jpg"));
    pane.setValues(values);
    // The review view does not come from stateViews, so it is recognised by its own object name.
    const QString expected = view == V::emptyWorkspace ? QStringLiteral("empty")
                             : view == V::preparing    ? QStringLiteral("preparing")
                             : view == V::failure      ? QStringLiteral("failure:Analysis Stopped")
                                                  : QStringLiteral("brinvale.review-workspace");
    // A single layout item shows the pane swaps its content instead of stacking views.
    QCOMPARE(pane.layout()->count(), 1);
    QCOMPARE(pane.layout()->itemAt(0)->widget()->objectName(), expected);
}

void TestDetailPane::reviewPaneStacksBannerBarStageAndStrip()
{
    ImageCache cache;
    DetailView pane({}, stateViews(), &cache, [](const QStringList &, QSize) {});
    pane.resize(900, 700);
    DetailViewValues values;
    values.state = WorkspaceState::interrupted(failure());
    values.currentGroup = numberedGroup(QStringLiteral("burst"), 3);
    values.currentPhoto = values.currentGroup->photos.at(0);
    pane.setValues(values);
    pane.show();

    // A copy export finishes during the interrupted review.
    values.exportCompletion = PhotoCopyExportResult{QStringLiteral("/out"), 5, 0, 0};
    // The banner arrives on a second update, so it is added to a review already shown rather than
    // built with it.
    pane.setValues(values);

    QWidget *review = pane.findChild<QWidget *>(QStringLiteral("brinvale.review-workspace"));
    QVERIFY(review);
    QStringList order;
    for (int i = 0; i < review->layout()->count(); ++i) {
        QWidget *part = review->layout()->itemAt(i)->widget();
        // Checked after show(), so isVisible reflects real visibility; every part in the layout
        // must be visible.
        QVERIFY2(part->isVisible(), qPrintable(part->objectName()));
        // The stage is identified by its type, since its object name is not checked.
        order << (qobject_cast<PreviewStage *>(part) ? QStringLiteral("stage")
                                                     : part->objectName());
    }
    const QString divider = QStringLiteral("brinvale.review-divider");
    QCOMPARE(order, (QStringList{"banner:5", divider, "bar:Analysis Stopped", divider, "stage",
                                 divider, "brinvale.filmstrip"}));
    QCOMPARE(pane.filmstrip()->height(), 126);

    // Banner dismissed and the run resumed: only the stage and the strip stay.
    values.exportCompletion.reset();
    values.state = WorkspaceState::analyzing({});
    pane.setValues(values);
    // Dropping the banner and the bar, each with its divider, leaves the stage, one divider and
    // the strip: three items.
    QCOMPARE(review->layout()->count(), 3);
}

void TestDetailPane::reviewPaneKeepsItsPartsAcrossPhotos()
{
    ImageCache cache;
    QList<QStringList> readAhead;
    QStringList selected;
    DetailViewActions actions;
    actions.onSelectPhoto = [&](const QString &id) {
        selected << id;
    };
    DetailView pane(actions, stateViews(), &cache,
                    [&](const QStringList &paths, QSize) { readAhead << paths; });
    DetailViewValues values;
    values.state = WorkspaceState::ready();
    values.currentGroup = numberedGroup(QStringLiteral("burst"), 12);
    values.currentPhoto = values.currentGroup->photos.at(4);
    values.selectedPhotoID = values.currentPhoto->path;
    values.groups = {*values.currentGroup};
    pane.setValues(values);
    PreviewStage *stage = pane.previewStage();
    FilmstripView *strip = pane.filmstrip();
    QVERIFY(stage && strip);
    // The first photo shown gives five read-ahead calls; the later counts grow by five for each
    // newly shown photo.
    QCOMPARE(readAhead.size(), 5);
    QCOMPARE(stage->values().photo, values.currentPhoto);
    QCOMPARE(strip->filmstripModel()->rowCount(), 12);
    QCOMPARE(strip->filmstripModel()->selectedRow(), 4);

    // A rating keeps the identity: the stage and strip stay, nothing is read ahead again.
    values.currentGroup->photos[4].decision = decision(2);
    // Only the rating changes, so the stage and model are kept and the new rating reaches row 4 of
    // the existing model.
    values.currentPhoto = values.currentGroup->photos.at(4);
    pane.setValues(values);
    QCOMPARE(readAhead.size(), 5);
    QCOMPARE(pane.previewStage(), stage);
    QCOMPARE(strip->filmstripModel()->index(4).data(FilmstripModel::RatingRole).toLongLong(), 2);

    // The strip's selection leaves through the binding.
    strip->filmstripModel()->activate(7);
    QCOMPARE(selected, QStringList{values.currentGroup->photos.at(7).path});

    // The next photo: read ahead again, same stage.
    values.currentPhoto = values.currentGroup->photos.at(7);
    values.selectedPhotoID = values.currentPhoto->path;
    pane.setValues(values);
    // A different current photo runs read-ahead again, while the same stage is reused.
    QCOMPARE(readAhead.size(), 10);
    QCOMPARE(pane.previewStage(), stage);

    // Away to the failure view and back: a new review pane reads ahead again.
    values.state = WorkspaceState::failed(failure());
    pane.setValues(values);
    // The failure view replaces the review, so no stage exists; returning to ready builds a new
    // review that reads ahead as for a first photo.
    QVERIFY(!pane.previewStage());
    values.state = WorkspaceState::ready();
    pane.setValues(values);
    QVERIFY(pane.previewStage());
    QCOMPARE(readAhead.size(), 15);
}

void TestDetailPane::exposureWarningReachesTheStagePhoto()
{
    ImageCache cache;
    DetailView pane({}, stateViews(), &cache, [](const QStringList &, QSize) {});
    DetailViewValues values;
    values.state = WorkspaceState::ready();
    values.currentGroup = numberedGroup(QStringLiteral("burst"), 2);
    values.currentPhoto = values.currentGroup->photos.at(1);
    // The mode set on the values must reach the overlay of the photo preview inside the stage,
    // with a request fingerprinted by the current photo's path.
    values.exposureWarningMode = ExposureWarningMode::shadows;
    pane.setValues(values);
    const auto request =
        pane.previewStage()->photoPreview()->exposureWarningOverlay()->loadState().request;
    QVERIFY(request);
    QCOMPARE(request->mode, ExposureWarningMode::shadows);
    QCOMPARE(request->fingerprint.path, values.currentPhoto->path);
}

// QTEST_MAIN because the test creates and shows widgets.
QTEST_MAIN(TestDetailPane)
#include "tst_detailpane.moc"
