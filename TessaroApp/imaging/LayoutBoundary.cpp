#include "imaging/LayoutBoundary.h"

#include <QEvent>

LayoutBoundary::LayoutBoundary(QWidget *content, QWidget *parent)
    : QWidget(parent), m_content(content)
{
    m_content->setParent(this);
    m_content->installEventFilter(this);
    takeWishes();
    // Hidden on purpose, the content keeps the boundary hidden; otherwise both show with
    // the parent.
    if (m_content->testAttribute(Qt::WA_WState_ExplicitShowHide) &&
        m_content->testAttribute(Qt::WA_WState_Hidden))
        hide();
}

bool LayoutBoundary::hasHeightForWidth() const
{
    return m_content && m_content->hasHeightForWidth();
}

int LayoutBoundary::heightForWidth(int width) const
{
    return m_content ? m_content->heightForWidth(width) : -1;
}

bool LayoutBoundary::takeWishes()
{
    if (!m_content)
        return false;
    const QSize hint = m_content->sizeHint();
    const QSize minimumHint = m_content->minimumSizeHint();
    const bool changed = hint != m_hint || minimumHint != m_minimumHint;
    m_hint = hint;
    m_minimumHint = minimumHint;
    // Each of these tells the layout around by itself when it changes.
    if (minimumSize() != m_content->minimumSize())
        setMinimumSize(m_content->minimumSize());
    if (maximumSize() != m_content->maximumSize())
        setMaximumSize(m_content->maximumSize());
    if (sizePolicy() != m_content->sizePolicy())
        setSizePolicy(m_content->sizePolicy());
    return changed;
}

bool LayoutBoundary::event(QEvent *event)
{
    // The content asks for a new layout of its parent: only a change of its wishes goes on
    // up. Its own layout lays it out again inside the room it has.
    if (event->type() == QEvent::LayoutRequest && takeWishes())
        updateGeometry();
    return QWidget::event(event);
}

bool LayoutBoundary::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_content) {
        // Hidden or shown by its owner, the content takes its room with it.
        if (event->type() == QEvent::HideToParent)
            hide();
        else if (event->type() == QEvent::ShowToParent) {
            if (takeWishes())
                updateGeometry();
            show();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void LayoutBoundary::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_content)
        m_content->setGeometry(rect());
}
