/*
 * Draws a thin divider line in a 7-point strip and turns horizontal drags on it into width changes
 * for the inspector. A left press records the pointer's global x. The first move of at least a
 * point reads the current width through the `width` callback. Every move after that passes that
 * starting width and the distance moved to InspectorGeometry::draggedInspectorWidth and hands the
 * result to `setWidth`. Release clears both, so a move with no press falls through to QWidget.
 * Hovering only changes the line's opacity.
 */
#include "imaging/InspectorResizeHandle.h"

#include "common/TessaroLocalization.h"
#include "imaging/InspectorGeometry.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

InspectorResizeHandle::InspectorResizeHandle(std::function<double()> width,
                                             std::function<void(double)> setWidth, QWidget *parent)
    : QWidget(parent), m_width(std::move(width)), m_setWidth(std::move(setWidth))
{
    setObjectName(QStringLiteral("brinvale.inspector-resize-handle"));
    setFixedWidth(7);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    setAttribute(Qt::WA_Hover);
    setToolTip(TessaroLocalization::string(QStringLiteral("Resize photo details")));
}

void InspectorResizeHandle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QColor line = palette().color(QPalette::Mid);
    line.setAlphaF(m_hovering ? 1.0f : 0.72f);
    painter.fillRect(QRectF(width() / 2.0 - 0.5, 0, 1, height()), line);
}

void InspectorResizeHandle::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    m_hovering = true;
    update();
}

void InspectorResizeHandle::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_hovering = false;
    update();
}

void InspectorResizeHandle::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // The handle moves with the inspector while dragged: measure in global coordinates.
    m_pressX = event->globalPosition().x();
    // Clears any starting width left over, so the width is read afresh once this press turns into
    // a drag.
    m_startingWidth.reset();
}

void InspectorResizeHandle::mouseMoveEvent(QMouseEvent *event)
{
    // No left press is recorded, so this move is not a drag.
    if (!m_pressX)
        return QWidget::mouseMoveEvent(event);
    const double translation = event->globalPosition().x() - *m_pressX;
    if (!m_startingWidth) {
        // A drag begins once the pointer has moved a point; a click changes nothing.
        if (std::abs(translation) < 1)
            return;
        // Read once per drag; later moves measure from this width and the press point, e.g. a
        // width of 300 and a move of -20 both come from the same origin.
        m_startingWidth = m_width();
    }
    m_setWidth(InspectorGeometry::draggedInspectorWidth(*m_startingWidth, translation));
}

void InspectorResizeHandle::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    m_pressX.reset();
    m_startingWidth.reset();
}

void InspectorResizeHandle::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        setToolTip(TessaroLocalization::string(QStringLiteral("Resize photo details")));
}
