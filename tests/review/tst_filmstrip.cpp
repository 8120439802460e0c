/*
 * Exercises the review filmstrip. FilmstripModel turns FilmstripValues (photos, selected id,
 * recommended path) into rows and emits centreRequested with a row and an animated flag.
 * FilmstripLayout computes the scroll offset that centres a row, and FilmstripView draws the
 * cells, handles clicks and accessibility, and scrolls or animates to that offset. Many tests hand
 * ImageCache a RecordingDecoder so every decode's path and size can be checked after
 * waitForDecodes, and PaintRecorder collects repaint regions. initTestCase points settings at a
 * temporary file before any test runs, because accessibility labels depend on the appLanguage
 * setting.
 */
#include "analysis/HelperThumbnails.h"
#include "common/TessaroAppearance.h"
#include "common/TessaroTheme.h"
#include "imaging/ImageCache.h"
#include "platform/SettingsStore.h"
#include "review/FilmstripLayout.h"
#include "review/FilmstripModel.h"
#include "review/FilmstripView.h"
#include "support/ReviewBuilders.h"

#include <QAccessible>
#include <QMutex>
#include <QPaintEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

// These registrations let the enum, the centring kind and AnalysisPhoto be used as QTest data
// columns.
Q_DECLARE_METATYPE(FilmstripModel::Change)
Q_DECLARE_METATYPE(FilmstripCentring)
Q_DECLARE_METATYPE(AnalysisPhoto)

namespace {

// Paths are zero-padded to five digits, so i = 42 gives /shoot/IMG_00042.jpg. Every path stays
// distinct and sorts in row order up to 99999 photos.
QList<AnalysisPhoto> photos(int count)
{
    QList<AnalysisPhoto> result;
    for (int i = 0; i < count; ++i)
        result << photo(QStringLiteral("/shoot/IMG_%1.jpg").arg(i, 5, 10, QLatin1Char('0')));
    return result;
}

// selected is an index into list, turned into that photo's path. It must be in range because
// list.at is used; nullopt leaves selectedPhotoID unset, meaning nothing is selected.
FilmstripValues values(const QList<AnalysisPhoto> &list, std::optional<int> selected,
                       std::optional<QString> recommendedPath = std::nullopt)
{
    FilmstripValues result;
    result.photos = list;
    result.recommendedPhotoPath = recommendedPath;
    if (selected)
        result.selectedPhotoID = list.at(*selected).path;
    return result;
}

// Records the size of every decode the strip's thumbnails start.
struct RecordingDecoder
{
    // Guards requests between the decode callback and the test, which locks it before reading the
    // list.
    QMutex mutex;
    QList<QPair<QString, QSize>> requests;

    ImageDecodeFunction function()
    {
        return [this](const QString &path, QSize size) {
            QMutexLocker lock(&mutex);
            requests << qMakePair(path, size);
            // A solid darkCyan image of exactly the requested size. Drawn thumbnails can then be
            // recognised by colour in the pixel checks, and the recorded size is what the cache
            // asked for.
            QImage image(size, QImage::Format_RGBA8888);
            image.fill(Qt::darkCyan);
            return image;
        };
    }
};

// The region of every paint of `widget` since it was made.
struct PaintRecorder : QObject
{
    QRegion region;

    explicit PaintRecorder(QWidget *widget) { widget->installEventFilter(this); }

    // Returning false lets the paint event still reach the widget; the recorder only unites each
    // event's region into region.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            region += static_cast<QPaintEvent *>(event)->region();
        return false;
    }
};

} // namespace

class TestFilmstrip : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    // Held for the lifetime of the test object, so every test reads and writes the temporary
    // settings file instead of the user's.
    std::unique_ptr<SettingsStore::ScopedOverride> m_settings;

private Q_SLOTS:
    void initTestCase();
    void centringFollowsTheChange_data();
    void centringFollowsTheChange();
    void centredOffsetStaysInTheScrollRange_data();
    void centredOffsetStaysInTheScrollRange();
    void accessibilityLabelListsTheMarkers_data();
    void accessibilityLabelListsTheMarkers();
    void newValuesAskForTheirCentring();
    void decisionChangeRedrawsOnlyItsRow();
    void selectionMoveRepaintsOnlyItsTwoCells();
    void photosListedBehindAreInsertedKeepingTheRows();
    void clickSelectsThroughTheBindingAndCentres();
    void accessibleCellSelectsItsPhoto();
    void selectedCellEndsUpInTheMiddle();
    void onlyDrawnRowsLoadThumbnailsAtTheSharedSize();
    void cellsAreReadFromTheHelpersThumbnails_data();
    void cellsAreReadFromTheHelpersThumbnails();
    void shortGroupStartsAtTheLeadingEdgeWithTheSelectionOutlined();
    void outlinesFollowTheSelectionAndTheAppearance_data();
    void outlinesFollowTheSelectionAndTheAppearance();
    void starsStandOutOnAnyPhoto_data();
    void starsStandOutOnAnyPhoto();
    void framesOfOneBurstKeepTheirOwnNames();
    void cellsWithoutAThumbnailShowTheFirstPictureAlreadyRead();
};

void TestFilmstrip::initTestCase()
{
    QVERIFY(m_home.isValid());
    m_settings = std::make_unique<SettingsStore::ScopedOverride>(m_home.filePath("settings.ini"));
}

void TestFilmstrip::centringFollowsTheChange_data()
{
    QTest::addColumn<FilmstripModel::Change>("change");
    QTest::addColumn<bool>("hasSelection");
    QTest::addColumn<FilmstripCentring>("centring");
    using C = FilmstripModel::Change;
    QTest::newRow("appears") << C::appeared << true << FilmstripCentring::immediate;
    QTest::newRow("selection moves") << C::selection << true << FilmstripCentring::animated;
    QTest::newRow("photos added") << C::sequence << true << FilmstripCentring::immediate;
    QTest::newRow("another group")
        << C::selectionAndSequence << true << FilmstripCentring::immediate;
    QTest::newRow("appears without selection") << C::appeared << false << FilmstripCentring::none;
    QTest::newRow("selection cleared") << C::selection << false << FilmstripCentring::none;
    QTest::newRow("photos added, nothing selected")
        << C::sequence << false << FilmstripCentring::none;
}

void TestFilmstrip::centringFollowsTheChange()
{
    QFETCH(FilmstripModel::Change, change);
    QFETCH(bool, hasSelection);
    QFETCH(FilmstripCentring, centring);
    QCOMPARE(FilmstripModel::centring(change, hasSelection), centring);
}

void TestFilmstrip::centredOffsetStaysInTheScrollRange_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("viewport");
    QTest::addColumn<int>("offset");
    // Slots are 100 wide: slot 20's centre lies at 2050.
    QTest::newRow("middle") << 20 << 100 << 600 << 2050 - 300;
    QTest::newRow("first stays at the start") << 0 << 100 << 600 << 0;
    // Row 2's centre is 250, and 250 - 300 = -50, so the offset is clamped to 0.
    QTest::newRow("near the start") << 2 << 100 << 600 << 0;
    // Row 99's centre gives 9950 - 300 = 9650, past the largest offset 10000 - 600 = 9400, so the
    // offset stops there.
    QTest::newRow("last stops at the end") << 99 << 100 << 600 << 10000 - 600;
    // Four slots span 400, less than the 600 viewport, so there is nothing to scroll and the
    // offset is 0.
    QTest::newRow("row shorter than the view") << 3 << 4 << 600 << 0;
    QTest::newRow("empty strip") << 0 << 0 << 600 << 0;
}

void TestFilmstrip::centredOffsetStaysInTheScrollRange()
{
    QFETCH(int, row);
    QFETCH(int, count);
    QFETCH(int, viewport);
    QFETCH(int, offset);
    QCOMPARE(FilmstripLayout::centredOffset(row, count, viewport), offset);
}

void TestFilmstrip::accessibilityLabelListsTheMarkers_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<AnalysisPhoto>("photo");
    QTest::addColumn<bool>("recommended");
    QTest::addColumn<QString>("label");
    const QString english = QStringLiteral("english");
    QTest::newRow("undecided") << english << photo("/p/a.jpg") << false << QStringLiteral("a.jpg");
    QTest::newRow("undecided representative")
        << english << photo("/p/a.jpg") << true << QStringLiteral("a.jpg, Recommended");
    // The label is the file name, then Recommended, then Picked photo, then the rating. The stars
    // word is singular for 1, as the next row shows.
    QTest::newRow("picked, rated 3, representative")
        << english << photo("/p/a.jpg", decision(3, true)) << true
        << QStringLiteral("a.jpg, Recommended, Picked photo, 3 Stars");
    QTest::newRow("one star, not picked") << english << photo("/p/b.jpg", decision(1, false))
                                          << false << QStringLiteral("b.jpg, 1 Star");
    QTest::newRow("picked without rating")
        << english << photo("/p/b.jpg", decision(std::nullopt, true)) << false
        << QStringLiteral("b.jpg, Picked photo");
    // The same photo under another appLanguage value: the separators and words follow the chosen
    // translation.
    QTest::newRow("chinese") << QStringLiteral("simplifiedChinese")
                             << photo("/p/a.jpg", decision(2, true)) << true
                             << QStringLiteral("a.jpg，推荐，已选照片，2 星");
}

void TestFilmstrip::accessibilityLabelListsTheMarkers()
{
    QFETCH(QString, language);
    QFETCH(AnalysisPhoto, photo);
    QFETCH(bool, recommended);
    QFETCH(QString, label);
    SettingsStore::open()->setValue(QStringLiteral("appLanguage"), language);
    QCOMPARE(FilmstripModel::accessibilityLabel(photo, recommended), label);
    // Removed again so the language does not carry into later data rows or tests.
    SettingsStore::open()->remove(QStringLiteral("appLanguage"));
}

void TestFilmstrip::newValuesAskForTheirCentring()
{
    ImageCache cache;
    FilmstripModel model(&cache);
    QSignalSpy centres(&model, &FilmstripModel::centreRequested);
    QSignalSpy resets(&model, &FilmstripModel::modelReset);
    const QList<AnalysisPhoto> first = photos(10);

    // centreRequested carries the row and whether to animate; the first values reset the model and
    // jump to row 4.
    model.setValues(values(first, 4));
    QCOMPARE(resets.count(), 1);
    QCOMPARE(centres.count(), 1);
    QCOMPARE(centres.takeFirst(), (QVariantList{4, false}));

    // Another photo of the same group: animated, the rows stay.
    model.setValues(values(first, 6));
    QCOMPARE(resets.count(), 1);
    QCOMPARE(centres.takeFirst(), (QVariantList{6, true}));

    // A provisional photo arrives in front, the selection stays: at once.
    QList<AnalysisPhoto> grown = first;
    // Prepending shifts every row by one. values(grown, 7) selects grown[7], which is first[6],
    // the photo already selected, now at row 7 instead of 6.
    grown.prepend(photo("/shoot/new.jpg"));
    FilmstripValues more = values(grown, 7);
    model.setValues(more);
    QCOMPARE(resets.count(), 2);
    QCOMPARE(centres.takeFirst(), (QVariantList{7, false}));

    // The same values again: nothing moves.
    model.setValues(more);
    // Identical values emit nothing: no reset and no centring.
    QCOMPARE(centres.count(), 0);

    // Nothing selected: no rule scrolls.
    model.setValues(values(first, std::nullopt));
    QCOMPARE(centres.count(), 0);
    QCOMPARE(model.selectedRow(), std::nullopt);
}

void TestFilmstrip::photosListedBehindAreInsertedKeepingTheRows()
{
    ImageCache cache;
    FilmstripModel model(&cache);
    QList<AnalysisPhoto> list = photos(4);
    model.setValues(values(list, 1));
    QSignalSpy resets(&model, &FilmstripModel::modelReset);
    QSignalSpy inserts(&model, &FilmstripModel::rowsInserted);
    QSignalSpy changes(&model, &FilmstripModel::dataChanged);
    QSignalSpy centres(&model, &FilmstripModel::centreRequested);

    // A run lists three more photos and brings a new record of one already shown.
    list[2].decision = decision(5, false);
    // Three photos are appended behind the four already shown, and row 2 gets a new decision.
    list << photo("/shoot/late_a.jpg") << photo("/shoot/late_b.jpg") << photo("/shoot/late_c.jpg");
    model.setValues(values(list, 1));
    QCOMPARE(resets.count(), 0);
    QCOMPARE(inserts.count(), 1);
    // rowsInserted carries (parent, first, last): rows 4 to 6 for the three appended photos.
    QCOMPARE(inserts.at(0).at(1).toInt(), 4);
    QCOMPARE(inserts.at(0).at(2).toInt(), 6);
    // The new decision on row 2 is reported as one dataChanged, not as a reset.
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes.at(0).at(0).value<QModelIndex>().row(), 2);
    QCOMPARE(model.rowCount(), 7);
    QCOMPARE(model.rowOf(QStringLiteral("/shoot/late_b.jpg")), 5);
    QCOMPARE(model.index(5).data(FilmstripModel::PhotoIDRole).toString(),
             QStringLiteral("/shoot/late_b.jpg"));
    QCOMPARE(model.index(2).data(FilmstripModel::RatingRole).toLongLong(), 5);
    // More photos, the selection stays: centred at once, as for any new sequence.
    QCOMPARE(centres.count(), 1);
    QCOMPARE(centres.takeFirst(), (QVariantList{1, false}));

    // Photos in front are no addition behind: the rows are built anew.
    list.prepend(photo("/shoot/early.jpg"));
    model.setValues(values(list, 2));
    QCOMPARE(resets.count(), 1);
    QCOMPARE(inserts.count(), 1);
    QCOMPARE(model.rowOf(QStringLiteral("/shoot/late_c.jpg")), 7);
}

void TestFilmstrip::decisionChangeRedrawsOnlyItsRow()
{
    ImageCache cache;
    FilmstripModel model(&cache);
    QList<AnalysisPhoto> list = photos(8);
    // Row 5 is recommended from the start, so the later switch to row 6 has an old and a new row
    // to update.
    model.setValues(values(list, 2, list.at(5).path));
    QSignalSpy changes(&model, &FilmstripModel::dataChanged);
    QSignalSpy resets(&model, &FilmstripModel::modelReset);
    QSignalSpy centres(&model, &FilmstripModel::centreRequested);

    list[3].decision = decision(4, true);
    model.setValues(values(list, 2, list.at(5).path));
    QCOMPARE(resets.count(), 0);
    // The selection and the sequence are unchanged, so only the changed row is redrawn and nothing
    // centres.
    QCOMPARE(centres.count(), 0);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes.at(0).at(0).value<QModelIndex>().row(), 3);
    QCOMPARE(model.index(3).data(FilmstripModel::RatingRole).toLongLong(), 4);
    QVERIFY(model.index(3).data(FilmstripModel::PickedRole).toBool());

    // A new representative redraws the old and the new one.
    changes.clear();
    model.setValues(values(list, 2, list.at(6).path));
    // One dataChanged for row 5, which loses the marker, and one for row 6, which gains it.
    QCOMPARE(changes.count(), 2);
    QVERIFY(!model.index(5).data(FilmstripModel::RecommendedRole).toBool());
    QVERIFY(model.index(6).data(FilmstripModel::RecommendedRole).toBool());
}

void TestFilmstrip::selectionMoveRepaintsOnlyItsTwoCells()
{
    // A short group at the leading edge: moving the selection scrolls nothing.
    ImageCache cache;
    FilmstripModel model(&cache);
    const QList<AnalysisPhoto> list = photos(4);
    FilmstripView view(&model);
    // A duration of zero makes centring immediate, so no animation repaints the strip during the
    // measurement.
    view.setCentringDuration(0);
    view.resize(800, FilmstripLayout::stripHeight);
    model.setValues(values(list, 1));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // The thumbnails (of files that don't exist) settle first, so their
    // placeholders are not taken for the move's repaint.
    cache.waitForDecodes();
    QCoreApplication::processEvents();

    // Installed only after everything has settled, so the region holds just the paints caused by
    // the next setValues.
    PaintRecorder painted(view.viewport());
    model.setValues(values(list, 2));
    QCoreApplication::processEvents();
    const QRegion cells =
        QRegion(view.visualRect(model.index(1))) + view.visualRect(model.index(2));
    // Something must have been repainted; the difference then shows that nothing outside the old
    // cell 1 and the new cell 2 was.
    QVERIFY(!painted.region.isEmpty());
    QCOMPARE(painted.region - cells, QRegion());
}

void TestFilmstrip::clickSelectsThroughTheBindingAndCentres()
{
    ImageCache cache;
    FilmstripModel model(&cache);
    const QList<AnalysisPhoto> list = photos(40);
    model.setValues(values(list, 0));
    QStringList written;
    // The binding only records ids and never calls setValues back, so any selection shown by the
    // model comes from setValues alone.
    model.setOnSelectPhoto([&](const QString &id) { written << id; });
    FilmstripView view(&model);
    view.resize(600, FilmstripLayout::stripHeight);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    const QRect cell = view.visualRect(model.index(3));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(written, QStringList{list.at(3).path});
    // The strip shows the binding's value, not its own guess.
    QVERIFY(model.index(0).data(FilmstripModel::SelectedRole).toBool());
    QVERIFY(!model.index(3).data(FilmstripModel::SelectedRole).toBool());

    // The selected cell clicked again writes its id again and centres it.
    model.setValues(values(list, 20));
    // The spy is created after the move to row 20, so that centring is not counted.
    QSignalSpy centres(&model, &FilmstripModel::centreRequested);
    // Centring on row 20 of 40 scrolls away from the start; scrolling back to 0 puts row 2 under
    // the click.
    view.horizontalScrollBar()->setValue(0);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                      view.visualRect(model.index(2)).center());
    QCOMPARE(written.last(), list.at(2).path);
    QCOMPARE(centres.count(), 1);
    // The click itself requests an animated centre on the clicked row, since the binding never
    // writes a new selection back.
    QCOMPARE(centres.takeFirst(), (QVariantList{2, true}));
}

void TestFilmstrip::accessibleCellSelectsItsPhoto()
{
    ImageCache cache;
    FilmstripModel model(&cache);
    const QList<AnalysisPhoto> list = photos(8);
    // Photo 5 is the recommended one, so its accessible name must include the Recommended marker.
    model.setValues(values(list, 0, list.at(5).path));
    QStringList written;
    model.setOnSelectPhoto([&](const QString &id) { written << id; });
    FilmstripView view(&model);
    view.resize(600, FilmstripLayout::stripHeight);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    QAccessibleInterface *strip = QAccessible::queryAccessibleInterface(&view);
    QVERIFY(strip);
    // One accessible child per row, indexed as the rows are.
    QCOMPARE(strip->childCount(), 8);
    QAccessibleInterface *cell = strip->child(5);
    QVERIFY(cell);
    QCOMPARE(cell->role(), QAccessible::ListItem);
    QCOMPARE(cell->text(QAccessible::Name), FilmstripModel::accessibilityLabel(list.at(5), true));
    QCOMPARE(strip->indexOfChild(cell), 5);
    // The selected state follows the model's selection, row 0, not the cell being inspected.
    QVERIFY(strip->child(0)->state().selected);
    QVERIFY(!cell->state().selected);
    QAccessibleActionInterface *actions = cell->actionInterface();
    QVERIFY(actions);
    QCOMPARE(actions->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});

    QSignalSpy centres(&model, &FilmstripModel::centreRequested);
    // Pressing the cell acts like a click: it writes its id through the binding and requests an
    // animated centre on row 5.
    actions->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(written, QStringList{list.at(5).path});
    QCOMPARE(centres.count(), 1);
    QCOMPARE(centres.takeFirst(), (QVariantList{5, true}));
}

void TestFilmstrip::selectedCellEndsUpInTheMiddle()
{
    ImageCache cache;
    FilmstripModel model(&cache);
    const QList<AnalysisPhoto> list = photos(1207);
    FilmstripView view(&model);
    view.setCentringDuration(0);
    view.resize(800, FilmstripLayout::stripHeight);
    model.setValues(values(list, 600));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const auto centreOf = [&](int row) {
        return view.visualRect(model.index(row)).center().x();
    };
    // Centres are integers, so halving the viewport width can leave the cell one pixel off; a
    // tolerance of 1 allows for that.
    QVERIFY(qAbs(centreOf(600) - view.viewport()->width() / 2) <= 1);

    model.setValues(values(list, 900));
    QVERIFY(qAbs(centreOf(900) - view.viewport()->width() / 2) <= 1);

    // Moves are animated with the strip's own duration, towards the centred offset.
    view.setCentringDuration(180);
    model.setValues(values(list, 905));
    // With a nonzero duration the view animates; the target is the layout's clamped centred offset
    // for 1207 cells.
    QVERIFY(view.isCentringAnimated());
    QCOMPARE(view.centringTarget(),
             FilmstripLayout::centredOffset(905, 1207, view.viewport()->width()));
    // QTRY_VERIFY keeps processing events until the animation ends or QTest's timeout expires.
    QTRY_VERIFY(!view.isCentringAnimated());
    QVERIFY(qAbs(centreOf(905) - view.viewport()->width() / 2) <= 1);
}

void TestFilmstrip::onlyDrawnRowsLoadThumbnailsAtTheSharedSize()
{
    RecordingDecoder decoder;
    ImageCacheOptions options;
    options.decode = decoder.function();
    ImageCache cache(options);
    FilmstripModel model(&cache);
    QList<AnalysisPhoto> list = photos(10000);
    // A photo with nothing to draw keeps its placeholder and starts no decode.
    list[5001].renderSource = PhotoRenderSource::unavailable();
    FilmstripView view(&model);
    view.setCentringDuration(0);
    view.resize(700, FilmstripLayout::stripHeight);
    // Row 5000 of 10000 is centred, so the rows drawn lie around it and the rest of the strip must
    // start no decode.
    model.setValues(values(list, 5000));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Forces a synchronous paint so the visible cells ask for their thumbnails before the wait.
    view.repaint();
    cache.waitForDecodes();
    QCoreApplication::processEvents();

    QVERIFY(model.loaderCount() > 0);
    // Loaders are kept for drawn rows only, bounded by retainedLoaders.
    QVERIFY(model.loaderCount() <= FilmstripModel::retainedLoaders);
    QMutexLocker lock(&decoder.mutex);
    QVERIFY(!decoder.requests.isEmpty());
    QVERIFY(decoder.requests.size() <= 12);
    // Without the helper's thumbnails, a JPEG's cell is cut from its first picture, which the
    // preview and the read-ahead read at that size.
    for (const auto &[path, size] : std::as_const(decoder.requests)) {
        QCOMPARE(size, QSize(600, 600));
        const int row = *model.rowOf(path);
        // Each decoded path must belong to a row within five of the selected row, and the
        // unavailable row 5001 never appears.
        QVERIFY2(qAbs(row - 5000) <= 5, qPrintable(path));
        QVERIFY(row != 5001);
    }
    QVERIFY(!model.index(5000).data(Qt::DecorationRole).value<QImage>().isNull());
    // The unavailable photo has no image at all, while the centred row has its decoded one.
    QVERIFY(model.index(5001).data(Qt::DecorationRole).value<QImage>().isNull());
}

void TestFilmstrip::cellsAreReadFromTheHelpersThumbnails_data()
{
    QTest::addColumn<bool>("helperMadeOne");
    QTest::addColumn<bool>("decisionChanges");
    QTest::newRow("the helper's thumbnail") << true << false;
    QTest::newRow("the helper's thumbnail, after a rating") << true << true;
    QTest::newRow("the photo, without a thumbnail") << false << false;
    QTest::newRow("the photo, without a thumbnail, after a rating") << false << true;
}

// A cell reads the helper's small thumbnail where there is one, never the
// photo's own file (a camera's 24 MP JPEG takes a hundred milliseconds and more
// where the thumbnail takes a few), also when a rating redraws the cell.
void TestFilmstrip::cellsAreReadFromTheHelpersThumbnails()
{
    QFETCH(bool, helperMadeOne);
    QFETCH(bool, decisionChanges);
    // Each data row puts its photos in its own directory, named after its tag, so thumbnails
    // remembered by an earlier row never match this row's paths.
    const QString tag = QString::fromUtf8(QTest::currentDataTag()).replace(' ', '_');
    QList<AnalysisPhoto> list;
    for (int i = 0; i < 3; ++i)
        list << photo(QStringLiteral("/cells/%1/IMG_%2.jpg").arg(tag).arg(i));
    QHash<QString, QString> thumbnails;
    if (helperMadeOne) {
        // Each photo maps to /thumbnails followed by its own path; without a helper thumbnail an
        // empty table is remembered.
        for (const AnalysisPhoto &each : std::as_const(list))
            thumbnails.insert(each.path, QStringLiteral("/thumbnails") + each.path);
    }
    HelperThumbnails::remember(thumbnails);
    const auto expectedSource = [&](const AnalysisPhoto &each) {
        return helperMadeOne ? QStringLiteral("/thumbnails") + each.path : each.path;
    };

    RecordingDecoder decoder;
    ImageCacheOptions options;
    options.decode = decoder.function();
    ImageCache cache(options);
    FilmstripModel model(&cache);
    model.setValues(values(list, 1));
    for (int row = 0; row < list.size(); ++row)
        model.index(row).data(Qt::DecorationRole);
    if (decisionChanges) {
        // The rating change makes the model redraw row 1, which must not switch its source to the
        // photo file.
        list[1].decision = decision(4);
        model.setValues(values(list, 1));
    }
    cache.waitForDecodes();
    QCoreApplication::processEvents();

    QMutexLocker lock(&decoder.mutex);
    QStringList read;
    for (const auto &[path, size] : std::as_const(decoder.requests)) {
        // Helper thumbnails are read at 220 by 160, photo files at 600 by 600, the size shared
        // with the preview.
        QCOMPARE(size, helperMadeOne ? QSize(220, 160) : QSize(600, 600));
        read << path;
    }
    // Sorting and dropping duplicates makes repeated reads after the rating count once. The
    // expected list is already sorted, because the three paths differ only in the final digit 0,
    // 1, 2.
    read.sort();
    read.removeDuplicates();
    QStringList expected;
    for (const AnalysisPhoto &each : std::as_const(list))
        expected << expectedSource(each);
    QCOMPARE(read, expected);
    // Released before asking the model again, because data() may start decodes whose callback
    // takes the same mutex.
    lock.unlock();
    for (int row = 0; row < list.size(); ++row)
        QVERIFY(!model.index(row).data(Qt::DecorationRole).value<QImage>().isNull());
}

void TestFilmstrip::shortGroupStartsAtTheLeadingEdgeWithTheSelectionOutlined()
{
    RecordingDecoder decoder;
    ImageCacheOptions options;
    options.decode = decoder.function();
    ImageCache cache(options);
    FilmstripModel model(&cache);
    FilmstripView view(&model);
    view.setCentringDuration(0);
    view.resize(800, FilmstripLayout::stripHeight);
    model.setValues(values(photos(3), 1));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.repaint();
    cache.waitForDecodes();
    QCoreApplication::processEvents();
    const QImage strip = view.grab().toImage();

    // A row narrower than the strip does not scroll: it stays at the leading
    // padding, with the selected cell where it lies.
    QCOMPARE(view.horizontalScrollBar()->value(), 0);
    const auto tileLeft = [&](int row) {
        // A tile sits half a spacing inside its slot, so its left edge is the viewport's x plus
        // the slot's left plus spacing / 2.
        return view.viewport()->x() + view.visualRect(model.index(row)).left() +
               FilmstripLayout::spacing / 2;
    };
    QCOMPARE(tileLeft(0), FilmstripLayout::horizontalPadding);
    // Sampling 10 pixels above the cell's centre, on the same row for every cell.
    const int y = view.viewport()->y() + view.visualRect(model.index(0)).center().y() - 10;
    // The strip's background, taken two pixels left of the first tile, serves as the reference for
    // the empty area past the last cell.
    const QColor chrome = strip.pixelColor(tileLeft(0) - 2, y);

    // The selected tile's edge: two pixels of the accent, then the thumbnail.
    const QColor accent = TessaroTheme::selectionAccent();
    const auto near = [](const QColor &a, const QColor &b) {
        // Colours count as equal when the red, green and blue differences add up to 12 or less,
        // which absorbs antialiasing.
        return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue()) <=
               12;
    };
    const int selected = tileLeft(1);
    QVERIFY(!near(strip.pixelColor(selected - 1, y), accent));
    QVERIFY(near(strip.pixelColor(selected, y), accent));
    QVERIFY(near(strip.pixelColor(selected + 1, y), accent));
    // At selected + 2 the outline has ended and the darkCyan thumbnail begins.
    QVERIFY(near(strip.pixelColor(selected + 2, y), QColor(Qt::darkCyan)));
    // The others carry only the faint one-pixel outline.
    for (int row : {0, 2}) {
        QVERIFY(!near(strip.pixelColor(tileLeft(row), y), accent));
        // Unselected tiles have a non-accent first pixel and the thumbnail from the second pixel
        // on.
        QVERIFY(near(strip.pixelColor(tileLeft(row) + 1, y), QColor(Qt::darkCyan)));
    }
    // Past the last cell there is only the strip's background.
    QVERIFY(near(strip.pixelColor(tileLeft(2) + FilmstripLayout::slotWidth + 20, y), chrome));
}

void TestFilmstrip::outlinesFollowTheSelectionAndTheAppearance_data()
{
    QTest::addColumn<int>("selected");
    QTest::addColumn<bool>("light");
    QTest::newRow("selection moves") << 2 << false;
    QTest::newRow("appearance changes") << 1 << true;
    QTest::newRow("both") << 0 << true;
}

// A strip that has drawn one selection in one appearance and then changed draws
// exactly what a strip made for the new state draws.
void TestFilmstrip::outlinesFollowTheSelectionAndTheAppearance()
{
    QFETCH(int, selected);
    QFETCH(bool, light);
    RecordingDecoder decoder;
    ImageCacheOptions options;
    options.decode = decoder.function();
    ImageCache cache(options);
    // The first repaint starts the decodes; after they finish, a second repaint draws the
    // thumbnails before the grab. A null image means the window was never exposed, which the
    // callers check.
    const auto drawn = [&](FilmstripView &view) {
        view.setCentringDuration(0);
        view.resize(800, FilmstripLayout::stripHeight);
        view.show();
        if (!QTest::qWaitForWindowExposed(&view))
            return QImage();
        view.repaint();
        cache.waitForDecodes();
        QCoreApplication::processEvents();
        view.repaint();
        return view.grab().toImage();
    };
    const QPalette changedPalette =
        TessaroTheme::palette(light ? ColorScheme::light : ColorScheme::dark);

    FilmstripModel model(&cache);
    FilmstripView view(&model);
    view.setPalette(TessaroTheme::palette(ColorScheme::dark));
    // The strip first draws selection 1 in the dark palette, then the data row's selection and
    // palette are applied to the same view.
    model.setValues(values(photos(3), 1));
    QVERIFY(!drawn(view).isNull());
    model.setValues(values(photos(3), selected));
    view.setPalette(changedPalette);
    const QImage changed = drawn(view);

    // A separate model and view built directly in the target state give the reference image; both
    // share the cache, so their thumbnails are identical.
    FilmstripModel freshModel(&cache);
    FilmstripView fresh(&freshModel);
    fresh.setPalette(changedPalette);
    freshModel.setValues(values(photos(3), selected));
    const QImage expected = drawn(fresh);
    QVERIFY(!expected.isNull());
    QCOMPARE(changed, expected);
}

void TestFilmstrip::starsStandOutOnAnyPhoto_data()
{
    QTest::addColumn<QColor>("photoColour");
    QTest::newRow("warm photo") << QColor(255, 170, 60);
    QTest::newRow("white photo") << QColor(Qt::white);
    QTest::newRow("dark photo") << QColor(20, 20, 30);
}

// A rated cell's stars keep a contrast of at least 3:1 with what lies around
// them, whatever the photo's colour.
void TestFilmstrip::starsStandOutOnAnyPhoto()
{
    QFETCH(QColor, photoColour);
    ImageCacheOptions options;
    // Every decode returns a solid image in the data row's colour, so the stars sit on a known
    // background.
    options.decode = [photoColour](const QString &, QSize size) {
        QImage image(size, QImage::Format_RGBA8888);
        image.fill(photoColour);
        return image;
    };
    ImageCache cache(options);
    FilmstripModel model(&cache);
    FilmstripView view(&model);
    view.setCentringDuration(0);
    view.resize(800, FilmstripLayout::stripHeight);
    // A five-star photo with nothing selected, so only the rating is drawn on the cell.
    model.setValues(values({ratedPhoto(QStringLiteral("/shoot/IMG_1.jpg"), 5)}, std::nullopt));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.repaint();
    cache.waitForDecodes();
    QCoreApplication::processEvents();
    view.repaint();
    const QImage strip = view.grab().toImage();

    // The stars: the pixels of their yellow in the cell.
    const QColor yellow(255, 204, 0);
    const QRect cell = view.visualRect(model.index(0)).translated(view.viewport()->pos());
    QRect stars;
    for (int y = cell.top(); y <= cell.bottom(); ++y) {
        for (int x = cell.left(); x <= cell.right(); ++x) {
            const QColor c = strip.pixelColor(x, y);
            // Pixels within a summed channel difference of 24 from the stars' yellow are merged
            // into one bounding rectangle.
            if (qAbs(c.red() - yellow.red()) + qAbs(c.green() - yellow.green()) +
                    qAbs(c.blue() - yellow.blue()) <=
                24)
                stars |= QRect(x, y, 1, 1);
        }
    }
    // A width over 20 shows the stars were actually found; an empty rectangle would make the rest
    // meaningless.
    QVERIFY(stars.width() > 20);
    // Relative luminance of sRGB colours: each channel is linearised, then weighted 0.2126, 0.7152
    // and 0.0722.
    const auto luminance = [](const QColor &colour) {
        const auto linear = [](double v) {
            return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
               0.0722 * linear(colour.blueF());
    };
    // For yellow (255, 204, 0): red linearises to 1 and green to about 0.604, so L is about 0.2126
    // + 0.7152 × 0.604 ≈ 0.644.
    const double star = luminance(yellow);
    // What lies beside them: the darkest of the few pixels to either side
    // (the nearest take some of the stars' own edge).
    for (const int side : {-1, 1}) {
        const int from = side < 0 ? stars.left() : stars.right();
        // around starts at the largest possible luminance, 1, and keeps the darkest of four pixels
        // on the row through the stars' centre.
        double around = 1;
        for (int step = 1; step <= 4; ++step)
            around = std::min(around,
                              luminance(strip.pixelColor(from + side * step, stars.center().y())));
        // With star ≈ 0.644, a contrast of 3 requires around ≤ 0.694 / 3 − 0.05 ≈ 0.18. A surround
        // lighter than the stars gives a ratio below 1 and fails.
        const double contrast = (star + 0.05) / (around + 0.05);
        QVERIFY2(contrast >= 3,
                 qPrintable(QStringLiteral("%1:1 beside the stars").arg(contrast, 0, 'f', 2)));
    }
}

// Frames of one burst share the start of their names: the strip cuts a name in its middle, so
// each cell keeps the end that tells the frames apart.
void TestFilmstrip::framesOfOneBurstKeepTheirOwnNames()
{
    ImageCache cache;
    FilmstripModel model(&cache);
    FilmstripView view(&model);
    view.setCentringDuration(0);
    view.resize(800, FilmstripLayout::stripHeight);
    QList<AnalysisPhoto> burst;
    for (int i = 1; i <= 5; ++i) {
        // The five names differ only in the number just before the extension, so only a cut that
        // keeps the end can tell them apart.
        AnalysisPhoto frame = photo(QStringLiteral("/wedding/Brautpaar - Kuss (%1).jpg").arg(i));
        // No render source, so every tile keeps the same placeholder and the captions are the only
        // part that can differ.
        frame.renderSource = PhotoRenderSource::unavailable();
        burst << frame;
    }
    model.setValues(values(burst, std::nullopt));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.repaint();
    const QImage strip = view.grab().toImage();

    // Each cell's caption, under its tile.
    QList<QImage> captions;
    for (int row = 0; row < burst.size(); ++row) {
        const QRect cell = view.visualRect(model.index(row)).translated(view.viewport()->pos());
        const int top =
            cell.top() + FilmstripLayout::thumbnailSize.height() + FilmstripLayout::captionSpacing;
        captions << strip.copy(cell.left(), top, cell.width(), cell.bottom() - top);
    }
    for (int row = 1; row < captions.size(); ++row)
        QVERIFY2(captions.at(row) != captions.at(0), qPrintable(burst.at(row).filename));
    // Cut, not drawn whole: the cell is narrower than the name.
    QVERIFY(QFontMetrics(view.font()).horizontalAdvance(burst.at(0).filename) >
            FilmstripLayout::thumbnailSize.width());
}

// Before the helper made its thumbnails, a cell shows the photo's first picture that the
// preview or the read-ahead already read, at once and without a read of its own, rather
// than a grey placeholder until a read of the cell's own comes through.
void TestFilmstrip::cellsWithoutAThumbnailShowTheFirstPictureAlreadyRead()
{
    RecordingDecoder decoder;
    ImageCacheOptions options;
    options.decode = decoder.function();
    ImageCache cache(options);
    QList<AnalysisPhoto> list;
    for (int i = 0; i < 3; ++i)
        list << photo(QStringLiteral("/early/IMG_%1.jpg").arg(i));
    for (const AnalysisPhoto &each : std::as_const(list)) {
        QImage first(600, 400, QImage::Format_RGB32);
        first.fill(Qt::darkMagenta);
        // Each path's first picture is stored as the cache would hold it after a 600 by 600 read,
        // together with the file's stamp.
        cache.store(first, each.path, QSize(600, 600), ImageFileStamp::of(each.path));
    }
    FilmstripModel model(&cache);
    model.setValues(values(list, 1));
    for (int row = 0; row < list.size(); ++row) {
        const QImage cell = model.index(row).data(Qt::DecorationRole).value<QImage>();
        QVERIFY2(!cell.isNull(), qPrintable(list.at(row).path));
        // The cell shows that stored picture at once: the first data() call already returns it,
        // without waiting for any decode.
        QCOMPARE(cell.pixelColor(0, 0), QColor(Qt::darkMagenta));
    }
    cache.waitForDecodes();
    QMutexLocker lock(&decoder.mutex);
    // Nothing was decoded, so the cells reused the stored pictures instead of starting reads of
    // their own.
    QVERIFY(decoder.requests.isEmpty());
}

QTEST_MAIN(TestFilmstrip)
#include "tst_filmstrip.moc"
