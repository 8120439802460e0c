/*
 * Exercises the loupe model on its own, with no widgets: how far the photo may be panned at each
 * scale, and how a double click, the zoom bar, a pinch or a drag commits a new scale and offset.
 * It also checks that pinch and drag values stay transient, are clamped only for drawing, and are
 * folded into the stored state once when the gesture ends. The last tests cover the loupe being
 * off, switching it or the photo, and the zoom bar's readout. The table-driven cases share an 800
 * by 600 viewport and reach every state through the model's public calls.
 */
#include "review/PhotoLoupeModel.h"

#include <QTest>

// Registering PhotoLoupeState as a metatype lets it serve as a QTest data column and as a QFETCH
// target.
Q_DECLARE_METATYPE(PhotoLoupeState)

class TestPhotoLoupeModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void panBoundFollowsTheScale_data();
    void panBoundFollowsTheScale();
    void committedChanges_data();
    void committedChanges();
    void transientGesturesAreBoundedAndCommittedOnce();
    void gesturesDoNothingWhileTheLoupeIsOff();
    void switchingTheLoupeOrThePhoto();
    void zoomBarReadsTheCommittedScale();
};

// The rows fit bound = (scale − 1) × viewport / 2, with the scale held to 1...4. For example, 3x
// over 800 by 600 gives 2 × 400 = 800 and 2 × 300 = 600, while 6x is treated as 4x and gives 3 ×
// 400 = 1200 and 3 × 300 = 900.
void TestPhotoLoupeModel::panBoundFollowsTheScale_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<QSizeF>("viewport");
    QTest::addColumn<QPointF>("bound");
    const QSizeF viewport(800, 600);
    QTest::newRow("fitted") << 1.0 << viewport << QPointF(0, 0);
    QTest::newRow("below fitted") << 0.5 << viewport << QPointF(0, 0);
    QTest::newRow("2x") << 2.0 << viewport << QPointF(400, 300);
    QTest::newRow("3x") << 3.0 << viewport << QPointF(800, 600);
    QTest::newRow("4x") << 4.0 << viewport << QPointF(1200, 900);
    QTest::newRow("above 4x counts as 4x") << 6.0 << viewport << QPointF(1200, 900);
    QTest::newRow("empty viewport") << 3.0 << QSizeF(0, 0) << QPointF(0, 0);
}

void TestPhotoLoupeModel::panBoundFollowsTheScale()
{
    QFETCH(double, scale);
    QFETCH(QSizeF, viewport);
    QFETCH(QPointF, bound);
    // panBound and clampedOffset are static, so the bound depends only on the scale and the
    // viewport, not on any model state.
    QCOMPARE(PhotoLoupeModel::panBound(scale, viewport), bound);
    // Each component is clamped on its own, in both directions.
    QCOMPARE(PhotoLoupeModel::clampedOffset({5000, -5000}, scale, viewport),
             QPointF(bound.x(), -bound.y()));
    // With the signs of the earlier call swapped, the result mirrors, which shows the clamp is
    // symmetric about zero.
    QCOMPARE(PhotoLoupeModel::clampedOffset({-5000, 5000}, scale, viewport),
             QPointF(-bound.x(), bound.y()));
}

namespace {

// Selects which public operation committedChanges runs between the before and after states.
enum class Action
{
    doubleClick,
    zoomBar,
    pinch,
    drag
};

} // namespace

Q_DECLARE_METATYPE(Action)

void TestPhotoLoupeModel::committedChanges_data()
{
    QTest::addColumn<PhotoLoupeState>("before");
    QTest::addColumn<Action>("action");
    QTest::addColumn<double>("scaleArgument");
    QTest::addColumn<QPointF>("translation");
    QTest::addColumn<PhotoLoupeState>("after");

    // The starting offset of 300, -200 lies inside the 2.5x bound of 600, 450, so it survives the
    // setup.
    QTest::newRow("double click above 1x goes back to fitted and centred")
        << PhotoLoupeState{2.5, {300, -200}} << Action::doubleClick << 0.0 << QPointF()
        << PhotoLoupeState{1, {0, 0}};
    QTest::newRow("double click at 1x goes to 2x centred")
        << PhotoLoupeState{1, {}} << Action::doubleClick << 0.0 << QPointF()
        << PhotoLoupeState{2, {0, 0}};
    QTest::newRow("zoom bar below 1 sets 1 and centres")
        << PhotoLoupeState{3, {700, 500}} << Action::zoomBar << 0.75 << QPointF()
        << PhotoLoupeState{1, {0, 0}};
    // At 2x the bound is 400, 300, so the stored 700, -500 from 3x is cut to 400, -300 on the new
    // scale.
    QTest::newRow("zoom bar step keeps the pan within the new bound")
        << PhotoLoupeState{3, {700, -500}} << Action::zoomBar << 2.0 << QPointF()
        << PhotoLoupeState{2, {400, -300}};
    QTest::newRow("zoom bar above 4 sets 4") << PhotoLoupeState{3.75, {}} << Action::zoomBar << 4.25
                                             << QPointF() << PhotoLoupeState{4, {}};
    // A pinch factor of 3 on 2x would give 6, which is committed as 4. The pan of 100, 100 lies
    // inside the 4x bound, so it is kept.
    QTest::newRow("pinch beyond 4x commits 4x")
        << PhotoLoupeState{2, {100, 100}} << Action::pinch << 3.0 << QPointF()
        << PhotoLoupeState{4, {100, 100}};
    QTest::newRow("pinch below 1x commits 1x centred")
        << PhotoLoupeState{2, {300, 200}} << Action::pinch << 0.3 << QPointF()
        << PhotoLoupeState{1, {0, 0}};
    // A factor of 0.5 on 3x gives 1.5x, whose bound is 0.5 × 400, 0.5 × 300 = 200, 150.
    QTest::newRow("pinch out clamps the pan to the smaller bound")
        << PhotoLoupeState{3, {800, 600}} << Action::pinch << 0.5 << QPointF()
        << PhotoLoupeState{1.5, {200, 150}};
    // The sum 100 + 250 = 350 fits the 2x bound of 400, but 0 − 500 is cut to −300.
    QTest::newRow("drag adds to the pan within the bound")
        << PhotoLoupeState{2, {100, 0}} << Action::drag << 0.0 << QPointF(250, -500)
        << PhotoLoupeState{2, {350, -300}};
    // At 1x the bound is zero, so any drag collapses to the centre.
    QTest::newRow("drag at 1x commits no pan") << PhotoLoupeState{1, {}} << Action::drag << 0.0
                                               << QPointF(90, 40) << PhotoLoupeState{1, {0, 0}};
}

void TestPhotoLoupeModel::committedChanges()
{
    QFETCH(PhotoLoupeState, before);
    QFETCH(Action, action);
    QFETCH(double, scaleArgument);
    QFETCH(QPointF, translation);
    QFETCH(PhotoLoupeState, after);

    const QSizeF viewport(800, 600);
    PhotoLoupeModel loupe(true, QStringLiteral("/p/a.jpg"));
    // Reach the starting state through the public operations only.
    loupe.setScale(before.scale, viewport);
    loupe.endTranslation(before.offset, viewport);
    // This confirms that each row's before state is reachable unchanged, so a row cannot silently
    // start from a clamped state.
    QCOMPARE(loupe.state(), before);

    switch (action) {
    case Action::doubleClick:
        QCOMPARE(loupe.doubleClick(viewport), PhotoLoupeTransition::toggle);
        break;
    case Action::zoomBar:
        loupe.setScale(scaleArgument, viewport);
        break;
    case Action::pinch:
        // A pinch is modelled as a change followed by an end with the same factor. The end commits
        // the committed scale times that factor.
        loupe.changeMagnification(scaleArgument);
        loupe.endMagnification(scaleArgument, viewport);
        break;
    case Action::drag:
        loupe.changeTranslation(translation);
        loupe.endTranslation(translation, viewport);
        break;
    }
    QCOMPARE(loupe.state(), after);
    // After every commit the transient magnification returns to 1 and the transient pan to zero.
    QCOMPARE(loupe.transientMagnification(), 1.0);
    QCOMPARE(loupe.transientTranslation(), QPointF());
}

void TestPhotoLoupeModel::transientGesturesAreBoundedAndCommittedOnce()
{
    const QSizeF viewport(800, 600);
    PhotoLoupeModel loupe(true);
    // With the loupe on, appear() starts at 2x and centred.
    loupe.appear();
    QCOMPARE(loupe.state(), (PhotoLoupeState{2, {}}));

    // While a pinch runs only the transient value moves; the drawn scale stays in 1...4.
    loupe.changeMagnification(3);
    QCOMPARE(loupe.state().scale, 2.0);
    // The effective scale is the committed scale times the transient factor, held to 1...4. So 2 ×
    // 3 = 6 becomes 4, 2 × 0.25 = 0.5 becomes 1, and 2 × 1.5 = 3 stays.
    QCOMPARE(loupe.effectiveScale(), 4.0);
    loupe.changeMagnification(0.25);
    QCOMPARE(loupe.effectiveScale(), 1.0);
    loupe.changeMagnification(1.5);
    QCOMPARE(loupe.effectiveScale(), 3.0);

    // A drag running at the same time stops at the bound of the drawn scale.
    loupe.changeTranslation({2000, -10});
    // combinedOffset is the raw sum of the stored and transient pans. displayedOffset clamps it to
    // the 3x bound of 800, 600, so 2000 becomes 800 and −10 stays.
    QCOMPARE(loupe.combinedOffset(), QPointF(2000, -10));
    QCOMPARE(loupe.displayedOffset(viewport), QPointF(800, -10));
    QCOMPARE(loupe.state().offset, QPointF());

    // A cancelled gesture leaves the committed state as it was.
    loupe.cancelGestures();
    QCOMPARE(loupe.effectiveScale(), 2.0);
    QCOMPARE(loupe.displayedOffset(viewport), QPointF());

    // A shrunk window: the stored pan stays until the next commit, the drawn one fits.
    loupe.endTranslation({400, 300}, viewport);
    // Over 400 by 300 the 2x bound is 200, 150. Only the drawn offset is clamped; the stored one
    // is not rewritten.
    QCOMPARE(loupe.displayedOffset(QSizeF(400, 300)), QPointF(200, 150));
    QCOMPARE(loupe.state().offset, QPointF(400, 300));
}

void TestPhotoLoupeModel::gesturesDoNothingWhileTheLoupeIsOff()
{
    const QSizeF viewport(800, 600);
    // With the loupe off, appear() leaves the model at 1x.
    PhotoLoupeModel loupe(false);
    loupe.appear();
    loupe.changeMagnification(3);
    loupe.changeTranslation({100, 100});
    QCOMPARE(loupe.effectiveScale(), 1.0);
    QCOMPARE(loupe.combinedOffset(), QPointF());
    loupe.endMagnification(3, viewport);
    loupe.endTranslation({100, 100}, viewport);
    // With the loupe off, a double click reports no transition and changes nothing.
    QCOMPARE(loupe.doubleClick(viewport), PhotoLoupeTransition::none);
    QCOMPARE(loupe.state(), (PhotoLoupeState{1, {}}));
}

void TestPhotoLoupeModel::switchingTheLoupeOrThePhoto()
{
    const QSizeF viewport(800, 600);
    PhotoLoupeModel loupe(false, QStringLiteral("/p/a.jpg"));
    loupe.appear();
    QCOMPARE(loupe.state(), (PhotoLoupeState{1, {}}));

    // setEnabled returns whether the setting changed. Turning the loupe on moves the model from 1x
    // to 2x, and a repeated call returns false.
    QVERIFY(loupe.setEnabled(true));
    QCOMPARE(loupe.state(), (PhotoLoupeState{2, {}}));
    QVERIFY(!loupe.setEnabled(true));

    // Another photo at 3x keeps 3x and centres.
    loupe.setScale(3, viewport);
    loupe.endTranslation({500, 200}, viewport);
    // A different photo ID keeps the committed scale but resets the pan to the centre.
    loupe.setPhotoID(QStringLiteral("/p/b.jpg"));
    QCOMPARE(loupe.state(), (PhotoLoupeState{3, {}}));
    // The same photo again changes nothing.
    loupe.endTranslation({500, 200}, viewport);
    loupe.setPhotoID(QStringLiteral("/p/b.jpg"));
    QCOMPARE(loupe.state(), (PhotoLoupeState{3, {500, 200}}));

    // Switching off mid-pinch drops the pinch and returns to fitted and centred.
    loupe.changeMagnification(1.3);
    // Turning the loupe off returns to 1x centred and clears the pending pinch factor.
    QVERIFY(loupe.setEnabled(false));
    QCOMPARE(loupe.state(), (PhotoLoupeState{1, {}}));
    QCOMPARE(loupe.transientMagnification(), 1.0);
}

void TestPhotoLoupeModel::zoomBarReadsTheCommittedScale()
{
    const QSizeF viewport(800, 600);
    PhotoLoupeModel loupe(true);
    loupe.appear();
    loupe.setScale(1, viewport);
    // At 1x zooming out is unavailable. At 4x, checked below, zooming in is unavailable.
    QVERIFY(!loupe.canZoomOut());
    QVERIFY(loupe.canZoomIn());
    loupe.setScale(2.5, viewport);
    QCOMPARE(loupe.zoomPercent(), qint64(250));
    // A pinch in progress is not what the bar shows.
    loupe.changeMagnification(1.5);
    // zoomPercent follows only the committed scale, so the pending factor of 1.5 does not show.
    QCOMPARE(loupe.zoomPercent(), qint64(250));
    loupe.setScale(4, viewport);
    QVERIFY(loupe.canZoomOut());
    QVERIFY(!loupe.canZoomIn());
    loupe.setScale(1.333, viewport);
    // 1.333 × 100 = 133.3, reported as 133.
    QCOMPARE(loupe.zoomPercent(), qint64(133));
}

QTEST_GUILESS_MAIN(TestPhotoLoupeModel)
#include "tst_photoloupemodel.moc"
