/*
 * Wraps PhotoLoupeModel in a widget that paints the photo layers and the overlay through a
 * transform built from the model, eased by a 0-to-1 animation between a start state and the
 * model's committed state. Mouse, wheel and native pinch events feed the model's transient and end
 * calls. Each change that commits goes through commit(), which picks a duration, restarts the
 * animation from what is drawn and updates the zoom bar. The zoom bar's buttons and slider only
 * ask for a scale through a callback; the viewport clamps it in the model and pushes the result
 * back with setScale.
 */
#include "review/PhotoLoupeViewport.h"

#include "common/TessaroLocalization.h"
#include "imaging/FadingShadowEffect.h"
#include "platform/SystemSymbols.h"
#include "review/ReviewViewStyle.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QSlider>
#include <QToolButton>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <cmath>

namespace {

// Looks up the localized form of an English string.
QString text(const char *english)
{
    return TessaroLocalization::string(QString::fromUtf8(english));
}

// One wheel notch with Ctrl held magnifies like a short pinch.
constexpr double wheelNotchMagnification = 1.1;

// Linear blend of scale and offset: halfway (t = 0.5) from scale 1 to 2 gives 1.5, and the offset
// moves halfway too.
PhotoLoupeState interpolated(const PhotoLoupeState &from, const PhotoLoupeState &to, double t)
{
    return {from.scale + (to.scale - from.scale) * t, from.offset + (to.offset - from.offset) * t};
}

// A borderless 22x22 button with a white 14-point symbol that never takes keyboard focus, so
// clicks do not pull focus from the stage.
QToolButton *zoomButton(const QString &objectName, const QString &symbol)
{
    auto *button = new QToolButton;
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    button->setFixedSize(22, 22);
    button->setIconSize(QSize(14, 14));
    button->setIcon(SystemSymbols::icon(symbol, Qt::white, 14));
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// The slider counts quarter steps: 4 is 1x, 16 is 4x.
constexpr int quartersPerScale = 4;
// One slider quarter step equals 25 percent of zoom.
constexpr int percentPerQuarter = 25;

class ZoomSlider : public QSlider
{
public:
    // Its own type so the accessibility factory can pick out this slider by dynamic_cast and leave
    // every other slider to Qt's default.
    ZoomSlider() : QSlider(Qt::Horizontal) {}
};

// What a screen reader hears of the zoom slider: the zoom in percent, as the
// bar's other texts say it, instead of the slider's count of quarter steps.
class ZoomSliderAccessible : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    explicit ZoomSliderAccessible(QSlider *slider) : QAccessibleWidget(slider, QAccessible::Slider)
    {}

    // Answers the value interface itself so screen readers read and set percent; every other
    // interface comes from the widget base.
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return TessaroLocalization::format(QStringLiteral("%lld percent"),
                                               {qint64(percent(slider()->value()))});
        return QAccessibleWidget::text(kind);
    }
    QVariant currentValue() const override { return percent(slider()->value()); }
    // Percent is turned back into quarters: 150 percent gives 6, and the slider's valueChanged
    // then asks for 1.5x.
    void setCurrentValue(const QVariant &value) override
    {
        slider()->setValue(int(std::lround(value.toDouble() / percentPerQuarter)));
    }
    QVariant maximumValue() const override { return percent(slider()->maximum()); }
    QVariant minimumValue() const override { return percent(slider()->minimum()); }
    QVariant minimumStepSize() const override { return percentPerQuarter; }

private:
    // 4 quarters are 100 percent and 16 are 400.
    static int percent(int quarters) { return quarters * percentPerQuarter; }
    QSlider *slider() const { return static_cast<QSlider *>(widget()); }
};

// Returning null for anything else lets Qt build its usual interface.
QAccessibleInterface *zoomSliderAccessible(const QString &, QObject *object)
{
    if (auto *slider = dynamic_cast<ZoomSlider *>(object))
        return new ZoomSliderAccessible(slider);
    return nullptr;
}

} // namespace

PhotoLoupeViewport::PhotoLoupeViewport(QWidget *parent)
    : QWidget(parent), m_controls(new PhotoLoupeControls(this)),
      m_animation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("brinvale.photo-loupe"));
    setAttribute(Qt::WA_AcceptTouchEvents);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setEasingCurve(QEasingCurve::InOutQuad);
    // Each animation frame only repaints; contentTransform reads the current value.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this] { update(); });
    // A scale asked for by the zoom bar is clamped by the model and eased with the zoom bar's
    // duration.
    m_controls->setOnSetScale([this](double scale) {
        const PhotoLoupeState from = m_model.state();
        m_model.setScale(scale, viewportSize());
        commit(PhotoLoupeTransition::zoomBar, from);
    });
    // Runs the first pass even though the model already starts off, because m_hasFlag is still
    // false; it sets the accessible name, hides the bar and commits with no move.
    setLoupeEnabled(false);
}

void PhotoLoupeViewport::setContentPainter(LayerPainter painter)
{
    m_content = std::move(painter);
    update();
}

void PhotoLoupeViewport::setOverlayPainter(LayerPainter painter)
{
    m_overlay = std::move(painter);
    update();
}

void PhotoLoupeViewport::setAnimationDurations(int toggle, int zoomBar)
{
    m_toggleDuration = toggle;
    m_zoomBarDuration = zoomBar;
}

void PhotoLoupeViewport::setLoupeEnabled(bool enabled)
{
    // The same flag again (every update of the stage) must not cut a running drag.
    if (enabled == m_model.isEnabled() && m_hasFlag)
        return;
    m_hasFlag = true;
    const PhotoLoupeState from = m_model.state();
    const bool changed = m_model.setEnabled(enabled);
    // A press, drag or pinch under way belongs to the previous mode and is dropped.
    m_pressPosition.reset();
    m_dragging = false;
    m_pinch.reset();
    setAccessibleName(enabled ? text("Photo loupe") : text("Photo preview"));
    // Before the first appearance the state is set without a move, and the bar without a fade.
    const bool moves = changed && m_appeared;
    m_controls->setShown(enabled, moves ? m_toggleDuration : 0);
    commit(moves ? PhotoLoupeTransition::toggle : PhotoLoupeTransition::none, from);
}

void PhotoLoupeViewport::setPhotoID(const std::optional<QString> &photoID)
{
    if (photoID == m_model.photoID())
        return;
    m_model.setPhotoID(photoID);
    // Starting from the state just set means nothing animates; the pan simply jumps back to
    // centre.
    commit(PhotoLoupeTransition::none, m_model.state());
}

void PhotoLoupeViewport::commit(PhotoLoupeTransition transition, const PhotoLoupeState &from)
{
    // Only toggle and zoom bar changes are eased; every other change is drawn at once.
    const int duration = transition == PhotoLoupeTransition::toggle    ? m_toggleDuration
                         : transition == PhotoLoupeTransition::zoomBar ? m_zoomBarDuration
                                                                       : 0;
    // Interpolating toward the passed start state gives what is on screen now, so a new move
    // starts there instead of jumping.
    if (m_animation->state() == QAbstractAnimation::Running) {
        // A move under way continues from where it is drawn now.
        const PhotoLoupeState shown =
            interpolated(m_animationFrom, from, m_animation->currentValue().toDouble());
        m_animation->stop();
        m_animationFrom = shown;
    } else {
        m_animationFrom = from;
    }
    // No animation runs when the target equals the start, e.g. a zoom-in click already at 4x.
    if (duration > 0 && m_animationFrom != m_model.state()) {
        m_animation->setDuration(duration);
        m_animation->start();
    }
    refreshControls();
    update();
}

void PhotoLoupeViewport::refreshControls()
{
    m_controls->setScale(m_model.state().scale, m_model.zoomPercent());
}

QTransform PhotoLoupeViewport::contentTransform() const
{
    const QSizeF viewport = viewportSize();
    // Outside an animation the drawn scale and pan include the running pinch and drag.
    double scale = m_model.effectiveScale();
    QPointF offset = m_model.displayedOffset(viewport);
    if (m_animation->state() == QAbstractAnimation::Running) {
        const PhotoLoupeState shown =
            interpolated(m_animationFrom, m_model.state(), m_animation->currentValue().toDouble());
        scale = shown.scale;
        // During a move the interpolated pan is clamped against the interpolated scale, so the
        // photo keeps covering the viewport at each frame.
        offset = PhotoLoupeModel::clampedOffset(shown.offset, scale, viewport);
    }
    // Scales about the viewport centre, then shifts by the pan: at 800x600, scale 2 and offset
    // (100, 0), the centre (400, 300) lands at (500, 300) and the corner (0, 0) at (-300, -300).
    const QPointF centre(viewport.width() / 2, viewport.height() / 2);
    QTransform transform;
    transform.translate(centre.x() + offset.x(), centre.y() + offset.y());
    transform.scale(scale, scale);
    transform.translate(-centre.x(), -centre.y());
    return transform;
}

void PhotoLoupeViewport::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The clip keeps the magnified layers inside the viewport.
    painter.setClipRect(rect());
    painter.setTransform(contentTransform());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The layers draw into the unscaled rectangle; the painter's transform applies zoom and pan.
    const QRectF frame(rect());
    if (m_content)
        m_content(painter, frame);
    if (m_overlay)
        m_overlay(painter, frame);
}

void PhotoLoupeViewport::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_controls->adjustSize();
    const QSize bar = m_controls->sizeHint();
    // The bar sits at its preferred size, 12 points in from the right and bottom edges.
    m_controls->setGeometry(width() - 12 - bar.width(), height() - 12 - bar.height(), bar.width(),
                            bar.height());
}

void PhotoLoupeViewport::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The model's appear() runs only on the first show, so hiding and showing again keeps the
    // zoom.
    if (m_appeared)
        return;
    m_appeared = true;
    m_model.appear();
    commit(PhotoLoupeTransition::none, m_model.state());
}

bool PhotoLoupeViewport::event(QEvent *event)
{
    if (event->type() != QEvent::NativeGesture)
        return QWidget::event(event);
    auto *gesture = static_cast<QNativeGestureEvent *>(event);
    // With the loupe off, gestures get the default handling.
    if (!m_model.isEnabled())
        return QWidget::event(event);
    switch (gesture->gestureType()) {
    case Qt::BeginNativeGesture:
        m_pinch = 1.0;
        break;
    case Qt::ZoomNativeGesture:
        // Each step carries the change since the last one.
        m_pinch = m_pinch.value_or(1.0) * (1.0 + gesture->value());
        m_model.changeMagnification(*m_pinch);
        update();
        break;
    case Qt::EndNativeGesture:
        // An end with no pinch recorded is only accepted.
        if (m_pinch) {
            const PhotoLoupeState from = m_model.state();
            m_model.endMagnification(*m_pinch, viewportSize());
            m_pinch.reset();
            // No ease, since the pinch already showed the new scale as it ran.
            commit(PhotoLoupeTransition::none, from);
        }
        break;
    default:
        return QWidget::event(event);
    }
    event->accept();
    return true;
}

void PhotoLoupeViewport::mousePressEvent(QMouseEvent *event)
{
    if (!m_model.isEnabled() || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressPosition = event->position();
    m_dragging = false;
}

void PhotoLoupeViewport::mouseMoveEvent(QMouseEvent *event)
{
    // Moves with no left press recorded, or with the loupe off, go to the default handling.
    if (!m_pressPosition || !m_model.isEnabled())
        return QWidget::mouseMoveEvent(event);
    const QPointF translation = event->position() - *m_pressPosition;
    // Below 2 points of travel the press stays a click; once dragging starts, even small movements
    // pan.
    if (!m_dragging &&
        std::hypot(translation.x(), translation.y()) < PhotoLoupeModel::dragThreshold)
        return;
    m_dragging = true;
    m_model.changeTranslation(translation);
    update();
}

void PhotoLoupeViewport::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressPosition || event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    const QPointF translation = event->position() - *m_pressPosition;
    const bool dragged = m_dragging;
    m_pressPosition.reset();
    m_dragging = false;
    // A press that never passed the threshold commits nothing.
    if (dragged) {
        const PhotoLoupeState from = m_model.state();
        m_model.endTranslation(translation, viewportSize());
        commit(PhotoLoupeTransition::none, from);
    }
}

void PhotoLoupeViewport::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseDoubleClickEvent(event);
    const PhotoLoupeState from = m_model.state();
    // With the loupe off the model returns none and changes nothing, so this commit only refreshes
    // the bar.
    commit(m_model.doubleClick(viewportSize()), from);
}

void PhotoLoupeViewport::wheelEvent(QWheelEvent *event)
{
    // Ignored wheel events pass on to the parent, so plain scrolling still works.
    if (!m_model.isEnabled() || !(event->modifiers() & Qt::ControlModifier)) {
        event->ignore();
        return;
    }
    // 120 angle units make one notch; one notch up magnifies by 1.1, two down by 1.1^-2 ≈ 0.83.
    const double notches = event->angleDelta().y() / 120.0;
    if (notches == 0) {
        event->ignore();
        return;
    }
    // A mouse has no pinch: each wheel step is a pinch that begins and ends at once.
    const PhotoLoupeState from = m_model.state();
    m_model.endMagnification(std::pow(wheelNotchMagnification, notches), viewportSize());
    commit(PhotoLoupeTransition::none, from);
    event->accept();
}

PhotoLoupeControls::PhotoLoupeControls(QWidget *parent)
    : QWidget(parent),
      m_zoomOut(zoomButton(QStringLiteral("brinvale.loupe-zoom-out"), QStringLiteral("minus"))),
      m_slider(new ZoomSlider),
      m_zoomIn(zoomButton(QStringLiteral("brinvale.loupe-zoom-in"), QStringLiteral("plus"))),
      m_fit(zoomButton(QStringLiteral("brinvale.loupe-fit"),
                       QStringLiteral("arrow.down.right.and.arrow.up.left")))
{
    setObjectName(QStringLiteral("brinvale.loupe-controls"));
    // Clicks and drags on the bar, its padding and its disabled buttons
    // included, are the bar's: none reaches the photo beneath to zoom or pan it.
    setAttribute(Qt::WA_NoMousePropagation);
    // The factory is installed once per process, on the first bar built.
    static const bool accessible = [] {
        QAccessible::installFactory(zoomSliderAccessible);
        return true;
    }();
    Q_UNUSED(accessible);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(8);
    m_slider->setObjectName(QStringLiteral("brinvale.loupe-zoom-slider"));
    // Range 4 to 16 quarters covers 1x to 4x.
    m_slider->setRange(quartersPerScale, 4 * quartersPerScale);
    m_slider->setSingleStep(1);
    m_slider->setPageStep(1);
    m_slider->setFixedWidth(110);
    m_slider->setFocusPolicy(Qt::NoFocus);
    for (QWidget *item : {static_cast<QWidget *>(m_zoomOut), static_cast<QWidget *>(m_slider),
                          static_cast<QWidget *>(m_zoomIn), static_cast<QWidget *>(m_fit)})
        row->addWidget(item, 0, Qt::AlignVCenter);

    const auto ask = [this](double scale) {
        if (m_onSetScale)
            m_onSetScale(scale);
    };
    // The ±0.25 steps are not clamped here; the model's setScale clamps them, and the disabled
    // buttons stop clicks at the ends.
    connect(m_zoomOut, &QToolButton::clicked, this, [this, ask] { ask(m_scale - 0.25); });
    connect(m_zoomIn, &QToolButton::clicked, this, [this, ask] { ask(m_scale + 0.25); });
    connect(m_fit, &QToolButton::clicked, this, [ask] { ask(1); });
    // A value equal to the shown scale is not asked for again.
    connect(m_slider, &QSlider::valueChanged, this, [this, ask](int quarters) {
        if (double(quarters) / quartersPerScale != m_scale)
            ask(double(quarters) / quartersPerScale);
    });

    for (const auto &[button, label] :
         {std::pair{m_zoomOut, "Zoom out"}, std::pair{m_zoomIn, "Zoom in"},
          std::pair{m_fit, "Fit photo"}}) {
        button->setToolTip(text(label));
        button->setAccessibleName(text(label));
    }
    m_slider->setAccessibleName(text("Zoom"));
    m_fade = new FadingShadowEffect(this, 0.32, 12, 6);
    // Starts at 1x and 100 percent until the viewport reports its state.
    setScale(1, 100);
}

void PhotoLoupeControls::setShown(bool shown, int milliseconds)
{
    m_fade->setShown(shown, milliseconds);
}

void PhotoLoupeControls::setScale(double scale, qint64 percent)
{
    m_scale = scale;
    // The buttons are enabled from the committed scale, so each one goes grey at its limit.
    m_zoomOut->setEnabled(scale > PhotoLoupeModel::minimumScale);
    m_zoomIn->setEnabled(scale < PhotoLoupeModel::maximumScale);
    // The blocker keeps this programmatic move from firing valueChanged and asking for a scale
    // again.
    const QSignalBlocker quiet(m_slider);
    // Rounded to the nearest quarter: 1.3 * 4 = 5.2 shows as 5, that is 1.25x.
    m_slider->setValue(int(std::lround(scale * quartersPerScale)));
    // Screen readers are told the percent the model computed.
    QAccessibleValueChangeEvent spoken(m_slider, percent);
    QAccessible::updateAccessibility(&spoken);
}

void PhotoLoupeControls::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Draws the bar's rounded, translucent background.
    ReviewViewStyle::paintMaterial(painter, QRectF(rect()), 7, ReviewViewStyle::Material::ultraThin,
                                   true, 0.14);
}
