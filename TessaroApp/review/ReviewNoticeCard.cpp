#include "review/ReviewNoticeCard.h"

#include "review/ReviewViewStyle.h"

#include <QEvent>
#include <QPainter>

ReviewNoticeCard::ReviewNoticeCard(std::chrono::milliseconds autoHideDelay, double borderOpacity,
                                   QWidget *parent)
    : QWidget(parent), m_timer(new ReviewNoticeTimer(autoHideDelay, this)),
      m_borderOpacity(borderOpacity)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (parent)
        parent->installEventFilter(this);
    hide();
}

void ReviewNoticeCard::place()
{
    if (QWidget *area = parentWidget())
        placeIn(area->rect());
}

bool ReviewNoticeCard::eventFilter(QObject *watched, QEvent *event)
{
    // The widget the card floats over has its own size only once it is laid
    // out; a card placed before then would keep a place measured in a
    // rectangle that no longer exists.
    if (watched == parentWidget() && event->type() == QEvent::Resize && !isHidden())
        place();
    return QWidget::eventFilter(watched, event);
}

void ReviewNoticeCard::showNotice()
{
    const std::optional<QString> key = noticeKey();
    if (key) {
        adjustSize();
        place();
        // Over whatever the view has added since it made the card.
        raise();
    }
    setVisible(key.has_value());
    m_timer->setKey(key);
}

void ReviewNoticeCard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    place();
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
