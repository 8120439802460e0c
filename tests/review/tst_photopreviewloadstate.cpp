/*
 * Checks PhotoPreviewLoadState, which records which preview file is on screen and at what size.
 * The tests cover how it reacts when a base or sharp image loads, when a base load fails and when
 * the render path changes, and the rule for drawing the picked badge. A last check pins the sizes
 * in ReviewImageSizes. showing() builds a state with the same 450 by 350 size that transitions
 * passes to recordLoaded, so loaded states compare equal to the expected ones.
 */
#include "review/PhotoPreviewLoadState.h"
#include "review/ReviewImageSizes.h"
#include "support/ReviewBuilders.h"

#include <QTest>

// Registering the state as a metatype lets it travel through the QTest data tables.
Q_DECLARE_METATYPE(PhotoPreviewLoadState)

class TestPhotoPreviewLoadState : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void transitions_data();
    void transitions();
    void pickedBadge_data();
    void pickedBadge();
    void sharpLayerSizeFollowsTheLoupe();
};

namespace {

// Both load events are applied through the same recordLoaded call; they differ only in the row
// names.
enum class Event
{
    baseLoaded,
    sharpLoaded,
    baseFailed,
    renderPathChanged,
    renderPathRemoved
};

const QString a = QStringLiteral("/cache/a.jpg");
const QString b = QStringLiteral("/cache/b.jpg");

PhotoPreviewLoadState showing(const QString &path)
{
    return {path, QSizeF(450, 350)};
}

} // namespace

Q_DECLARE_METATYPE(Event)

void TestPhotoPreviewLoadState::transitions_data()
{
    QTest::addColumn<PhotoPreviewLoadState>("before");
    QTest::addColumn<Event>("event");
    QTest::addColumn<QString>("path");
    QTest::addColumn<PhotoPreviewLoadState>("after");

    QTest::newRow("base loads from empty")
        << PhotoPreviewLoadState{} << Event::baseLoaded << b << showing(b);
    QTest::newRow("sharp loads another file")
        << showing(a) << Event::sharpLoaded << b << showing(b);
    // A failed base load on a file other than the one on screen clears the state. A failure on the
    // file on screen leaves it as it is.
    QTest::newRow("base fails on another file: forgotten")
        << showing(a) << Event::baseFailed << b << PhotoPreviewLoadState{};
    QTest::newRow("base fails on the shown file: kept")
        << showing(a) << Event::baseFailed << a << showing(a);
    QTest::newRow("base fails while empty")
        << PhotoPreviewLoadState{} << Event::baseFailed << a << PhotoPreviewLoadState{};
    // A new render path does not replace the image on screen; only a later load does.
    QTest::newRow("render path to another file: kept until it loads")
        << showing(a) << Event::renderPathChanged << b << showing(a);
    QTest::newRow("render path to none: emptied")
        << showing(a) << Event::renderPathRemoved << QString() << PhotoPreviewLoadState{};
}

void TestPhotoPreviewLoadState::transitions()
{
    QFETCH(PhotoPreviewLoadState, before);
    QFETCH(Event, event);
    QFETCH(QString, path);
    QFETCH(PhotoPreviewLoadState, after);

    PhotoPreviewLoadState state = before;
    switch (event) {
    case Event::baseLoaded:
    case Event::sharpLoaded:
        state.recordLoaded(path, QSizeF(450, 350));
        break;
    case Event::baseFailed:
        state.baseFailed(path);
        break;
    case Event::renderPathChanged:
        state.renderPathChanged(path);
        break;
    case Event::renderPathRemoved:
        // Passing no path, rather than a path, empties the state.
        state.renderPathChanged(std::nullopt);
        break;
    }
    QCOMPARE(state, after);
}

void TestPhotoPreviewLoadState::pickedBadge_data()
{
    QTest::addColumn<bool>("hasPhoto");
    QTest::addColumn<bool>("picked");
    QTest::addColumn<bool>("unavailable");
    QTest::addColumn<PhotoPreviewLoadState>("state");
    QTest::addColumn<bool>("shows");

    // The badge shows only for a picked photo whose drawable derivative a is the file on screen.
    QTest::newRow("picked, its image on screen") << true << true << false << showing(a) << true;
    QTest::newRow("picked, previous photo's image still on screen")
        << true << true << false << showing(b) << false;
    QTest::newRow("picked, nothing loaded yet")
        << true << true << false << PhotoPreviewLoadState{} << false;
    QTest::newRow("not picked") << true << false << false << showing(a) << false;
    // The photo is picked but has no drawable source.
    QTest::newRow("picked but nothing to draw")
        << true << true << true << PhotoPreviewLoadState{} << false;
    QTest::newRow("no photo") << false << false << false << showing(a) << false;
}

void TestPhotoPreviewLoadState::pickedBadge()
{
    QFETCH(bool, hasPhoto);
    QFETCH(bool, picked);
    QFETCH(bool, unavailable);
    QFETCH(PhotoPreviewLoadState, state);
    QFETCH(bool, shows);
    // current stays empty when a row has no photo.
    std::optional<AnalysisPhoto> current;
    if (hasPhoto) {
        // A camera file drawn from the derivative a, unless nothing can be drawn.
        const QString raw = QStringLiteral("/photos/a.cr3");
        const PhotoRenderSource source =
            unavailable ? PhotoRenderSource::unavailable() : PhotoRenderSource::derivative(a);
        current = picked ? pickedPhoto(raw, source) : photo(raw, std::nullopt, source);
    }
    QCOMPARE(PhotoPreviewLoadState::showsPickedBadge(current, state), shows);
}

void TestPhotoPreviewLoadState::sharpLayerSizeFollowsTheLoupe()
{
    // The read-ahead asks at these sizes too: a different value would never hit the cache.
    QCOMPARE(ReviewImageSizes::previewBase, QSize(900, 700));
    QCOMPARE(ReviewImageSizes::previewSharpSize(false), QSize(1800, 1400));
    QCOMPARE(ReviewImageSizes::previewSharpSize(true), QSize(3600, 2800));
}

QTEST_GUILESS_MAIN(TestPhotoPreviewLoadState)
#include "tst_photopreviewloadstate.moc"
