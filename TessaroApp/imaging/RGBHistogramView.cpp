/*
 * Draws a PhotoHistogram as three filled channel shapes in a rounded, nearly opaque black frame.
 * setHistogram stores a new histogram and schedules a repaint; paintEvent clips to the rounded
 * frame, fills it, draws blue, green then red with screen blending, and outlines the frame last.
 */
#include "imaging/RGBHistogramView.h"

#include "common/TessaroLocalization.h"
#include "imaging/InspectorGeometry.h"

#include <QPainter>
#include <QPainterPath>

RGBHistogramView::RGBHistogramView(const PhotoHistogram &histogram, QWidget *parent)
    : QWidget(parent), m_histogram(histogram)
{
    setAccessibleName(TessaroLocalization::string(QStringLiteral("RGB Histogram")));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void RGBHistogramView::setHistogram(const PhotoHistogram &histogram)
{
    if (histogram == m_histogram)
        return;
    m_histogram = histogram;
    update();
}

void RGBHistogramView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect());
    QPainterPath rounded;
    rounded.addRoundedRect(frame, 5, 5);
    painter.setClipPath(rounded);
    // 0.88 × 255 rounds to an alpha of 224.
    painter.fillRect(frame, QColor(0, 0, 0, qRound(0.88 * 255)));

    // One shared maximum scales all three channels so their heights compare; an all-zero histogram
    // draws the frame alone.
    const quint32 maximum = m_histogram.maximumCount();
    if (maximum > 0) {
        // Screen blending only lightens, so overlapping channels brighten towards white instead of
        // covering one another.
        painter.setCompositionMode(QPainter::CompositionMode_Screen);
        painter.setPen(Qt::NoPen);
        const struct
        {
            const PhotoHistogram::Channel *bins;
            QColor colour;
        } channels[] = {{&m_histogram.blue, QColor(10, 132, 255)},
                        {&m_histogram.green, QColor(48, 209, 88)},
                        {&m_histogram.red, QColor(255, 69, 58)}};
        for (const auto &channel : channels) {
            QColor fill = channel.colour;
            fill.setAlphaF(0.72f);
            painter.setBrush(fill);
            painter.drawPath(
                InspectorGeometry::histogramChannelPath(*channel.bins, maximum, frame.size()));
        }
        // Normal blending is restored before the outline.
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    // Clipping is lifted for the outline, inset half a pixel so its 1-pixel line lands on whole
    // pixels inside the widget.
    painter.setClipping(false);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(255, 255, 255, qRound(0.12 * 255)), 1));
    painter.drawRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
}
