#pragma once

#include <QGraphicsDropShadowEffect>

class QVariantAnimation;
class QWidget;

// The soft shadow of a floating widget that also fades the widget with its
// shadow in and out: the one effect a widget can carry does both. Shown and
// hidden through setShown(), the widget eases in or out over the given time
// and is hidden once it has faded out; 0 ms switches at once.
class FadingShadowEffect : public QGraphicsDropShadowEffect
{
public:
    // Installs itself on `widget`, with a shadow of black at `shadowOpacity`
    // blurred over `radius` points and moved `dy` down; `radius` 0: no shadow.
    FadingShadowEffect(QWidget *widget, double shadowOpacity, double radius, double dy);

    void setShown(bool shown, int milliseconds);
    bool isShown() const { return m_shown; }
    qreal opacity() const { return m_opacity; }

protected:
    void draw(QPainter *painter) override;

private:
    QWidget *m_widget;
    QVariantAnimation *m_animation;
    qreal m_opacity = 1;
    bool m_shown = true;
};
