/*
 * Fades a widget together with its drop shadow by scaling the painter's opacity in draw().
 * setShown() animates that opacity between 0 and 1, repainting on each step. The widget is shown
 * before a fade-in begins and hidden once a fade-out ends.
 */
#include "imaging/FadingShadowEffect.h"

#include <QPainter>
#include <QVariantAnimation>
#include <QWidget>

FadingShadowEffect::FadingShadowEffect(QWidget *widget, double shadowOpacity, double radius,
                                       double dy)
    : QGraphicsDropShadowEffect(widget), m_widget(widget), m_animation(new QVariantAnimation(this))
{
    QColor shadow(Qt::black);
    // With a radius of 0 the shadow is transparent and unmoved, leaving only the fading.
    shadow.setAlphaF(float(radius > 0 ? shadowOpacity : 0));
    setColor(shadow);
    setBlurRadius(radius * 2);
    setOffset(0, radius > 0 ? dy : 0);
    m_animation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_opacity = value.toDouble();
        update();
    });
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        if (!m_shown)
            m_widget->hide();
    });
    m_shown = !widget->isHidden();
    widget->setGraphicsEffect(this);
}

void FadingShadowEffect::setShown(bool shown, int milliseconds)
{
    // Returns early only when the state already holds and no fade is running; a widget hidden
    // elsewhere while meant shown is shown again.
    if (shown == m_shown && (shown ? !m_widget->isHidden() : true) &&
        m_animation->state() != QAbstractAnimation::Running)
        return;
    m_shown = shown;
    m_animation->stop();
    const qreal target = shown ? 1 : 0;
    // With 0 ms, or when hiding a widget already hidden, nothing is animated.
    if (milliseconds <= 0 || (!shown && m_widget->isHidden())) {
        m_opacity = target;
        m_widget->setVisible(shown);
        update();
        return;
    }
    if (shown && m_widget->isHidden()) {
        m_opacity = 0;
        m_widget->show();
    }
    m_animation->setDuration(milliseconds);
    // Starting from the current opacity lets a reversed fade continue from 0.4 rather than jump.
    m_animation->setStartValue(m_opacity);
    m_animation->setEndValue(target);
    m_animation->start();
}

void FadingShadowEffect::draw(QPainter *painter)
{
    // A fully faded widget draws nothing, shadow included.
    if (m_opacity <= 0)
        return;
    painter->save();
    painter->setOpacity(painter->opacity() * m_opacity);
    QGraphicsDropShadowEffect::draw(painter);
    painter->restore();
}
