/*
 * Tests the review preview stage widget: which view fills the mat and which bar stands below it,
 * how the review controls and status bar buttons report clicks, how bar texts are updated in place
 * and elided, and where and for how long notices are shown. Before each test, init builds a fresh
 * stage whose every action appends a short tag to m_calls, so a test checks behaviour by comparing
 * that list. Every notice wait goes to ManualScheduler, which only stores it, and a test "ends" a
 * wait by calling the stored callback, in any order it chooses. Widgets are found by object name
 * under the stage, so those names are the contract between the tests and the stage.
 */
#include "common/TessaroTheme.h"
#include "imaging/ExposureWarningOverlay.h"
#include "imaging/ImageCache.h"
#include "review/LocalPhotoPreview.h"
#include "review/PreviewStage.h"
#include "review/PreviewStatusBar.h"
#include "review/ReviewCollectionRemovalNoticePresenter.h"
#include "review/ReviewControls.h"
#include "review/ReviewNavigationNoticePresenter.h"
#include "review/SymbolView.h"
#include "support/ReviewBuilders.h"

#include <QAbstractButton>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <vector>

// Holds every scheduled notice wait so the test decides when it ends.
struct ManualScheduler
{
    // One entry per scheduled wait, holding the delay asked for and its callback, in the order the
    // stage asked; tests pick a wait by index, so calls[0] is the first notice scheduled since
    // init.
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> calls;
    ReviewNoticeTimer::Scheduler scheduler()
    {
        // The QObject context argument is ignored, so a stored callback runs only when a test
        // calls it, and it can still be called after its notice was replaced or cleared.
        return [this](std::chrono::milliseconds delay, QObject *, std::function<void()> callback) {
            calls.emplace_back(delay, std::move(callback));
        };
    }
};

class TestPreviewStage : public QObject
{
    Q_OBJECT

    ManualScheduler m_timers;
    // Tags recorded by the stage's actions, such as "rating:3", "pick" or "undo:" followed by a
    // removal id, in the order the stage called them.
    QStringList m_calls;
    // The cache is handed to the stage as a raw pointer, so it is created before the stage and
    // destroyed after it.
    std::unique_ptr<ImageCache> m_cache;
    std::unique_ptr<PreviewStage> m_stage;

    // Returns null when no child has that object name or it is not of type T, so callers that
    // dereference the result rely on the stage having built that widget.
    template <typename T = QWidget> T *child(const QString &name) const
    {
        return m_stage->findChild<T *>(name);
    }
    QAbstractButton *button(const QString &name) const { return child<QAbstractButton>(name); }
    // A missing widget counts as not shown, which lets the same check cover a widget that is
    // hidden and one that was never created; isVisible also needs the stage itself to be shown.
    bool shows(const QString &name) const
    {
        QWidget *widget = child(name);
        return widget && widget->isVisible();
    }
    // The stars drawn filled: yellow at their centre, where an outline star is empty.
    int filledStars() const
    {
        int filled = 0;
        for (int star = 1; star <= 5; ++star) {
            // Each of the five stars is looked up as "brinvale.rating-star-1" to "-5", so all five
            // must exist for the loop to work.
            auto *button = child<QToolButton>(QStringLiteral("brinvale.rating-star-%1").arg(star));
            const QImage icon = button->icon().pixmap(button->iconSize()).toImage();
            const QColor centre = icon.pixelColor(icon.rect().center());
            // Counts a star as filled when its centre pixel is mostly opaque, strongly red and
            // weakly blue; an empty outline or a dim colour at the centre fails at least one of
            // the three tests.
            if (centre.alpha() > 128 && centre.red() > 200 && centre.blue() < 100)
                ++filled;
        }
        return filled;
    }

private Q_SLOTS:
    void init();
    void cleanup();
    void whatFillsTheMatAndWhatStandsBelow_data();
    void whatFillsTheMatAndWhatStandsBelow();
    void controlsReportClicksUnlessDisabled();
    void barsFollowTheNextPhotoInPlace();
    void statusBarShowsTheGroupAndForwardsItsButtons();
    void statusBarTextIsMeasuredAgainWhenItChanges();
    void navigationNoticeAsksToBeHiddenOnce();
    void removalNoticeUndoAndDismissCarryTheRemoval();
    void noticesKeepTheirPlacesWhateverTheStageWentThrough();
    void endOfReviewStandsClearOfAPhotoThatCannotBeDrawn_data();
    void endOfReviewStandsClearOfAPhotoThatCannotBeDrawn();
    void photoAreaStaysAcrossPhotos();
    void exposureWarningModeReachesEveryPhotoArea();
};

namespace {

ReviewCollectionRemoval removal(ReviewCollectionKind kind, const QString &photoID)
{
    return ReviewCollectionRemoval::make(kind, photoID, ReviewDecision{4, true, false, false});
}

} // namespace

// Runs before every test function, so no stage, cache, scheduled wait or recorded call carries
// over from the previous test.
void TestPreviewStage::init()
{
    m_calls.clear();
    // Empties the stored waits; the member keeps its address, so the this captured by a
    // scheduler() lambda still points at the live object.
    m_timers = {};
    m_cache = std::make_unique<ImageCache>();
    PreviewStageActions actions;
    actions.onDismissNavigationNotice = [this] {
        m_calls << QStringLiteral("dismissNotice");
    };
    actions.onUndoCollectionRemoval = [this](const ReviewCollectionRemoval &undone) {
        m_calls << QStringLiteral("undo:") + undone.id.toString();
    };
    actions.onDismissCollectionRemovalNotice = [this](const QUuid &id) {
        m_calls << QStringLiteral("dismissRemoval:") + id.toString();
    };
    actions.onSetRating = [this](std::optional<int> rating) {
        // An empty optional is recorded as "none", so the clear-rating button gives "rating:none"
        // and star 5 gives "rating:5".
        m_calls << QStringLiteral("rating:") + (rating ? QString::number(*rating) : "none");
    };
    actions.onTogglePick = [this] {
        m_calls << QStringLiteral("pick");
    };
    actions.onToggleLoupe = [this] {
        m_calls << QStringLiteral("loupe");
    };
    actions.onToggleImmersiveMode = [this] {
        m_calls << QStringLiteral("immersive");
    };
    m_stage = std::make_unique<PreviewStage>(actions, m_cache.get());
    // Set before any values are given, so every notice wait in the test lands in m_timers instead
    // of a real timer.
    m_stage->setNoticeScheduler(m_timers.scheduler());
    m_stage->resize(1000, 700);
    // Shown at a fixed 1000 by 700 so visibility checks hold and notice positions have a known
    // body to be measured against.
    m_stage->show();
}

void TestPreviewStage::cleanup()
{
    // The stage goes first so it never outlives the cache it was given.
    m_stage.reset();
    m_cache.reset();
}

void TestPreviewStage::whatFillsTheMatAndWhatStandsBelow_data()
{
    QTest::addColumn<QString>("groupID");
    QTest::addColumn<bool>("hasPhoto");
    QTest::addColumn<bool>("canModify");
    // mat is the object name of the widget expected to fill the stage; below names the one bottom
    // widget expected shown, and an empty string means neither the controls nor the RAW caption.
    QTest::addColumn<QString>("mat");
    QTest::addColumn<QString>("below");

    QTest::newRow("no group") << QString() << false << false << "brinvale.photo-preview"
                              << "";
    QTest::newRow("empty Picked") << "review_collection_picked" << false << true
                                  << "brinvale.collection-empty"
                                  << "";
    QTest::newRow("Picked with a photo")
        << "review_collection_picked" << true << true << "brinvale.photo-preview"
        << "brinvale.review-controls";
    // A raw_preview group shows its caption in place of the controls even when decisions could be
    // changed.
    QTest::newRow("RAW preview, even when modifiable")
        << "raw_preview" << true << true << "brinvale.photo-preview"
        << "brinvale.raw-preview-caption";
    QTest::newRow("RAW preview without photo")
        << "raw_preview" << false << false << "brinvale.photo-preview"
        << "";
    // An ordinary group that may not be changed still shows the controls, but disabled.
    QTest::newRow("not modifiable: controls shown disabled")
        << "group_1" << true << false << "brinvale.photo-preview"
        << "brinvale.review-controls";
}

void TestPreviewStage::whatFillsTheMatAndWhatStandsBelow()
{
    QFETCH(QString, groupID);
    QFETCH(bool, hasPhoto);
    QFETCH(bool, canModify);
    QFETCH(QString, mat);
    QFETCH(QString, below);

    PreviewStageValues values;
    if (hasPhoto)
        values.photo = missingPhoto(QStringLiteral("a.jpg"));
    // The group holds the photo only when the row has one, so "empty Picked" gives a collection
    // with no photos at all.
    if (!groupID.isEmpty())
        values.group = groupOf(groupID, hasPhoto ? QList{*values.photo} : QList<AnalysisPhoto>());
    values.canModifyDecisions = canModify;
    m_stage->setValues(values);

    QVERIFY(shows(QStringLiteral("brinvale.preview-status-bar")));
    QVERIFY(shows(mat));
    // Exactly the bottom widget named by the row is shown and the other is not; with an empty
    // below both must be hidden.
    for (const QString &name : {QStringLiteral("brinvale.review-controls"),
                                QStringLiteral("brinvale.raw-preview-caption")})
        QCOMPARE(shows(name), name == below);
    // Controls are shown in both modifiable and read-only rows, so their enabled state must follow
    // canModify.
    if (below == QStringLiteral("brinvale.review-controls")) {
        auto *controls = child(below);
        QCOMPARE(controls->isEnabled(), canModify);
    }
    if (mat == QStringLiteral("brinvale.collection-empty")) {
        QCOMPARE(child<QLabel>(QStringLiteral("brinvale.collection-empty-message"))->text(),
                 QStringLiteral("No picked photos"));
        QCOMPARE(child<SymbolView>(QStringLiteral("brinvale.collection-empty-symbol"))->symbol(),
                 QStringLiteral("checkmark.circle"));
    }
}

void TestPreviewStage::controlsReportClicksUnlessDisabled()
{
    const AnalysisPhoto rated =
        missingPhoto(QStringLiteral("a.jpg"), ReviewDecision{3, false, false, false});
    // The last value true lets decisions be changed; the two empty values leave out both notices.
    m_stage->setValues({groupOf(QStringLiteral("group_1"), {rated}), rated, false, {}, {}, true});
    // A star reports its own number also when it is the current rating; clear reports none.
    button(QStringLiteral("brinvale.rating-star-3"))->click();
    button(QStringLiteral("brinvale.rating-star-5"))->click();
    button(QStringLiteral("brinvale.clear-rating"))->click();
    button(QStringLiteral("brinvale.pick-control"))->click();
    // Clicking star 3 while the rating is already 3 still reports 3, and the pick button reports a
    // plain toggle with no value.
    QCOMPARE(m_calls, (QStringList{"rating:3", "rating:5", "rating:none", "pick"}));
    QCOMPARE(button(QStringLiteral("brinvale.rating-star-2"))->accessibleName(),
             QStringLiteral("2 Stars"));
    // Enabled controls carry no graphics effect at all, not merely an opacity of 1.
    QVERIFY(!child(QStringLiteral("brinvale.review-controls"))->graphicsEffect());

    m_calls.clear();
    m_stage->setValues({groupOf(QStringLiteral("group_1"), {rated}), rated, false, {}, {}, false});
    auto *controls = child(QStringLiteral("brinvale.review-controls"));
    auto *fade = qobject_cast<QGraphicsOpacityEffect *>(controls->graphicsEffect());
    QVERIFY(fade);
    // Disabled controls are faded by an opacity effect of exactly 0.46.
    QCOMPARE(fade->opacity(), 0.46);
    for (const char *name :
         {"brinvale.rating-star-1", "brinvale.clear-rating", "brinvale.pick-control"}) {
        // Each button gets both a simulated mouse click and a direct click(), and neither may
        // reach the actions.
        QTest::mouseClick(button(QString::fromUtf8(name)), Qt::LeftButton);
        button(QString::fromUtf8(name))->click();
    }
    QVERIFY(m_calls.isEmpty());
}

void TestPreviewStage::barsFollowTheNextPhotoInPlace()
{
    const AnalysisPhoto rated =
        missingPhoto(QStringLiteral("a.jpg"), ReviewDecision{3, true, false, false});
    const AnalysisPhoto plain = missingPhoto(QStringLiteral("b.jpg"));
    // Two photos with a.jpg as the representative, so only the first one shows the recommended
    // pill.
    AnalysisGroup pair = groupOf(QStringLiteral("group_1"), {rated, plain});
    pair.representativeFilename = QStringLiteral("a.jpg");
    const auto pickText = [this] {
        auto *pick = button(QStringLiteral("brinvale.pick-control"));
        // Polishing first makes the style apply its palette before the pick text colour is read.
        pick->ensurePolished();
        return pick->palette().color(QPalette::ButtonText);
    };
    m_stage->setValues({pair, rated, false, {}, {}, true});
    QWidget *controls = child(QStringLiteral("brinvale.review-controls"));
    QWidget *bar = child(QStringLiteral("brinvale.preview-status-bar"));
    QCOMPARE(filledStars(), 3);
    // A picked photo draws its pick text in the theme's pick accent colour.
    QCOMPARE(pickText(), TessaroTheme::pickAccent());
    QVERIFY(shows(QStringLiteral("brinvale.recommended-pill")));

    // The next photo, unrated, unpicked and not modifiable, in the same bars.
    m_stage->setValues({pair, plain, true, {}, {}, false});
    // Pointer equality shows that the same controls and status bar widgets were updated in place,
    // not rebuilt for the new photo.
    QCOMPARE(child(QStringLiteral("brinvale.review-controls")), controls);
    QCOMPARE(child(QStringLiteral("brinvale.preview-status-bar")), bar);
    QCOMPARE(filledStars(), 0);
    QVERIFY(pickText() != TessaroTheme::pickAccent());
    QVERIFY(!controls->isEnabled());
    QVERIFY(controls->graphicsEffect());
    QCOMPARE(child<StatusBarText>(QStringLiteral("brinvale.photo-position"))->text(),
             QStringLiteral("2 / 2"));
    QCOMPARE(child<StatusBarText>(QStringLiteral("brinvale.current-photo"))->text(),
             QStringLiteral("b.jpg"));
    // For a photo that is not the representative the pill widget is absent, not just hidden.
    QVERIFY(!child(QStringLiteral("brinvale.recommended-pill")));
    QCOMPARE(button(QStringLiteral("brinvale.loupe-button"))->accessibleName(),
             QStringLiteral("Exit photo loupe"));

    // And back: everything as it was shown first.
    m_stage->setValues({pair, rated, false, {}, {}, true});
    QCOMPARE(filledStars(), 3);
    QCOMPARE(pickText(), TessaroTheme::pickAccent());
    QVERIFY(controls->isEnabled());
    QVERIFY(!controls->graphicsEffect());
    QVERIFY(shows(QStringLiteral("brinvale.recommended-pill")));
    QCOMPARE(button(QStringLiteral("brinvale.loupe-button"))->accessibleName(),
             QStringLiteral("Enter photo loupe"));
    // The reused controls still route clicks after being disabled and enabled again.
    button(QStringLiteral("brinvale.rating-star-2"))->click();
    QCOMPARE(m_calls, QStringList{"rating:2"});
}

void TestPreviewStage::statusBarShowsTheGroupAndForwardsItsButtons()
{
    QList<AnalysisPhoto> photos;
    for (int i = 1; i <= 12; ++i)
        photos << missingPhoto(QStringLiteral("IMG_%1.jpg").arg(i));
    AnalysisGroup twelve = groupOf(QStringLiteral("group_7"), photos);
    twelve.representativeFilename = QStringLiteral("IMG_3.jpg");
    // photos[2] is IMG_3.jpg, which gives the one-based position "3 / 12" and matches the
    // representative.
    m_stage->setValues({twelve, photos[2], false, {}, {}, true});

    auto *position = child<StatusBarText>(QStringLiteral("brinvale.photo-position"));
    QCOMPARE(position->text(), QStringLiteral("3 / 12"));
    QCOMPARE(child<StatusBarText>(QStringLiteral("brinvale.current-photo"))->text(),
             QStringLiteral("IMG_3.jpg"));
    // The group id group_7 is shown as the title "Group 7".
    QCOMPARE(child<StatusBarText>(QStringLiteral("brinvale.current-group-title"))->text(),
             QStringLiteral("Group 7"));
    QVERIFY(shows(QStringLiteral("brinvale.recommended-pill")));
    // An ordinary group has no preview-only pill widget.
    QVERIFY(!child(QStringLiteral("brinvale.preview-only-pill")));
    QCOMPARE(button(QStringLiteral("brinvale.loupe-button"))->toolTip(),
             QStringLiteral("Inspect photo detail"));

    button(QStringLiteral("brinvale.loupe-button"))->click();
    button(QStringLiteral("brinvale.immersive-button"))->click();
    // The loupe and immersive buttons in the bar forward to their actions in click order.
    QCOMPARE(m_calls, (QStringList{"loupe", "immersive"}));

    // A very long name keeps its start and end and its width before the group title's.
    AnalysisPhoto longName =
        missingPhoto(QStringLiteral("A_very_long_file_name_from_a_camera_that_"
                                    "keeps_going_and_going_and_going_END.jpg"));
    // Added as a thirteenth photo that is not the representative, so the recommended pill must go.
    twelve.photos << longName;
    m_stage->setValues({twelve, longName, true, {}, {}, true});
    // Narrowed to 420 px so the long name no longer fits; processing events lets the layout give
    // the bar texts their new widths.
    m_stage->resize(420, 700);
    QCoreApplication::processEvents();
    auto *name = child<StatusBarText>(QStringLiteral("brinvale.current-photo"));
    QVERIFY(name->shownText().startsWith(QStringLiteral("A_very")));
    QVERIFY(name->shownText().endsWith(QStringLiteral("END.jpg")));
    // U+2026 is the ellipsis character put where the middle of the name was cut.
    QVERIFY(name->shownText().contains(QChar(0x2026)));
    QVERIFY(!shows(QStringLiteral("brinvale.recommended-pill")));
    QCOMPARE(button(QStringLiteral("brinvale.loupe-button"))->accessibleName(),
             QStringLiteral("Exit photo loupe"));
}

// The bar's texts keep their measurements between photos; a new text or font is measured
// and cut again.
void TestPreviewStage::statusBarTextIsMeasuredAgainWhenItChanges()
{
    const QString shortName = QStringLiteral("IMG_1.jpg");
    const QString longName = QStringLiteral("IMG_1_from_the_second_camera_body.jpg");
    StatusBarText text(shortName, Qt::ElideMiddle, QFont(), Qt::white);
    // The expected size hint is the text's horizontal advance plus one pixel by the font's height,
    // so a name that advances 60 px gives a hint 61 px wide.
    const auto measured = [](const QFont &font, const QString &line) {
        const QFontMetrics metrics(font);
        return QSize(metrics.horizontalAdvance(line) + 1, metrics.height());
    };
    QCOMPARE(text.sizeHint(), measured(text.font(), shortName));
    // Sized to its own hint, the short name fits and is shown whole.
    text.resize(text.sizeHint());
    QCOMPARE(text.shownText(), shortName);

    text.setText(longName);
    QCOMPARE(text.sizeHint(), measured(text.font(), longName));
    // The same width cuts the longer name in the middle.
    QCOMPARE(text.shownText(),
             QFontMetrics(text.font()).elidedText(longName, Qt::ElideMiddle, text.width()));
    text.resize(text.sizeHint());
    QCOMPARE(text.shownText(), longName);

    QFont larger = text.font();
    larger.setPointSizeF(larger.pointSizeF() * 2);
    // A font change must also refresh both the size hint and the elided text, even though the text
    // itself is unchanged.
    text.setFont(larger);
    QCOMPARE(text.sizeHint(), measured(larger, longName));
    QCOMPARE(text.shownText(),
             QFontMetrics(larger).elidedText(longName, Qt::ElideMiddle, text.width()));
}

void TestPreviewStage::navigationNoticeAsksToBeHiddenOnce()
{
    const ReviewNavigationNotice end{
        QStringLiteral("End of Review"),
        QStringLiteral("You are at the last photo in the last group.")};
    PreviewStageValues values;
    values.navigationNotice = end;
    m_stage->setValues(values);
    auto *card = child(QStringLiteral("brinvale.navigation-notice"));
    QVERIFY(card->isVisible());
    // Centred in the stage body.
    QWidget *body = child(QStringLiteral("brinvale.preview-stage-body"));
    // Centred within 2 px in total over both axes, which allows for rounding when card and body
    // sizes differ by an odd number.
    QVERIFY((card->geometry().center() - body->rect().center()).manhattanLength() <= 2);
    QCOMPARE(m_timers.calls.size(), size_t(1));
    // One wait of 1800 ms is scheduled when the navigation notice first appears.
    QCOMPARE(m_timers.calls[0].first, std::chrono::milliseconds(1800));

    // Cleared by the store before the wait ends: the card leaves and nothing is asked.
    m_stage->setValues({});
    QVERIFY(!card->isVisible());
    // Ending the old wait after the notice was cleared must ask for nothing.
    m_timers.calls[0].second();
    QVERIFY(m_calls.isEmpty());

    // Shown again: a full new wait, and its end asks once.
    m_stage->setValues(values);
    QCOMPARE(m_timers.calls.size(), size_t(2));
    m_timers.calls[1].second();
    // The dismiss action is recorded exactly once, with no tag left over from the first wait.
    QCOMPARE(m_calls, QStringList{"dismissNotice"});
}

void TestPreviewStage::removalNoticeUndoAndDismissCarryTheRemoval()
{
    const ReviewCollectionRemoval first = removal(ReviewCollectionKind::picked, "/nowhere/a.jpg");
    const ReviewCollectionRemoval second = removal(ReviewCollectionKind::rated, "/nowhere/b.jpg");
    PreviewStageValues values;
    values.collectionRemovalNotice = first;
    // The navigation notice is given at the same time, so its wait is scheduled first and takes
    // index 0.
    values.navigationNotice = ReviewNavigationNotice{QStringLiteral("End"), QStringLiteral("m")};
    m_stage->setValues(values);
    auto *card = child(QStringLiteral("brinvale.collection-removal-notice"));
    QVERIFY(card->isVisible());
    QCOMPARE(child<QLabel>(QStringLiteral("brinvale.collection-removal-message"))->text(),
             QStringLiteral("Removed from Picked"));
    // Bottom centre, 72 above the body's bottom edge.
    QWidget *body = child(QStringLiteral("brinvale.preview-stage-body"));
    // QRect::bottom() is the last row inside the card, hence height minus 1, then 72 px of gap.
    QCOMPARE(card->geometry().bottom(), body->height() - 1 - 72);
    QVERIFY(qAbs(card->geometry().center().x() - body->rect().center().x()) <= 1);

    // Undo hands on the shown removal and leaves the card to the store.
    button(QStringLiteral("brinvale.collection-removal-undo"))->click();
    QVERIFY(card->isVisible());

    // A second removal replaces the first; only the second is dismissed, by its own id.
    values.collectionRemovalNotice = second;
    m_stage->setValues(values);
    QCOMPARE(child<QLabel>(QStringLiteral("brinvale.collection-removal-message"))->text(),
             QStringLiteral("Removed from Rated"));
    // Three waits in order: the navigation notice, the first removal and the second removal; a
    // removal waits 2400 ms.
    QCOMPARE(m_timers.calls.size(), size_t(3)); // navigation, first, second
    QCOMPARE(m_timers.calls[2].first, std::chrono::milliseconds(2400));
    // The replaced removal's wait, calls[1], is ended first and records nothing; the other two are
    // ended out of scheduling order to show each wait is tied to its own notice.
    m_timers.calls[1].second();
    m_timers.calls[2].second();
    m_timers.calls[0].second();
    QCOMPARE(m_calls, (QStringList{"undo:" + first.id.toString(),
                                   "dismissRemoval:" + second.id.toString(), "dismissNotice"}));
}

void TestPreviewStage::noticesKeepTheirPlacesWhateverTheStageWentThrough()
{
    // A stage given its notices before it was ever shown or laid out, as the
    // window's is when it opens with a notice, or when it comes back from the
    // immersive review while a notice still stands.
    m_stage.reset();
    // Built with no actions and never shown or sized before it receives both notices.
    m_stage = std::make_unique<PreviewStage>(PreviewStageActions{}, m_cache.get());
    m_stage->setNoticeScheduler(m_timers.scheduler());
    PreviewStageValues values;
    values.navigationNotice =
        ReviewNavigationNotice{QStringLiteral("End of Review"), QStringLiteral("No more photos.")};
    values.collectionRemovalNotice = removal(ReviewCollectionKind::picked, "/nowhere/a.jpg");
    m_stage->setValues(values);
    auto *navigation = child(QStringLiteral("brinvale.navigation-notice"));
    auto *card = child(QStringLiteral("brinvale.collection-removal-notice"));
    QWidget *body = child(QStringLiteral("brinvale.preview-stage-body"));
    // QVERIFY2 inside the lambda returns only from the lambda, so a failed step is recorded and
    // the following steps still run.
    const auto placedWell = [&](const char *step) {
        QVERIFY2(navigation->isVisible() && card->isVisible(), step);
        QVERIFY2((navigation->geometry().center() - body->rect().center()).manhattanLength() <= 2,
                 step);
        QVERIFY2(card->geometry().bottom() == body->height() - 1 - 72, step);
        QVERIFY2(qAbs(card->geometry().center().x() - body->rect().center().x()) <= 1, step);
    };
    m_stage->resize(900, 600);
    m_stage->show();
    placedWell("shown");
    m_stage->resize(1300, 850);
    placedWell("resized");
    // Resizing while hidden must still leave the notices placed for the new size once shown.
    m_stage->hide();
    m_stage->resize(1000, 700);
    m_stage->show();
    placedWell("shown again after a resize while hidden");

    // A notice that arrives while the stage is hidden.
    m_stage->hide();
    // Clearing and reapplying while hidden makes the notices appear anew with no layout pass until
    // show().
    m_stage->setValues({});
    m_stage->setValues(values);
    m_stage->resize(1100, 720);
    m_stage->show();
    placedWell("given while hidden");
}

void TestPreviewStage::endOfReviewStandsClearOfAPhotoThatCannotBeDrawn_data()
{
    QTest::addColumn<QSize>("stage");
    // The stage in a roomy window, in the window at its first size with the
    // sidebar and the inspector open, and in the smallest window.
    QTest::newRow("roomy") << QSize(1000, 700);
    // Each row also runs 60 by 40 px larger and back, so both small sizes are checked with some
    // room around them.
    QTest::newRow("first window size") << QSize(520, 600);
    QTest::newRow("smallest window") << QSize(440, 470);
}

// The last photo of a collection that cannot be drawn says why in the middle
// of the mat; the end-of-review card must not cover those words, whether it
// came before or after them, and stays clear when the stage changes size.
void TestPreviewStage::endOfReviewStandsClearOfAPhotoThatCannotBeDrawn()
{
    QFETCH(QSize, stage);
    // A missing .dng in a raw_preview group makes the mat show a failure message in place of the
    // photo.
    const AnalysisPhoto last = missingPhoto(QStringLiteral("IMG_0009.dng"));
    PreviewStageValues values;
    values.group = groupOf(QStringLiteral("raw_preview"), {last});
    values.photo = last;
    values.navigationNotice =
        ReviewNavigationNotice{QStringLiteral("End of Review"),
                               QStringLiteral("You are at the last photo in the last group.")};
    m_stage->resize(stage);
    m_stage->setValues(values);
    QWidget *body = child(QStringLiteral("brinvale.preview-stage-body"));
    auto *notice = child(QStringLiteral("brinvale.navigation-notice"));
    auto *failure = child<PhotoPreviewMessage>(QStringLiteral("brinvale.photo-preview-failure"));
    QVERIFY(failure);
    // The failure can appear only after events are processed, so this waits for it instead of
    // checking at once.
    QTRY_VERIFY(failure->isVisible());
    const auto clear = [&](const char *step) {
        // The words' rectangle is in the failure widget's coordinates and is mapped into the
        // body's, the frame the card's geometry is compared in.
        const QRect words = failure->occupiedRect();
        const QRect message(failure->mapTo(body, words.topLeft()), words.size());
        QVERIFY2(notice->isVisible(), step);
        QVERIFY2(!notice->geometry().intersects(message),
                 qPrintable(QStringLiteral("%1: card %2,%3 %4x%5 over words %6,%7 %8x%9")
                                .arg(step)
                                .arg(notice->x())
                                .arg(notice->y())
                                .arg(notice->width())
                                .arg(notice->height())
                                .arg(message.x())
                                .arg(message.y())
                                .arg(message.width())
                                .arg(message.height())));
        // Besides avoiding the words, the card must stay wholly inside the body.
        QVERIFY2(body->rect().contains(notice->geometry()), step);
    };
    clear("words after the card");
    m_stage->resize(stage + QSize(60, 40));
    // Waits until the resize has taken effect, then processes events so the layout and notice
    // placement catch up.
    QTRY_COMPARE(m_stage->size(), stage + QSize(60, 40));
    QCoreApplication::processEvents();
    clear("resized");
    m_stage->resize(stage);
    QTRY_COMPARE(m_stage->size(), stage);
    QCoreApplication::processEvents();
    clear("back to its size");

    // Shown again for the same photo, which fails to draw once more.
    m_stage->setValues({});
    m_stage->setValues(values);
    QTRY_VERIFY(failure->isVisible());
    clear("shown again");
}

void TestPreviewStage::photoAreaStaysAcrossPhotos()
{
    const AnalysisPhoto a = missingPhoto(QStringLiteral("a.jpg"));
    const AnalysisPhoto b = missingPhoto(QStringLiteral("b.jpg"));
    AnalysisGroup collection = groupOf(QStringLiteral("review_collection_rated"), {a, b});
    m_stage->setValues({collection, a, true, {}, {}, true});
    // The photo area is kept while moving between photos of the same collection.
    LocalPhotoPreview *preview = m_stage->photoPreview();
    QVERIFY(preview);
    m_stage->setValues({collection, b, true, {}, {}, true});
    QCOMPARE(m_stage->photoPreview(), preview);

    // The collection empties: its empty view; a photo again: a new photo area.
    collection.photos.clear();
    // No photo in an emptied collection removes the photo area and shows the empty view with the
    // collection's own message.
    m_stage->setValues({collection, std::nullopt, true, {}, {}, true});
    QVERIFY(!m_stage->photoPreview());
    QVERIFY(shows(QStringLiteral("brinvale.collection-empty")));
    QCOMPARE(child<QLabel>(QStringLiteral("brinvale.collection-empty-message"))->text(),
             QStringLiteral("No rated photos"));
    collection.photos = {a};
    m_stage->setValues({collection, a, true, {}, {}, true});
    QVERIFY(m_stage->photoPreview());
    // A load state equal to a default-constructed one shows the new area starts fresh, with
    // nothing left from the old one.
    QCOMPARE(m_stage->photoPreview()->loadState(), PhotoPreviewLoadState{});
    QVERIFY(!shows(QStringLiteral("brinvale.collection-empty")));
}

void TestPreviewStage::exposureWarningModeReachesEveryPhotoArea()
{
    // An empty request means the overlay draws no exposure warning for the current photo.
    const auto warned = [this]() -> std::optional<ExposureWarningRequest> {
        return m_stage->photoPreview()->exposureWarningOverlay()->loadState().request;
    };
    const AnalysisPhoto a = missingPhoto(QStringLiteral("a.jpg"));
    AnalysisGroup collection = groupOf(QStringLiteral("review_collection_picked"), {a});
    // Chosen before there is a photo area at all.
    m_stage->setExposureWarningMode(ExposureWarningMode::highlights);
    m_stage->setValues({collection, a, false, {}, {}, true});
    QVERIFY(warned());
    QCOMPARE(warned()->mode, ExposureWarningMode::highlights);
    // The request is tied to the shown photo through its file path.
    QCOMPARE(warned()->fingerprint.path, a.path);
    m_stage->setExposureWarningMode(ExposureWarningMode::shadows);
    QCOMPARE(warned()->mode, ExposureWarningMode::shadows);

    // The photo area made anew after the empty view draws the same warning.
    collection.photos.clear();
    // Going through the empty view drops the photo area, so the area made next must still receive
    // the stored shadows mode.
    m_stage->setValues({collection, std::nullopt, false, {}, {}, true});
    collection.photos = {a};
    m_stage->setValues({collection, a, false, {}, {}, true});
    QVERIFY(warned());
    QCOMPARE(warned()->mode, ExposureWarningMode::shadows);
    m_stage->setExposureWarningMode(ExposureWarningMode::off);
    // Turning the mode off removes the request instead of sending one with an off mode.
    QVERIFY(!warned());
}

QTEST_MAIN(TestPreviewStage)
#include "tst_previewstage.moc"
