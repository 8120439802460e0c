#include "ImagingFixtures.h"

#include "analysis/HelperThumbnails.h"
#include "common/TessaroTheme.h"
#include "imaging/AsyncPhotoImageLoader.h"
#include "imaging/ExposureWarningOverlay.h"
#include "imaging/ExposureWarningProvider.h"
#include "imaging/ImageCache.h"
#include "review/LocalPhotoPreview.h"
#include "review/PhotoLoupeViewport.h"
#include "review/ReviewViewStyle.h"
#include "review/SymbolView.h"
#include "support/LayoutRequestCounter.h"
#include "support/ReviewBuilders.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QLabel>
#include <QMutex>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <array>
#include <cmath>

using Content = AsyncPhotoImageLoader::Content;

class TestLocalPhotoPreview : public QObject
{
    Q_OBJECT

    GatedDecoder m_decoder;
    QSet<QString> m_sharpFailing;
    QHash<QString, QColor> m_sharpColours;
    // Photos whose first picture (600 x 600) is read at once, in this colour, their other
    // sizes staying gated; and every size read, as "path WxH".
    QHash<QString, QColor> m_firstPictures;
    QMutex m_readMutex;
    QStringList m_reads;
    std::unique_ptr<ImageCache> m_cache;
    std::unique_ptr<GateRelease> m_release;
    ManualExecutor m_masks;
    std::unique_ptr<ExposureWarningRepository> m_warnings;
    std::unique_ptr<LocalPhotoPreview> m_preview;

    QString baseShows() const { return m_preview->baseLayer()->image().text("path"); }
    QString sharpShows() const { return m_preview->sharpLayer()->image().text("path"); }
    QWidget *child(const char *name) const
    {
        return m_preview->findChild<QWidget *>(QString::fromUtf8(name));
    }
    void settle() { m_cache->waitForDecodes(); }
    // The loupe as it is on screen, at one row across its middle.
    QColor shownAt(int x) const
    {
        const QImage shown = m_preview->loupe()->grab().toImage();
        return shown.pixelColor(x, shown.height() / 2);
    }

private Q_SLOTS:
    void init();
    void cleanup();
    void baseThenSharpAndPreviousKeptUntilNextArrives();
    void staleResultIsNeverShown();
    void theThumbnailStandsInUntilThePhotosOwnImage_data();
    void theThumbnailStandsInUntilThePhotosOwnImage();
    void aPhotoWithoutAThumbnailIsDrawnFromItsFirstPicture_data();
    void aPhotoWithoutAThumbnailIsDrawnFromItsFirstPicture();
    void keysFasterThanBaseImagesKeepTheLatestFirstPicture();
    void aDrawnThumbnailKeepsThePlaceholdersAway_data();
    void aDrawnThumbnailKeepsThePlaceholdersAway();
    void pickedBadgeFollowsTheImageOnScreen();
    void placeholdersLayOutOnlyTheirOwnLayer();
    void placeholdersDrawAsAColumnOfLabels_data();
    void placeholdersDrawAsAColumnOfLabels();
    void failurePlaceholderForMissingOrUnavailablePhotos_data();
    void failurePlaceholderForMissingOrUnavailablePhotos();
    void sharpFailureChangesNothing();
    void baseShowsOnlyThroughTheSharpImagesTransparency_data();
    void baseShowsOnlyThroughTheSharpImagesTransparency();
    void loupeAsksForTheLargerSharpImage();
    void realFilesThatAreNoImageShowTheFailure();
    void aRawFileIsDrawnOrSaysWhyNot_data();
    void aRawFileIsDrawnOrSaysWhyNot();
    void exposureWarningMarksTheClippedPixels_data();
    void exposureWarningMarksTheClippedPixels();
    void exposureWarningFollowsThePhotoAndTheLoupe();
};

namespace {

const QString a = QStringLiteral("/photos/a.jpg");
const QString b = QStringLiteral("/photos/b.jpg");
const QString c = QStringLiteral("/photos/c.jpg");

// The decoded pixels the masks are made from, one row each: a is bright on its
// left half and black on its right; b is black but for its last quarter.
RGBPixelBuffer pixelsOf(const QString &path)
{
    const std::array<quint8, 4> white{255, 255, 255, 255}, black{0, 0, 0, 255};
    RGBPixelBuffer pixels;
    pixels.width = 16;
    pixels.height = 1;
    for (int x = 0; x < pixels.width; ++x) {
        const bool bright = path == a ? x < 8 : x >= 12;
        const std::array<quint8, 4> &pixel = bright ? white : black;
        pixels.bytes.insert(pixels.bytes.end(), pixel.begin(), pixel.end());
    }
    return pixels;
}

// The gated decoder's photos are dark cyan; a mask colour seen through its alpha over them.
const QColor photoColour(Qt::darkCyan);
QColor over(const QColor &mask)
{
    const double alpha = mask.alphaF();
    const auto channel = [&](int top, int bottom) {
        return int(std::lround(top * alpha + bottom * (1 - alpha)));
    };
    return QColor(channel(mask.red(), photoColour.red()),
                  channel(mask.green(), photoColour.green()),
                  channel(mask.blue(), photoColour.blue()));
}
// Puts the base image of `path` in the cache as the gated decoder gives it, so
// that the sharp image is read on its own: one read serves both layers when
// both are asked for, and what the sharp read alone gives must not touch the base.
void cacheBaseOf(ImageCache &cache, const QString &path)
{
    QImage base(900, 700, QImage::Format_RGB32);
    base.fill(photoColour);
    base.setText(QStringLiteral("path"), path);
    cache.store(base, path, QSize(900, 700), ImageFileStamp::of(path));
}

const QColor highlight = over(QColor(255, 52, 52, 190));
const QColor shadow = over(QColor(36, 142, 255, 190));

bool near(const QColor &shown, const QColor &expected)
{
    return std::abs(shown.red() - expected.red()) <= 2 &&
           std::abs(shown.green() - expected.green()) <= 2 &&
           std::abs(shown.blue() - expected.blue()) <= 2;
}

} // namespace

void TestLocalPhotoPreview::init()
{
    m_decoder.~GatedDecoder();
    new (&m_decoder) GatedDecoder();
    m_sharpFailing.clear();
    m_sharpColours.clear();
    ImageCacheOptions options;
    m_firstPictures.clear();
    m_reads.clear();
    options.decode = [this](const QString &path, QSize size) {
        {
            QMutexLocker lock(&m_readMutex);
            m_reads << QStringLiteral("%1 %2x%3").arg(path).arg(size.width()).arg(size.height());
        }
        if (size == QSize(600, 600) && m_firstPictures.contains(path)) {
            QImage image(600, 400, QImage::Format_RGB32);
            image.fill(m_firstPictures.value(path));
            return image;
        }
        if (size != QSize(900, 700) && m_sharpFailing.contains(path))
            return QImage();
        QImage image = m_decoder.decode(path, size);
        if (size != QSize(900, 700) && m_sharpColours.contains(path) && !image.isNull()) {
            // As the real decoder gives it: premultiplied only where it is transparent.
            const QColor colour = m_sharpColours.value(path);
            image.convertTo(colour.alpha() == 255 ? QImage::Format_RGB32
                                                  : QImage::Format_ARGB32_Premultiplied);
            image.fill(colour);
        }
        return image;
    };
    m_cache = std::make_unique<ImageCache>(options);
    m_release.reset(new GateRelease{m_decoder});
    m_masks.queued.clear();
    m_warnings = std::make_unique<ExposureWarningRepository>(
        32,
        [](const ExposureWarningRequest &request) {
            return ExposureWarningMaskRenderer::render(pixelsOf(request.fingerprint.path),
                                                       request.mode);
        },
        m_masks.executor());
    m_preview = std::make_unique<LocalPhotoPreview>(m_cache.get(), m_warnings.get());
    m_preview->resize(900, 700);
    m_preview->show();
}

void TestLocalPhotoPreview::cleanup()
{
    m_preview.reset();
    m_release.reset();
    m_cache.reset();
    m_warnings.reset();
}

void TestLocalPhotoPreview::baseThenSharpAndPreviousKeptUntilNextArrives()
{
    m_preview->setPhoto(photo(a));
    QVERIFY(child("brinvale.photo-preview-placeholder")->isVisible());
    m_decoder.release(a);
    settle();
    QCOMPARE(baseShows(), a);
    QCOMPARE(sharpShows(), a);
    QCOMPARE(m_preview->sharpLayer()->image().size(), QSize(1800, 1400));
    QCOMPARE(m_preview->loadState().displayedPath, std::optional(a));
    QVERIFY(!child("brinvale.photo-preview-placeholder")->isVisible());

    // The next photo: the base keeps a's image, the sharp layer is transparent meanwhile.
    m_preview->setPhoto(photo(b));
    QCOMPARE(baseShows(), a);
    QVERIFY(m_preview->sharpLayer()->image().isNull());
    QCOMPARE(m_preview->loadState().displayedPath, std::optional(a));
    QVERIFY(!child("brinvale.photo-preview-placeholder")->isVisible());
    m_decoder.release(b);
    settle();
    QCOMPARE(baseShows(), b);
    QCOMPARE(m_preview->loadState().displayedPath, std::optional(b));
    // The size of whichever of b's two images came last.
    const QSizeF shown = m_preview->loadState().displayedImageSize.value_or(QSizeF());
    QVERIFY(shown == QSizeF(900, 700) || shown == QSizeF(1800, 1400));

    // Back to a: served from the cache at once, no new decode; each layer was
    // read once, at its own scale, the base not waiting for the sharp read, and
    // so was the first picture that stood in for them.
    m_preview->setPhoto(photo(a));
    QCOMPARE(baseShows(), a);
    QCOMPARE(sharpShows(), a);
    QCOMPARE(m_decoder.callsFor(a), 3);
}

void TestLocalPhotoPreview::staleResultIsNeverShown()
{
    m_decoder.release(a);
    m_preview->setPhoto(photo(a));
    settle();
    m_preview->setPhoto(photo(b)); // b's decode is held
    m_preview->setPhoto(photo(c));
    m_decoder.release(c);
    // Wait for c alone: b is still held.
    QTRY_COMPARE(baseShows(), c);
    m_decoder.release(b);
    settle();
    QCOMPARE(baseShows(), c);
    QCOMPARE(sharpShows(), c);
    QCOMPARE(m_preview->loadState().displayedPath, std::optional(c));
}

// The photo a key reached is drawn from the helper's thumbnail (from the cache
// at once, else as soon as its quick read ends) while its own file is still
// being read, never the previous photo kept by the base layer; its own image
// covers the thumbnail once it arrives.
void TestLocalPhotoPreview::theThumbnailStandsInUntilThePhotosOwnImage_data()
{
    QTest::addColumn<bool>("cached");
    QTest::newRow("the thumbnail is in the cache") << true;
    QTest::newRow("the thumbnail is read") << false;
}

void TestLocalPhotoPreview::theThumbnailStandsInUntilThePhotosOwnImage()
{
    QFETCH(bool, cached);
    const QString thumbnail = QStringLiteral("/output/thumbnails/000002.jpg");
    // A photo of its own: the thumbnails are remembered for the whole process.
    const QString d = QStringLiteral("/photos/d.jpg");
    HelperThumbnails::remember({{d, thumbnail}});
    m_sharpColours.insert(thumbnail, Qt::magenta);
    m_decoder.release(a);
    m_preview->setPhoto(photo(a));
    settle();
    const QColor own = shownAt(450);
    QVERIFY(own != QColor(Qt::magenta));

    if (cached) {
        QImage image(512, 384, QImage::Format_RGB32);
        image.fill(Qt::magenta);
        m_cache->store(image, thumbnail, QSize(512, 512), ImageFileStamp::of(thumbnail));
        m_preview->setPhoto(photo(d));
        // Before the event loop turns: no read has even started.
        QCOMPARE(shownAt(450), QColor(Qt::magenta));
    } else {
        m_preview->setPhoto(photo(d));
        m_decoder.release(thumbnail);
        QTRY_COMPARE(shownAt(450), QColor(Qt::magenta));
    }
    QVERIFY(!child("brinvale.photo-preview-placeholder")->isVisible());
    // Not the photo loaded yet: the base still holds a's image, undrawn.
    QCOMPARE(m_preview->loadState().displayedPath, std::optional(a));

    m_decoder.release(d);
    settle();
    QCOMPARE(baseShows(), d);
    QCOMPARE(shownAt(450), own);
}

void TestLocalPhotoPreview::aPhotoWithoutAThumbnailIsDrawnFromItsFirstPicture_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("baseCached");
    QTest::addColumn<bool>("firstPicture"); // whether one is read and drawn
    // Photos of their own: the cache and the decoder's kept reads are per photo.
    QTest::newRow("a JPEG") << "/photos/g.jpg" << false << true;
    QTest::newRow("a JPEG named in capitals") << "/photos/G2.JPEG" << false << true;
    QTest::newRow("a JPEG whose base is in memory: no first picture is read")
        << "/photos/h.jpg" << true << false;
    QTest::newRow("a HEIC file, read whole for every size: none")
        << "/photos/i.heic" << false << false;
}

// Without the helper's thumbnail, a JPEG's first picture (read at an eighth of
// its size, far faster than the base) is on screen while the base is read; it
// shows the photo, though not as its image loaded, until the base replaces it.
void TestLocalPhotoPreview::aPhotoWithoutAThumbnailIsDrawnFromItsFirstPicture()
{
    QFETCH(QString, path);
    QFETCH(bool, baseCached);
    QFETCH(bool, firstPicture);
    m_firstPictures.insert(path, Qt::magenta);
    m_decoder.release(a);
    m_preview->setPhoto(photo(a));
    settle();
    const QColor own = shownAt(450);
    QVERIFY(own != QColor(Qt::magenta));
    if (baseCached)
        cacheBaseOf(*m_cache, path);

    m_preview->setPhoto(photo(path));
    if (firstPicture) {
        QTRY_COMPARE(shownAt(450), QColor(Qt::magenta));
        QCOMPARE(m_preview->loadState().displayedPath, std::optional(a));
        QVERIFY(m_preview->showsPhoto(photo(path)));
    }
    m_decoder.release(path);
    settle();
    QCOMPARE(baseShows(), path);
    QCOMPARE(shownAt(450), own);
    QMutexLocker lock(&m_readMutex);
    QCOMPARE(m_reads.contains(path + QStringLiteral(" 600x600")), firstPicture);
}

// Keys faster than base images: the photo just left shows its first picture until the next
// photo's first picture comes, never the base of a photo left many keys before.
void TestLocalPhotoPreview::keysFasterThanBaseImagesKeepTheLatestFirstPicture()
{
    const QString first = QStringLiteral("/photos/k1.jpg");
    const QString second = QStringLiteral("/photos/k2.jpg");
    const QString third = QStringLiteral("/photos/k3.jpg");
    m_firstPictures.insert(first, Qt::magenta);
    m_firstPictures.insert(second, Qt::yellow);
    m_decoder.release(a);
    m_preview->setPhoto(photo(a));
    settle();
    const QColor own = shownAt(450);

    m_preview->setPhoto(photo(first));
    QTRY_COMPARE(shownAt(450), QColor(Qt::magenta));
    m_preview->setPhoto(photo(second));
    QTRY_COMPARE(shownAt(450), QColor(Qt::yellow));
    // The third photo's first picture and base are still being read: the second's stays.
    m_preview->setPhoto(photo(third));
    QCOMPARE(shownAt(450), QColor(Qt::yellow));
    QVERIFY(shownAt(450) != own);
    QCOMPARE(m_preview->loadState().displayedPath, std::optional(a));
    // Its base, when it comes, replaces it.
    m_decoder.release(third);
    settle();
    QCOMPARE(baseShows(), third);
    QCOMPARE(shownAt(450), own);
}

// A drawn thumbnail covers the frame as an image of the photo does: with
// nothing on screen before it, neither the placeholder nor, when the photo's
// own file cannot be drawn, the failure words stand over it.
void TestLocalPhotoPreview::aDrawnThumbnailKeepsThePlaceholdersAway_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("thumbnail");
    QTest::addColumn<bool>("ownFileFails");
    // Photos of their own: the thumbnails are remembered for the whole process.
    QTest::newRow("its own file still being read") << "/photos/e.jpg"
                                                   << "/output/thumbnails/000005.jpg" << false;
    QTest::newRow("its own file cannot be decoded") << "/photos/f.jpg"
                                                    << "/output/thumbnails/000006.jpg" << true;
}

void TestLocalPhotoPreview::aDrawnThumbnailKeepsThePlaceholdersAway()
{
    QFETCH(QString, path);
    QFETCH(QString, thumbnail);
    QFETCH(bool, ownFileFails);
    HelperThumbnails::remember({{path, thumbnail}});
    m_sharpColours.insert(thumbnail, Qt::magenta);
    m_preview->setPhoto(photo(path));
    QVERIFY(child("brinvale.photo-preview-placeholder")->isVisible());
    m_decoder.release(thumbnail);
    QTRY_COMPARE(shownAt(450), QColor(Qt::magenta));
    if (ownFileFails) {
        m_decoder.fail(path);
        m_decoder.release(path);
        settle();
        QCOMPARE(m_preview->baseLayer()->content(), Content::FailurePlaceholder);
    } else {
        QCOMPARE(m_preview->baseLayer()->content(), Content::Placeholder);
    }
    QVERIFY(!child("brinvale.photo-preview-placeholder")->isVisible());
    QVERIFY(!m_preview->findChild<PhotoPreviewFailurePlaceholder *>()->isVisible());
    QCOMPARE(m_preview->failureMessageRect(), QRect());
    QCOMPARE(shownAt(450), QColor(Qt::magenta));
}

void TestLocalPhotoPreview::pickedBadgeFollowsTheImageOnScreen()
{
    QWidget *badge = child("brinvale.picked-photo-marker");
    QVERIFY(badge);
    m_decoder.release(a);
    m_preview->setPhoto(pickedPhoto(a));
    settle();
    QVERIFY(badge->isVisible());
    // 10 inside the loupe's corner, outside the zoom.
    QCOMPARE(badge->mapTo(m_preview.get(), QPoint(0, 0)), QPoint(28, 28));

    // An unpicked photo whose image is still loading: a's image stays, its badge goes at once.
    m_preview->setPhoto(photo(b));
    QCOMPARE(baseShows(), a);
    QVERIFY(!badge->isVisible());

    // A picked photo whose image has not arrived: no badge over the previous image.
    m_preview->setPhoto(pickedPhoto(c));
    QVERIFY(!badge->isVisible());
    m_decoder.release(c);
    m_decoder.release(b); // b's late result must not disturb c
    settle();
    QVERIFY(badge->isVisible());
    // Unpicking hides it at once.
    m_preview->setPhoto(photo(c));
    QVERIFY(!badge->isVisible());
}

void TestLocalPhotoPreview::placeholdersLayOutOnlyTheirOwnLayer()
{
    // Each layout a placeholder reaches is laid out again, up to the window: the placeholder
    // showing, taking the next photo's name and hiding must stay inside the loupe.
    LayoutRequestCounter requests;
    QWidget *placeholder = child("brinvale.photo-preview-placeholder");
    QApplication::sendPostedEvents();
    m_preview->installEventFilter(&requests);

    m_preview->setPhoto(photo(a));
    QApplication::sendPostedEvents();
    QVERIFY(placeholder->isVisible());
    m_preview->setPhoto(photo(b));
    QApplication::sendPostedEvents();
    m_decoder.release(b);
    settle();
    QApplication::sendPostedEvents();
    QVERIFY(!placeholder->isVisible());
    QCOMPARE(requests.count, 0);
}

void TestLocalPhotoPreview::placeholdersDrawAsAColumnOfLabels_data()
{
    QTest::addColumn<bool>("failure");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    const QString longName = QStringLiteral("A_very_long_file_name_from_a_camera_that_keeps_"
                                            "going_and_going_and_going_END.jpg");
    QTest::newRow("loading") << false << QStringLiteral("IMG_0001.jpg") << QSize(412, 347);
    QTest::newRow("loading, odd room")
        << false << QStringLiteral("IMG_0001.jpg") << QSize(301, 250);
    QTest::newRow("loading, name wider than the photo") << false << longName << QSize(300, 260);
    QTest::newRow("failed") << true << QStringLiteral("IMG_0001.jpg") << QSize(412, 347);
    QTest::newRow("failed, odd room") << true << QStringLiteral("IMG_0001.jpg") << QSize(413, 301);
    QTest::newRow("failed, message over lines") << true << longName << QSize(220, 330);
    QTest::newRow("failed, wide") << true << longName << QSize(1200, 700);
}

// The placeholders draw themselves; on screen they are the column of a symbol and two
// centred labels that a vertical box with a stretch above and below lays out.
void TestLocalPhotoPreview::placeholdersDrawAsAColumnOfLabels()
{
    using ReviewViewStyle::TextStyle;
    QFETCH(bool, failure);
    QFETCH(QString, name);
    QFETCH(QSize, size);
    QWidget reference;
    const QFont base = reference.font();
    auto *column = new QVBoxLayout(&reference);
    const int margin = failure ? 28 : 0;
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(14);
    column->addStretch(1);
    column->addWidget(new SymbolView(failure ? QStringLiteral("exclamationmark.triangle")
                                             : QStringLiteral("camera.viewfinder"),
                                     ReviewViewStyle::symbolSize(base, failure ? 54 : 58),
                                     failure ? TessaroTheme::warningAccent() : QColor(Qt::white)),
                      0, Qt::AlignHCenter);
    const auto label = [&](const QFont &font, const QColor &colour, const QString &text) {
        auto *line = new QLabel(text);
        line->setFont(font);
        line->setAlignment(Qt::AlignCenter);
        QPalette palette = line->palette();
        palette.setColor(QPalette::WindowText, colour);
        line->setPalette(palette);
        column->addWidget(line);
        return line;
    };
    const QFont titleFont = ReviewViewStyle::font(base, TextStyle::title3, QFont::Medium);
    const QString title = failure ? QFontMetrics(titleFont).elidedText(
                                        name, Qt::ElideMiddle, std::min(420, size.width() - 56))
                                  : name;
    label(titleFont, Qt::white, title)->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    const QColor captionColour = ReviewViewStyle::withOpacity(Qt::white, 0.62);
    const QFont captionFont = ReviewViewStyle::font(base, TextStyle::caption);
    if (failure)
        label(captionFont, captionColour,
              QStringLiteral("Preview unavailable. The original file may be missing or corrupt."))
            ->setWordWrap(true);
    else
        label(captionFont, captionColour, QStringLiteral("Loading preview"));
    column->addStretch(1);

    std::unique_ptr<QWidget> placeholder;
    if (failure) {
        auto *shown = new PhotoPreviewFailurePlaceholder;
        shown->setPhoto(photo(QStringLiteral("/photos/") + name));
        placeholder.reset(shown);
    } else {
        auto *shown = new PhotoPreviewPlaceholder;
        shown->setPhoto(photo(QStringLiteral("/photos/") + name));
        placeholder.reset(shown);
    }
    const auto rendered = [&size](QWidget &widget) {
        widget.resize(size);
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        widget.render(&image, {}, {}, QWidget::DrawChildren);
        return image;
    };
    QCOMPARE(rendered(*placeholder), rendered(reference));
    // Taller, the column moves down with the middle.
    size.rheight() += 41;
    QCOMPARE(rendered(*placeholder), rendered(reference));
    QCOMPARE(placeholder->accessibleName(), name);
}

void TestLocalPhotoPreview::failurePlaceholderForMissingOrUnavailablePhotos_data()
{
    QTest::addColumn<bool>("hasPhoto");
    QTest::addColumn<bool>("unavailable");
    QTest::addColumn<QString>("title");
    QTest::newRow("no photo") << false << false << "Preview Unavailable";
    QTest::newRow("RAW with nothing to draw") << true << true << "a.jpg";
    QTest::newRow("decode fails") << true << false << "a.jpg";
}

void TestLocalPhotoPreview::failurePlaceholderForMissingOrUnavailablePhotos()
{
    QFETCH(bool, hasPhoto);
    QFETCH(bool, unavailable);
    QFETCH(QString, title);
    // Something was on screen before.
    m_decoder.release(b);
    m_preview->setPhoto(pickedPhoto(b));
    settle();

    std::optional<AnalysisPhoto> current;
    if (hasPhoto) {
        current = pickedPhoto(a);
        if (unavailable)
            current->renderSource = PhotoRenderSource::unavailable();
    }
    m_decoder.fail(a);
    m_decoder.release(a);
    m_preview->setPhoto(current);
    settle();
    auto *failure = m_preview->findChild<PhotoPreviewFailurePlaceholder *>();
    QVERIFY(failure->isVisible());
    QCOMPARE(failure->title(), title);
    QCOMPARE(m_preview->baseLayer()->content(), Content::FailurePlaceholder);
    QVERIFY(m_preview->baseLayer()->image().isNull());
    QCOMPARE(m_preview->loadState(), PhotoPreviewLoadState{});
    QVERIFY(!child("brinvale.picked-photo-marker")->isVisible());
    // One read for each layer and the first picture, each at its own scale (failures are not
    // kept).
    QCOMPARE(m_decoder.callsFor(a), hasPhoto && !unavailable ? 3 : 0);
    QCOMPARE(m_preview->loupe()->model().photoID(),
             hasPhoto ? std::optional(a) : std::optional<QString>());
}

void TestLocalPhotoPreview::sharpFailureChangesNothing()
{
    m_sharpFailing.insert(a);
    m_decoder.release(a);
    cacheBaseOf(*m_cache, a);
    m_preview->setPhoto(pickedPhoto(a));
    settle();
    QCOMPARE(baseShows(), a);
    QVERIFY(m_preview->sharpLayer()->image().isNull());
    QCOMPARE(m_preview->loadState().displayedPath, std::optional(a));
    QVERIFY(!m_preview->findChild<PhotoPreviewFailurePlaceholder *>()->isVisible());
    QVERIFY(child("brinvale.picked-photo-marker")->isVisible());
}

void TestLocalPhotoPreview::baseShowsOnlyThroughTheSharpImagesTransparency_data()
{
    QTest::addColumn<QColor>("sharp");
    QTest::addColumn<QColor>("shown");
    QTest::newRow("opaque") << QColor(Qt::red) << QColor(Qt::red);
    QTest::newRow("translucent") << QColor(255, 0, 0, 128) << over(QColor(255, 0, 0, 128));
    QTest::newRow("clear") << QColor(Qt::transparent) << photoColour;
}

void TestLocalPhotoPreview::baseShowsOnlyThroughTheSharpImagesTransparency()
{
    QFETCH(QColor, sharp);
    QFETCH(QColor, shown);
    m_sharpColours.insert(a, sharp);
    m_decoder.release(a);
    cacheBaseOf(*m_cache, a);
    m_preview->setPhoto(photo(a));
    settle();
    QCOMPARE(baseShows(), a);
    QCOMPARE(sharpShows(), a);
    const int middle = m_preview->loupe()->width() / 2;
    QVERIFY2(near(shownAt(middle), shown), qPrintable(shownAt(middle).name()));
}

void TestLocalPhotoPreview::loupeAsksForTheLargerSharpImage()
{
    m_decoder.release(a);
    m_preview->setPhoto(photo(a));
    settle();
    m_preview->setLoupeEnabled(true);
    QCOMPARE(m_preview->sharpLayer()->targetPixelSize(), QSizeF(3600, 2800));
    QCOMPARE(m_preview->baseLayer()->targetPixelSize(), QSizeF(900, 700));
    // The base stays on screen while the larger image loads.
    QCOMPARE(baseShows(), a);
    settle();
    QCOMPARE(m_preview->sharpLayer()->image().size(), QSize(3600, 2800));
    QCOMPARE(m_preview->loupe()->model().state().scale, 2.0);
    // Back to 1800 x 1400, still held by the cache.
    m_preview->setLoupeEnabled(false);
    QCOMPARE(m_preview->sharpLayer()->image().size(), QSize(1800, 1400));
    // One read for the first picture, the base, the sharp image and the loupe's.
    QCOMPARE(m_decoder.callsFor(a), 4);
}

void TestLocalPhotoPreview::realFilesThatAreNoImageShowTheFailure()
{
    // Through the real decoder: a missing file and a text file named like a photo.
    ImageCache cache;
    LocalPhotoPreview preview(&cache);
    preview.resize(600, 400);
    preview.show();
    QTemporaryDir folder;
    QFile text(folder.filePath(QStringLiteral("notes.jpg")));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("not a photo");
    text.close();
    for (const QString &path : {folder.filePath(QStringLiteral("gone.jpg")), text.fileName()}) {
        preview.setPhoto(photo(path));
        cache.waitForDecodes();
        QCOMPARE(preview.baseLayer()->content(), Content::FailurePlaceholder);
        QVERIFY(preview.findChild<PhotoPreviewFailurePlaceholder *>()->isVisible());
    }
}

void TestLocalPhotoPreview::aRawFileIsDrawnOrSaysWhyNot_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes"); // written as the photo; empty: `name` is a path
    QTest::addColumn<QString>("caption");  // empty: the photo is drawn

    const QString missing =
        QStringLiteral("Preview unavailable. The original file may be missing or corrupt.");
    const QString raw =
        QStringLiteral("Preview unavailable. This RAW file holds no preview that can be shown, "
                       "and its raw data could not be developed.");
    const QByteArray bare = dngWithPreview({640, 480}, {}, 1);
    QTest::newRow("DNG without a preview: developed") << "IMG_0100.dng" << bare << QString();
    QTest::newRow("DNG whose raw data was cut short")
        << "IMG_0101.dng" << bare.left(dngRawDataOffset() + 4096) << raw;
    QTest::newRow("DNG whose preview and image lie outside the file")
        << testDataPath(QStringLiteral("raw/IMG_1361.dng")) << QByteArray() << raw;
    QTest::newRow("a file named as a photo that holds none")
        << "notes.jpg" << QByteArray("not a photo")
        << "Preview unavailable. The file is there, but its image could not be read.";
    QTest::newRow("a file that is gone") << "gone.dng" << QByteArray() << missing;
}

// Through the real decoder: a RAW file without an embedded preview is drawn from
// its raw data; a file that is there but cannot be drawn is never called missing.
void TestLocalPhotoPreview::aRawFileIsDrawnOrSaysWhyNot()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, caption);
    ImageCache cache;
    LocalPhotoPreview preview(&cache);
    preview.resize(600, 400);
    preview.show();
    QTemporaryDir folder;
    const QString path = name.startsWith(u'/') ? name : folder.filePath(name);
    if (!bytes.isEmpty())
        QVERIFY(writeFile(path, bytes));
    preview.setPhoto(photo(path));
    cache.waitForDecodes();
    auto *failure = preview.findChild<PhotoPreviewFailurePlaceholder *>();
    if (caption.isEmpty()) {
        QCOMPARE(preview.baseLayer()->content(), Content::Image);
        QVERIFY(!failure->isVisible());
        return;
    }
    QCOMPARE(preview.baseLayer()->content(), Content::FailurePlaceholder);
    QVERIFY(failure->isVisible());
    QCOMPARE(failure->title(), QFileInfo(path).fileName());
    QCOMPARE(failure->caption(), caption);
}

void TestLocalPhotoPreview::exposureWarningMarksTheClippedPixels_data()
{
    QTest::addColumn<ExposureWarningMode>("mode");
    QTest::addColumn<QColor>("left");
    QTest::addColumn<QColor>("right");
    QTest::newRow("off") << ExposureWarningMode::off << photoColour << photoColour;
    QTest::newRow("highlights") << ExposureWarningMode::highlights << highlight << photoColour;
    QTest::newRow("shadows") << ExposureWarningMode::shadows << photoColour << shadow;
}

void TestLocalPhotoPreview::exposureWarningMarksTheClippedPixels()
{
    QFETCH(ExposureWarningMode, mode);
    QFETCH(QColor, left);
    QFETCH(QColor, right);
    m_decoder.release(a);
    m_preview->setPhoto(photo(a));
    settle();
    m_preview->setExposureWarningMode(mode);
    m_masks.runAll();
    // Near the outer edges of the photo, clear of the mask's smoothed middle.
    const int width = m_preview->loupe()->width();
    QVERIFY2(near(shownAt(width / 16), left), qPrintable(shownAt(width / 16).name()));
    QVERIFY2(near(shownAt(width * 15 / 16), right), qPrintable(shownAt(width * 15 / 16).name()));
}

void TestLocalPhotoPreview::exposureWarningFollowsThePhotoAndTheLoupe()
{
    m_preview->loupe()->setAnimationDurations(0, 0);
    m_decoder.release(a);
    m_decoder.release(b);
    m_preview->setPhoto(photo(a));
    settle();
    m_preview->setExposureWarningMode(ExposureWarningMode::highlights);
    m_masks.runAll();
    const int width = m_preview->loupe()->width();
    const int leftEdge = width / 16, rightEdge = width * 15 / 16, nearRight = width * 13 / 16;
    QVERIFY(near(shownAt(leftEdge), highlight));

    // Another photo: a's mask goes at once, b's comes when it is made.
    m_preview->setPhoto(photo(b));
    settle();
    QVERIFY(near(shownAt(leftEdge), photoColour));
    QVERIFY(near(shownAt(rightEdge), photoColour));
    m_masks.runAll();
    QVERIFY(near(shownAt(leftEdge), photoColour));
    QVERIFY(near(shownAt(nearRight), highlight));

    // At 2x about the centre, b's bright last quarter lies beyond the viewport.
    m_preview->setLoupeEnabled(true);
    settle();
    QCOMPARE(m_preview->loupe()->model().state().scale, 2.0);
    QVERIFY(near(shownAt(nearRight), photoColour));
    // The same mask again: served from the cache, nothing rendered anew.
    m_preview->setPhoto(photo(a));
    QVERIFY(m_masks.queued.empty());
    QVERIFY(near(shownAt(width / 2 - width / 8), highlight));
}

QTEST_MAIN(TestLocalPhotoPreview)
#include "tst_localphotopreview.moc"
