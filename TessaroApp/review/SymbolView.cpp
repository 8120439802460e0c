/*
 * Paints one named symbol through SystemSymbols into a square sized once at construction. It uses
 * one colour, or, after setPaletteColours, draws an inner mark over a base.
 */
#include "review/SymbolView.h"

#include "platform/SystemSymbols.h"

#include <QPainter>
#include <cmath>

SymbolView::SymbolView(const QString &name, double pixelSize, const QColor &colour, QWidget *parent)
    : QWidget(parent), m_name(name), m_pixelSize(pixelSize), m_colour(colour)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
}

void SymbolView::setSymbol(const QString &name, const QColor &colour)
{
    // A held palette forces the reset even when name and colour match, so setSymbol always returns
    // the view to one colour.
    if (name == m_name && colour == m_colour && !m_inner)
        return;
    m_name = name;
    m_colour = colour;
    m_inner.reset();
    update();
}

void SymbolView::setPaletteColours(const QColor &inner, const QColor &base)
{
    m_inner = inner;
    m_colour = base;
    update();
}

QSize SymbolView::sizeHint() const
{
    const int side = int(std::ceil(m_pixelSize));
    return {side, side};
}

void SymbolView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF box(rect());
    if (m_inner)
        SystemSymbols::paintPalette(painter, m_name, box, *m_inner, m_colour);
    else
        SystemSymbols::paint(painter, m_name, box, m_colour);
}
