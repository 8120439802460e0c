#include "review/ReviewNoticeCard.h"

#include "review/ReviewViewStyle.h"

#include <QPainter>

ReviewNoticeCard::ReviewNoticeCard(std::chrono::milliseconds autoHideDelay, double borderOpacity,
                                   QWidget *parent)
    : QWidget(parent), m_timer(new ReviewNoticeTimer(autoHideDelay, this)),
      m_borderOpacity(borderOpacity)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    hide();
}

void ReviewNoticeCard::showNotice()
{
    const std::optional<QString> key = noticeKey();
    if (key)
        adjustSize();
    setVisible(key.has_value());
    m_timer->setKey(key);
}

void ReviewNoticeCard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Back on screen: a full wait for the notice still shown.
    m_timer->setKey(noticeKey());
}

void ReviewNoticeCard::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Off screen the wait ends without asking for anything.
    if (!isVisible())
        m_timer->setKey(std::nullopt);
}

void ReviewNoticeCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    ReviewViewStyle::paintMaterial(painter, QRectF(rect()), 8, ReviewViewStyle::Material::regular,
                                   ReviewViewStyle::isDark(palette()), m_borderOpacity);
}
