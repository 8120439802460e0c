/*
 * Exercises the full-screen review widget against a real ImageCache whose decoding is held back by
 * a GatedDecoder. The decode callback returns a null image whenever the decoder's own result is
 * null; otherwise decodedImage supplies the pixels, tagged with their path so shows() can tell
 * which photo is on screen. init() gives each test a fresh decoder, cache and 1600 x 1000 view.
 * The tests drive the view through setValues, releasing paths and calling settle() to deliver
 * decodes, then check the bar, preview frame, failure card, notices and filmstrip by object name
 * and geometry.
 */
#include "ImagingFixtures.h"

#include "imaging/AsyncPhotoImageLoader.h"
#include "imaging/ImageCache.h"
#include "platform/SettingsStore.h"
#include "review/FilmstripView.h"
#include "review/ImmersiveReviewView.h"
#include "review/LocalPhotoPreview.h"
#include "review/PhotoLoupeViewport.h"
#include "review/PickedPhotoMarker.h"
#include "review/ReviewCollectionRemovalNoticePresenter.h"
#include "review/ReviewNavigationNoticePresenter.h"
#include "support/ReviewBuilders.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using Content = AsyncPhotoImageLoader::Content;

namespace {

// Landscape photos are 6000 x 4000, those with "portrait" in the name 4000 x 6000.
QImage decodedImage(const QString &path, QSize size)
{
    const QSize full =
        path.contains(QStringLiteral("portrait")) ? QSize(4000, 6000) : QSize(6000, 4000);
    // Keeps the aspect ratio within the asked box, so 6000 x 4000 into 1800 x 1400 gives 1800 x
    // 1200.
    QImage image(full.scaled(size, Qt::KeepAspectRatio), QImage::Format_RGBA8888);
    image.fill(Qt::darkCyan);
    // The path travels in the image's text, so the test can read back which photo the preview
    // drew.
    image.setText(QStringLiteral("path"), path);
    return image;
}

const QString landscape = QStringLiteral("/photos/landscape.jpg");
const QString portrait = QStringLiteral("/photos/portrait.jpg");

// Width over height, so frame shapes can be compared within a tolerance rather than to exact
// pixels.
double aspect(const QSize &size)
{
    return double(size.width()) / size.height();
}

} // namespace

class TestImmersiveReviewView : public QObject
{
    Q_OBJECT

    QTemporaryDir m_settingsDir;
    std::unique_ptr<SettingsStore::ScopedOverride> m_settings;

    GatedDecoder m_decoder;
    std::unique_ptr<ImageCache> m_cache;
    std::unique_ptr<GateRelease> m_release;
    std::unique_ptr<ImmersiveReviewView> m_view;
    // Counts calls of the view's onExit action.
    int m_exits = 0;

    ImmersivePhotoPreview *preview() const { return m_view->photoPreview(); }
    // Empty when the preview holds no image, since a null image carries no text.
    QString shows() const { return preview()->imageLayer()->image().text("path"); }
    template <typename T = QWidget> T *child(const char *name) const
    {
        return m_view->findChild<T *>(QString::fromUtf8(name));
    }
    // Starts from the view's current values, so fields not touched here, such as notices, carry
    // over.
    void show(const std::optional<AnalysisPhoto> &photo, bool loupe = false,
              const std::optional<AnalysisGroup> &group = std::nullopt)
    {
        ImmersiveReviewValues values = m_view->values();
        values.photo = photo;
        values.group = group;
        values.isLoupeEnabled = loupe;
        m_view->setValues(values);
    }
    // Waits for the cache's decodes, then processes pending events so that finished results can
    // reach the widgets.
    void settle()
    {
        m_cache->waitForDecodes();
        QCoreApplication::processEvents();
    }
    // The landscape's image on screen, then a 3000 x 4000 portrait whose image cannot be had.
    void showFailedPortraitAfterLandscape(const PhotoRenderSource &source)
    {
        show(photo(landscape));
        m_decoder.release(landscape);
        settle();
        AnalysisPhoto broken = photo(portrait, std::nullopt, source);
        broken.width = 3000;
        broken.height = 4000;
        // fail is set before release, so the portrait's decode comes back null; its recorded 3000
        // x 4000 gives the 0.75 aspect the failure tests expect.
        m_decoder.fail(portrait);
        m_decoder.release(portrait);
        show(broken);
        settle();
    }

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void hudFollowsGroupAndPhotoAndExitAlwaysLeaves();
    void previousImageAndProportionsStayUntilTheNextArrives();
    void readAheadImageShowsAtOnce();
    void loupeAsksForTheLargerImageAndKeepsTheSmallerMeanwhile();
    void failureShowsTheFailurePlaceholder_data();
    void failureShowsTheFailurePlaceholder();
    void failurePlaceholderStaysOverTheReframedPhoto();
    void noticesStandOverTheReview();
    void endOfReviewStandsClearOfAPhotoThatCannotBeDrawn_data();
    void endOfReviewStandsClearOfAPhotoThatCannotBeDrawn();
    void removalEnteringWithTheReviewCanBeUndone();
};

void TestImmersiveReviewView::initTestCase()
{
    // The texts compared below are the English ones, whatever the machine's language.
    m_settings = std::make_unique<SettingsStore::ScopedOverride>(
        m_settingsDir.filePath(QStringLiteral("settings.ini")));
    SettingsStore::open()->setValue(QStringLiteral("appLanguage"), QStringLiteral("english"));
}

void TestImmersiveReviewView::init()
{
    // The decoder is destroyed and rebuilt in place, so every test starts from a new one while the
    // member keeps the address that GateRelease and the cache callback reach.
    m_decoder.~GatedDecoder();
    new (&m_decoder) GatedDecoder();
    ImageCacheOptions options;
    // Only the gated decoder's result decides success or failure; the pixels come from
    // decodedImage at the asked size.
    options.decode = [this](const QString &path, QSize size) {
        if (m_decoder.decode(path, size).isNull())
            return QImage();
        return decodedImage(path, size);
    };
    m_cache = std::make_unique<ImageCache>(options);
    m_release.reset(new GateRelease{m_decoder});
    m_exits = 0;
    ImmersiveReviewActions actions;
    actions.onExit = [this] {
        ++m_exits;
    };
    // The view is handed the cache as a raw pointer, which is why cleanup() drops the view before
    // the cache.
    m_view = std::make_unique<ImmersiveReviewView>(std::move(actions), m_cache.get());
    m_view->resize(1600, 1000);
    m_view->show();
}

void TestImmersiveReviewView::cleanup()
{
    m_view.reset();
    m_release.reset();
    m_cache.reset();
}

void TestImmersiveReviewView::hudFollowsGroupAndPhotoAndExitAlwaysLeaves()
{
    AnalysisGroup group;
    group.id = QStringLiteral("g");
    group.photos = {photo(QStringLiteral("/p/a.jpg")), photo(landscape, decision(3, true))};
    show(group.photos.at(1), false, group);
    QCOMPARE(m_view->hud()->title(), group.displayName());
    // The shown photo is the second of two in the group, hence 2 / 2.
    QCOMPARE(m_view->hud()->statusText(), QStringLiteral("2 / 2 · landscape.jpg"));
    QCOMPARE(child<QLabel>("brinvale.immersive-rating")->text(), QStringLiteral("★★★"));
    QVERIFY(child("brinvale.immersive-pick"));

    // The next photo: the bar is rebuilt and carries no badge of the one before.
    show(group.photos.at(0), false, group);
    // The count is polled until only the new bar remains.
    QTRY_COMPARE(m_view->findChildren<ImmersiveReviewHUD *>().size(), 1);
    QCOMPARE(m_view->hud()->statusText(), QStringLiteral("1 / 2 · a.jpg"));
    // a.jpg has no decision, so the rating and pick children of the previous photo must be gone.
    QVERIFY(!child("brinvale.immersive-rating"));
    QVERIFY(!child("brinvale.immersive-pick"));

    QTest::mouseClick(child<QToolButton>("brinvale.immersive-exit"), Qt::LeftButton);
    QCOMPARE(m_exits, 1);
}

void TestImmersiveReviewView::previousImageAndProportionsStayUntilTheNextArrives()
{
    // The same marker widget is held across the whole test and checked for each photo.
    QWidget *marker = preview()->pickedMarker();
    show(photo(landscape, decision(std::nullopt, true)));
    // Nothing has been decoded yet: the placeholder shows, and the pick marker waits for the
    // image.
    QVERIFY(child("brinvale.photo-preview-placeholder")->isVisible());
    QVERIFY(!marker->isVisible());
    m_decoder.release(landscape);
    settle();
    QCOMPARE(shows(), landscape);
    QCOMPARE(preview()->imageLayer()->targetPixelSize(), QSizeF(1800, 1400));
    QVERIFY(marker->isVisible());
    const QRect frame = preview()->loupe()->geometry();
    // The frame takes the image's 6000 x 4000 shape, aspect 1.5.
    QVERIFY(qAbs(aspect(frame.size()) - 1.5) < 0.01);
    // The marker sits 16 px in from the frame's top-left corner.
    QCOMPARE(marker->pos(), frame.topLeft() + QPoint(16, 16));

    // A picked portrait next: the landscape image stays at its size, with no marker.
    show(photo(portrait, decision(std::nullopt, true)));
    QCOMPARE(shows(), landscape);
    QCOMPARE(preview()->loupe()->geometry(), frame);
    // It fades out.
    QTRY_VERIFY(!marker->isVisible());
    // An image is still on screen, so no placeholder shows either.
    QVERIFY(!child("brinvale.photo-preview-placeholder")->isVisible());

    m_decoder.release(portrait);
    settle();
    QCOMPARE(shows(), portrait);
    QVERIFY(qAbs(aspect(preview()->loupe()->geometry().size()) - 2.0 / 3) < 0.01);
    // A portrait in the wide preview is bound by height, so the frame fills the preview's height.
    QCOMPARE(preview()->loupe()->geometry().height(), preview()->height());
    QVERIFY(marker->isVisible());
}

void TestImmersiveReviewView::readAheadImageShowsAtOnce()
{
    // The review pane's read-ahead fills the cache at the immersive review's size.
    m_cache->prefetch({landscape}, QSizeF(1800, 1400));
    m_decoder.release(landscape);
    m_cache->waitForDecodes();
    show(photo(landscape));
    // The read-ahead used the same size the view asks for, so with no settle() the cached image is
    // drawn as soon as the photo is set, and the decoder was called only once, for the read-ahead.
    QCOMPARE(shows(), landscape);
    QCOMPARE(m_decoder.callsFor(landscape), 1);
}

void TestImmersiveReviewView::loupeAsksForTheLargerImageAndKeepsTheSmallerMeanwhile()
{
    show(photo(landscape));
    m_decoder.release(landscape);
    settle();
    // 6000 x 4000 fitted into 1800 x 1400 is 1800 wide.
    QCOMPARE(preview()->imageLayer()->image().width(), 1800);

    m_decoder.fail(landscape); // the larger decode fails: what is on screen stays
    show(photo(landscape), true);
    // With the loupe on, the request doubles to 3600 x 2800.
    QCOMPARE(preview()->imageLayer()->targetPixelSize(), QSizeF(3600, 2800));
    QVERIFY(preview()->loupe()->model().isEnabled());
    // Before and after the failed larger decode, the 1800-wide image stays, the load state still
    // names the landscape, and no failure card covers it.
    QCOMPARE(preview()->imageLayer()->image().width(), 1800);
    settle();
    QCOMPARE(preview()->imageLayer()->image().width(), 1800);
    QCOMPARE(preview()->loadState().displayedPath, std::optional(landscape));
    QVERIFY(!child("brinvale.photo-preview-failure")->isVisible());
}

void TestImmersiveReviewView::failureShowsTheFailurePlaceholder_data()
{
    // true uses a source with nothing to draw, false an original whose decode fails; both must end
    // in the failure card.
    QTest::addColumn<bool>("unavailable");
    QTest::newRow("nothing to draw") << true;
    QTest::newRow("decode fails") << false;
}

void TestImmersiveReviewView::failureShowsTheFailurePlaceholder()
{
    QFETCH(bool, unavailable);
    showFailedPortraitAfterLandscape(unavailable ? PhotoRenderSource::unavailable()
                                                 : PhotoRenderSource::original());
    QVERIFY(child("brinvale.photo-preview-failure")->isVisible());
    QCOMPARE(child<PhotoPreviewFailurePlaceholder>("brinvale.photo-preview-failure")->title(),
             QStringLiteral("portrait.jpg"));
    // Unlike a failed loupe decode, a photo that cannot be drawn clears both the image and the
    // load state, so the landscape is not kept.
    QVERIFY(preview()->imageLayer()->image().isNull());
    QCOMPARE(preview()->loadState(), PhotoPreviewLoadState{});
    // With no image, the frame takes the photo's recorded proportions.
    QVERIFY(qAbs(aspect(preview()->loupe()->geometry().size()) - 0.75) < 0.01);
}

void TestImmersiveReviewView::failurePlaceholderStaysOverTheReframedPhoto()
{
    // The frame holds the landscape image, then takes a failed portrait's proportions: the
    // failure card stands over the new frame, not where the landscape's was.
    showFailedPortraitAfterLandscape(PhotoRenderSource::original());

    QWidget *failure = child("brinvale.photo-preview-failure");
    QVERIFY(failure->isVisible());
    const QRect frame = preview()->loupe()->geometry();
    QVERIFY(qAbs(aspect(frame.size()) - 0.75) < 0.01);
    // The card's rectangle in the preview's coordinates, for comparison with the loupe frame.
    const QRect card(failure->mapTo(preview(), QPoint()), failure->size());
    QVERIFY(frame.contains(card));
    // The card must be centred on the frame within 2 px and be larger than half of it each way.
    QVERIFY((card.center() - frame.center()).manhattanLength() <= 2);
    QVERIFY(card.width() > frame.width() / 2);
    QVERIFY(card.height() > frame.height() / 2);
}

void TestImmersiveReviewView::noticesStandOverTheReview()
{
    // Fresh values with no photo, so only the two notices are set.
    ImmersiveReviewValues values;
    values.navigationNotice =
        ReviewNavigationNotice{QStringLiteral("End of Review"), QStringLiteral("No more photos.")};
    values.collectionRemovalNotice = ReviewCollectionRemoval::make(
        ReviewCollectionKind::picked, landscape, decision(std::nullopt, true));
    m_view->setValues(values);
    auto *navigation = m_view->findChild<ReviewNavigationNoticePresenter *>();
    auto *removal = m_view->findChild<ReviewCollectionRemovalNoticePresenter *>();
    QVERIFY(navigation->isVisible());
    QVERIFY(removal->isVisible());
    // The navigation notice is centred on the view within 2 px.
    QVERIFY((navigation->geometry().center() - m_view->rect().center()).manhattanLength() <= 2);
    // Above the filmstrip, which is 126 high.
    QCOMPARE(removal->geometry().bottom() + 1, m_view->height() - 148);
    // 148 minus the filmstrip's 126 leaves a 22 px gap between the removal notice and the
    // filmstrip, which ends flush with the view's bottom.
    QCOMPARE(m_view->filmstrip()->height(), 126);
    QCOMPARE(m_view->filmstrip()->geometry().bottom() + 1, m_view->height());
}

void TestImmersiveReviewView::endOfReviewStandsClearOfAPhotoThatCannotBeDrawn_data()
{
    // The same check on a large screen and on 1080 x 680.
    QTest::addColumn<QSize>("screen");
    QTest::newRow("large screen") << QSize(1600, 1000);
    QTest::newRow("smallest window") << QSize(1080, 680);
}

// The end-of-review card over the full-screen review never covers the words
// about a last photo that cannot be drawn.
void TestImmersiveReviewView::endOfReviewStandsClearOfAPhotoThatCannotBeDrawn()
{
    QFETCH(QSize, screen);
    m_view->resize(screen);
    // The size is polled until the view reports the new one, before any layout is checked.
    QTRY_COMPARE(m_view->size(), screen);
    showFailedPortraitAfterLandscape(PhotoRenderSource::original());
    ImmersiveReviewValues values = m_view->values();
    values.navigationNotice =
        ReviewNavigationNotice{QStringLiteral("End of Review"),
                               QStringLiteral("You are at the last photo in the last group.")};
    m_view->setValues(values);
    QCoreApplication::processEvents();
    auto *failure = child<PhotoPreviewFailurePlaceholder>("brinvale.photo-preview-failure");
    auto *navigation = m_view->findChild<ReviewNavigationNoticePresenter *>();
    QVERIFY(failure->isVisible());
    QVERIFY(navigation->isVisible());
    // Only the card's occupied words, mapped into the view, must stay clear of the notice, and the
    // notice must also lie wholly inside the view.
    const QRect words = failure->occupiedRect();
    const QRect message(failure->mapTo(m_view.get(), words.topLeft()), words.size());
    QVERIFY(!navigation->geometry().intersects(message));
    QVERIFY(m_view->rect().contains(navigation->geometry()));
}

void TestImmersiveReviewView::removalEnteringWithTheReviewCanBeUndone()
{
    // The window makes the review over its content with the pending removal,
    // gives it the window's size while it is still hidden, then shows it.
    m_view.reset();
    // The fixture's view was dropped just before, so this view, a child of a plain window, is the
    // only review.
    QWidget window;
    window.resize(1600, 1000);
    window.show();
    int undone = 0;
    ImmersiveReviewActions actions;
    actions.onUndoCollectionRemoval = [&](const ReviewCollectionRemoval &) {
        ++undone;
    };
    // Parented to the window, which deletes it with itself; the cache is the fixture's.
    auto *view = new ImmersiveReviewView(std::move(actions), m_cache.get(), nullptr, &window);
    ImmersiveReviewValues values;
    values.collectionRemovalNotice = ReviewCollectionRemoval::make(
        ReviewCollectionKind::picked, landscape, decision(std::nullopt, true));
    // Values first, then geometry, then show: the order the window uses.
    view->setValues(values);
    view->setGeometry(window.rect());
    view->show();
    auto *removal = view->findChild<ReviewCollectionRemovalNoticePresenter *>();
    // Placed the same distance above the bottom as in noticesStandOverTheReview, and centred
    // horizontally within 1 px.
    QCOMPARE(removal->geometry().bottom() + 1, view->height() - 148);
    QVERIFY(qAbs(removal->geometry().center().x() - view->rect().center().x()) <= 1);
    // Its Undo is where a click reaches it.
    auto *undo =
        removal->findChild<QToolButton *>(QStringLiteral("brinvale.collection-removal-undo"));
    const QPoint inWindow = undo->mapTo(&window, undo->rect().center());
    QVERIFY(window.rect().contains(inWindow));
    // childAt returns the button itself, so nothing stacked above it takes the click.
    QCOMPARE(window.childAt(inWindow), undo);
    QTest::mouseClick(undo, Qt::LeftButton);
    QCOMPARE(undone, 1);
}

// A widget application, since the view and its children are real widgets that must be shown.
QTEST_MAIN(TestImmersiveReviewView)
#include "tst_immersivereviewview.moc"
