/*
 * Drives a shown PhotoLoupeViewport with synthesised mouse, wheel and native zoom gesture events.
 * It then checks the model it exposes, its content transform, the zoom bar's child controls (found
 * by object name), the slider's accessibility interface, and the order and transform of its
 * painters. Each test gets a fresh 800 by 600 viewport from init with the loupe on, so it starts
 * at 2x centred; cleanup deletes it. The helpers deliver events with sendEvent, so each event is
 * handled before the helper returns and the checks can follow at once.
 */
#include "review/PhotoLoupeViewport.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QSlider>
#include <QTest>
#include <QWheelEvent>

class TestPhotoLoupeViewport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void dragPansOnlyPastTheThreshold();
    void ctrlWheelAndPinchMagnify();
    void doubleClickTogglesBetweenFittedAndDouble();
    void loupeOffIgnoresEveryGesture();
    void zoomBarStepsAndFits();
    void zoomBarTakesTheClicksThatLandOnIt_data();
    void zoomBarTakesTheClicksThatLandOnIt();
    void zoomSliderSpeaksItsPercentage_data();
    void zoomSliderSpeaksItsPercentage();
    void overlayLayerZoomsWithThePhoto();

private:
    // Owned by the test. It is created in init and deleted in cleanup, so no state carries over
    // between tests.
    PhotoLoupeViewport *m_loupe = nullptr;
};

namespace {

// The event's button is always the left one; buttons gives the held state. The global position is
// derived from the widget so both coordinates agree.
void mouse(QWidget *widget, QEvent::Type type, QPointF position, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, position, widget->mapToGlobal(position), Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

void drag(QWidget *widget, QPointF from, QPointF to)
{
    mouse(widget, QEvent::MouseButtonPress, from, Qt::LeftButton);
    mouse(widget, QEvent::MouseMove, to, Qt::LeftButton);
    // The release reports no held buttons, because the left button is up once it is released.
    mouse(widget, QEvent::MouseButtonRelease, to, Qt::NoButton);
}

// Sends a vertical wheel step at the widget centre. A delta of 120 is one standard wheel notch.
// The return value tells the caller whether the viewport consumed the event.
bool wheel(QWidget *widget, int angle, Qt::KeyboardModifiers modifiers)
{
    const QPointF centre(widget->width() / 2.0, widget->height() / 2.0);
    QWheelEvent event(centre, widget->mapToGlobal(centre), QPoint(), QPoint(0, angle), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(widget, &event);
    return event.isAccepted();
}

// Sends a native gesture at the widget centre. The test data show zoom values compounding as
// factors of 1 + value: from 1x, values of 1.0 and then 0.5 give 2 × 1.5 = 3x.
void gesture(QWidget *widget, Qt::NativeGestureType type, double value)
{
    const QPointF centre(widget->width() / 2.0, widget->height() / 2.0);
    QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, centre, centre,
                              widget->mapToGlobal(centre), value, QPointF());
    QCoreApplication::sendEvent(widget, &event);
}

} // namespace

void TestPhotoLoupeViewport::init()
{
    m_loupe = new PhotoLoupeViewport;
    // Zero animation durations let each check read the final state right after the event.
    m_loupe->setAnimationDurations(0, 0);
    m_loupe->resize(800, 600);
    m_loupe->setPhotoID(QStringLiteral("/p/a.jpg"));
    m_loupe->setLoupeEnabled(true);
    m_loupe->show();
    // The mapToGlobal calls in the helpers and the painting test need the window to be shown and
    // exposed first.
    QVERIFY(QTest::qWaitForWindowExposed(m_loupe));
}

void TestPhotoLoupeViewport::cleanup()
{
    delete m_loupe;
}

void TestPhotoLoupeViewport::dragPansOnlyPastTheThreshold()
{
    QCOMPARE(m_loupe->model().state(), (PhotoLoupeState{2, {}}));
    // The accessible name depends on the loupe being on; the loupe-off test expects a different
    // name.
    QCOMPARE(m_loupe->accessibleName(), QStringLiteral("Photo loupe"));

    // A press that wanders 1.5 points is a click, not a pan.
    drag(m_loupe, {400, 300}, {401.5, 300});
    QCOMPARE(m_loupe->model().state().offset, QPointF());

    // While the drag runs only the drawn pan moves, stopped at the bound of 2x.
    mouse(m_loupe, QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton);
    mouse(m_loupe, QEvent::MouseMove, {700, 150}, Qt::LeftButton);
    QCOMPARE(m_loupe->model().state().offset, QPointF());
    QCOMPARE(m_loupe->contentTransform().map(QPointF(400, 300)), QPointF(800, 350));
    mouse(m_loupe, QEvent::MouseButtonRelease, {700, 150}, Qt::NoButton);
    // The release commits the clamped pan and clears the transient one.
    QCOMPARE(m_loupe->model().state().offset, QPointF(400, 50));
    QCOMPARE(m_loupe->model().transientTranslation(), QPointF());
}

void TestPhotoLoupeViewport::ctrlWheelAndPinchMagnify()
{
    // A plain wheel scrolls whatever is behind; Ctrl + wheel magnifies.
    QVERIFY(!wheel(m_loupe, 120, Qt::NoModifier));
    QCOMPARE(m_loupe->model().state().scale, 2.0);
    QVERIFY(wheel(m_loupe, 120, Qt::ControlModifier));
    // One notch with Ctrl raises the scale from 2.0 to 2.2.
    QCOMPARE(m_loupe->model().state().scale, 2.2);
    QVERIFY(wheel(m_loupe, -240, Qt::ControlModifier));
    QVERIFY(m_loupe->model().state().scale < 2.0);

    // The desktop's pinch: transient while it runs, committed once at its end.
    m_loupe->controls()
        ->findChild<QAbstractButton *>(QStringLiteral("brinvale.loupe-fit"))
        ->click();
    // The fit button brings the scale to 1x, so the pinch that follows starts from a known scale.
    QCOMPARE(m_loupe->model().state().scale, 1.0);
    gesture(m_loupe, Qt::BeginNativeGesture, 0);
    gesture(m_loupe, Qt::ZoomNativeGesture, 1.0);
    gesture(m_loupe, Qt::ZoomNativeGesture, 0.5);
    QCOMPARE(m_loupe->model().effectiveScale(), 3.0);
    QCOMPARE(m_loupe->model().state().scale, 1.0);
    gesture(m_loupe, Qt::ZoomNativeGesture, 1.0);
    // A further factor of 2 would give 6x; the drawn scale stops at 4x.
    QCOMPARE(m_loupe->model().effectiveScale(), 4.0);
    gesture(m_loupe, Qt::EndNativeGesture, 0);
    // Only the end of the gesture stores the scale, and it resets the transient factor to 1.
    QCOMPARE(m_loupe->model().state(), (PhotoLoupeState{4, {}}));
    QCOMPARE(m_loupe->model().transientMagnification(), 1.0);
}

void TestPhotoLoupeViewport::doubleClickTogglesBetweenFittedAndDouble()
{
    drag(m_loupe, {400, 300}, {600, 500});
    // The 200, 200 move lies inside the 2x bound of 400, 300, so it is stored in full.
    QCOMPARE(m_loupe->model().state(), (PhotoLoupeState{2, {200, 200}}));
    // At 2x a double click returns to 1x centred; at 1x, checked below, it returns to 2x centred.
    QTest::mouseDClick(m_loupe, Qt::LeftButton, {}, QPoint(400, 300));
    QCOMPARE(m_loupe->model().state(), (PhotoLoupeState{1, {}}));
    QTest::mouseDClick(m_loupe, Qt::LeftButton, {}, QPoint(400, 300));
    QCOMPARE(m_loupe->model().state(), (PhotoLoupeState{2, {}}));
}

void TestPhotoLoupeViewport::loupeOffIgnoresEveryGesture()
{
    // Turning the loupe off resets to 1x, hides the zoom bar and changes the accessible name.
    m_loupe->setLoupeEnabled(false);
    QCOMPARE(m_loupe->model().state(), (PhotoLoupeState{1, {}}));
    QVERIFY(m_loupe->controls()->isHidden());
    QCOMPARE(m_loupe->accessibleName(), QStringLiteral("Photo preview"));
    drag(m_loupe, {100, 100}, {300, 300});
    QVERIFY(!wheel(m_loupe, 240, Qt::ControlModifier));
    gesture(m_loupe, Qt::BeginNativeGesture, 0);
    gesture(m_loupe, Qt::ZoomNativeGesture, 1.0);
    gesture(m_loupe, Qt::EndNativeGesture, 0);
    QTest::mouseDClick(m_loupe, Qt::LeftButton, {}, QPoint(400, 300));
    QCOMPARE(m_loupe->model().state(), (PhotoLoupeState{1, {}}));
    // An identity transform means the photo is drawn fitted and unpanned.
    QCOMPARE(m_loupe->contentTransform(), QTransform());
}

void TestPhotoLoupeViewport::zoomBarStepsAndFits()
{
    auto *controls = m_loupe->controls();
    QVERIFY(controls->isVisible());
    // Bottom-trailing, 12 inside the corner.
    QCOMPARE(controls->geometry().bottomRight(), QPoint(800 - 13, 600 - 13));
    auto *out = controls->findChild<QAbstractButton *>(QStringLiteral("brinvale.loupe-zoom-out"));
    auto *in = controls->findChild<QAbstractButton *>(QStringLiteral("brinvale.loupe-zoom-in"));
    auto *fit = controls->findChild<QAbstractButton *>(QStringLiteral("brinvale.loupe-fit"));
    auto *slider = controls->findChild<QSlider *>(QStringLiteral("brinvale.loupe-zoom-slider"));
    QVERIFY(out && in && fit && slider);

    // The slider counts quarters: one zoom-in step from 2x gives 2.25x, which is slider value 9.
    in->click();
    QCOMPARE(m_loupe->model().state().scale, 2.25);
    QCOMPARE(slider->value(), 9);
    slider->setValue(10);
    QCOMPARE(m_loupe->model().state().scale, 2.5);
    QCOMPARE(QAccessible::queryAccessibleInterface(slider)->text(QAccessible::Value),
             QStringLiteral("250 percent"));
    // Slider value 16 is 4x, where zoom-in is disabled.
    slider->setValue(16);
    QVERIFY(!in->isEnabled());
    QVERIFY(out->isEnabled());
    drag(m_loupe, {400, 300}, {0, 0});
    fit->click();
    QCOMPARE(m_loupe->model().state(), (PhotoLoupeState{1, {}}));
    // At 1x zoom-out is disabled while fit stays enabled. Clicking a disabled button does nothing,
    // so the scale stays at 1.
    QVERIFY(!out->isEnabled());
    QVERIFY(fit->isEnabled());
    out->click();
    QCOMPARE(m_loupe->model().state().scale, 1.0);
}

// An empty target means the bar widget itself, hit at 3, 3 inside its padding.
void TestPhotoLoupeViewport::zoomBarTakesTheClicksThatLandOnIt_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("doubleClick");
    // The bar's padding, between its edge and the first button, and a disabled button.
    QTest::newRow("double click on the padding") << QString() << true;
    QTest::newRow("drag from the padding") << QString() << false;
    QTest::newRow("double click on a disabled button") << "brinvale.loupe-zoom-in" << true;
    QTest::newRow("drag from a disabled button") << "brinvale.loupe-zoom-in" << false;
}

void TestPhotoLoupeViewport::zoomBarTakesTheClicksThatLandOnIt()
{
    QFETCH(QString, target);
    QFETCH(bool, doubleClick);
    auto *controls = m_loupe->controls();
    // The bar has one slider, so the first QSlider found is the zoom slider.
    controls->findChild<QSlider *>()->setValue(16); // 4x: zoom in is disabled
    const PhotoLoupeState before = m_loupe->model().state();
    QWidget *widget = target.isEmpty() ? static_cast<QWidget *>(controls)
                                       : controls->findChild<QWidget *>(target);
    QVERIFY(widget && (target.isEmpty() || !widget->isEnabled()));
    const QPoint at = target.isEmpty() ? QPoint(3, 3) : widget->rect().center();
    if (doubleClick)
        QTest::mouseDClick(widget, Qt::LeftButton, {}, at);
    else
        drag(widget, at, at - QPointF(150, 120));
    // At 4x a double click would toggle the zoom and a drag would pan. An unchanged state
    // therefore shows that the bar took these events.
    QCOMPARE(m_loupe->model().state(), before);
}

// The accessible value is the slider's quarters × 25: 4 gives 100, 10 gives 250 and 16 gives 400.
void TestPhotoLoupeViewport::zoomSliderSpeaksItsPercentage_data()
{
    QTest::addColumn<int>("quarters");
    QTest::addColumn<QString>("spoken");
    QTest::addColumn<double>("value");
    QTest::newRow("1x") << 4 << "100 percent" << 100.0;
    QTest::newRow("2.5x") << 10 << "250 percent" << 250.0;
    QTest::newRow("4x") << 16 << "400 percent" << 400.0;
}

void TestPhotoLoupeViewport::zoomSliderSpeaksItsPercentage()
{
    QFETCH(int, quarters);
    QFETCH(QString, spoken);
    QFETCH(double, value);
    auto *slider = m_loupe->controls()->findChild<QSlider *>();
    slider->setValue(quarters);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(slider);
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::Slider);
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Zoom"));
    QCOMPARE(accessible->text(QAccessible::Value), spoken);
    QAccessibleValueInterface *values = accessible->valueInterface();
    QVERIFY(values);
    QCOMPARE(values->currentValue().toDouble(), value);
    QCOMPARE(values->minimumValue().toDouble(), 100.0);
    QCOMPARE(values->maximumValue().toDouble(), 400.0);
    QCOMPARE(values->minimumStepSize().toDouble(), 25.0);
    // A screen reader that sets the value moves the zoom.
    values->setCurrentValue(300);
    QCOMPARE(m_loupe->model().state().scale, 3.0);
}

void TestPhotoLoupeViewport::overlayLayerZoomsWithThePhoto()
{
    // The top layer is drawn after the photo layers with the same transform.
    QStringList order;
    QTransform overlayTransform;
    // The content painter only records its turn, so the test can check that the overlay comes
    // after it.
    m_loupe->setContentPainter(
        [&](QPainter &, const QRectF &) { order << QStringLiteral("photo"); });
    m_loupe->setOverlayPainter([&](QPainter &painter, const QRectF &frame) {
        order << QStringLiteral("overlay");
        overlayTransform = painter.transform();
        // The overlay receives the whole widget as its frame.
        QCOMPARE(frame, QRectF(0, 0, 800, 600));
    });
    m_loupe->repaint();
    QCOMPARE(order, (QStringList{QStringLiteral("photo"), QStringLiteral("overlay")}));
    // At 2x about the centre, 400, 300 stays fixed and 0, 0 maps to (0 − 400) × 2 + 400 = −400,
    // and likewise −300.
    QCOMPARE(overlayTransform.map(QPointF(400, 300)), QPointF(400, 300));
    QCOMPARE(overlayTransform.map(QPointF(0, 0)), QPointF(-400, -300));
}

// QTEST_MAIN creates a full QApplication, which widgets need, unlike the GUI-less main in the
// model tests.
QTEST_MAIN(TestPhotoLoupeViewport)
#include "tst_photoloupeviewport.moc"
