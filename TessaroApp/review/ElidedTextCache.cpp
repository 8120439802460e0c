#include "review/ElidedTextCache.h"

#include <QFontMetrics>
#include <QPaintDevice>
#include <QPainter>
#include <QTextLayout>

struct ElidedTextCache::Line
{
    QTextLayout layout;
    qreal naturalWidth = 0;
    qreal advance = 0;
    qreal height = 0;
    bool empty = true;
};

namespace {

// Text that QPainter::drawText lays out as exactly one line with nothing
// trimmed or replaced: no breaks, tabs or length variants, and no spaces at
// either end (where trailing spaces and the alignment of right-to-left lines
// follow rules of their own).
bool isPlainLine(const QString &text)
{
    if (text.isEmpty())
        return true;
    if (text.front().isSpace() || text.back().isSpace())
        return false;
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\n':
        case u'\r':
        case u'\t':
        case 0x9c:
        case QChar::LineSeparator:
        case QChar::ParagraphSeparator:
            return false;
        default:
            break;
        }
    }
    return true;
}

// Left and right as drawn in `direction`, as QPainter::drawText reads them.
Qt::Alignment visualAlignment(Qt::LayoutDirection direction, Qt::Alignment alignment)
{
    if (!(alignment & Qt::AlignHorizontal_Mask))
        alignment |= Qt::AlignLeft;
    if (!(alignment & Qt::AlignAbsolute) && (alignment & (Qt::AlignLeft | Qt::AlignRight)) &&
        direction == Qt::RightToLeft)
        alignment ^= (Qt::AlignLeft | Qt::AlignRight);
    return alignment;
}

} // namespace

ElidedTextCache::ElidedTextCache(int capacity) : m_lines(capacity) {}

ElidedTextCache::~ElidedTextCache() = default;

ElidedTextCache::Line *ElidedTextCache::layOut(const Key &key)
{
    auto *line = new Line;
    const QString shown =
        key.elideWidth < 0 ? key.text
                           : QFontMetrics(key.font).elidedText(key.text, key.mode, key.elideWidth);
    line->empty = shown.isEmpty();
    if (line->empty)
        return line;
    // As QPainter::drawText lays a line out: left aligned (it aligns the line
    // itself), in the painter's direction, on an unbounded width.
    QTextOption option;
    option.setTextDirection(key.direction);
    option.setAlignment(Qt::AlignLeft);
    line->layout.setText(shown);
    line->layout.setFont(key.font);
    line->layout.setTextOption(option);
    line->layout.setCacheEnabled(true);
    line->layout.beginLayout();
    QTextLine textLine = line->layout.createLine();
    textLine.setLineWidth(0x01000000);
    textLine.setPosition(QPointF(0, 0));
    line->layout.endLayout();
    line->naturalWidth = textLine.naturalTextWidth();
    line->advance = textLine.horizontalAdvance();
    line->height = textLine.ascent() + textLine.descent();
    return line;
}

void ElidedTextCache::draw(QPainter &painter, const QRectF &rect, Qt::Alignment alignment,
                           const QString &text, int elideWidth, Qt::TextElideMode mode)
{
    if (!isPlainLine(text)) {
        painter.drawText(rect, int(alignment),
                         elideWidth < 0
                             ? text
                             : QFontMetrics(painter.font()).elidedText(text, mode, elideWidth));
        return;
    }
    const QPaintDevice *device = painter.device();
    const Key key{text,       painter.font(), device ? device->logicalDpiY() : 0,
                  elideWidth, mode,           painter.layoutDirection()};
    Line *line = m_lines.object(key);
    if (!line) {
        line = layOut(key);
        m_lines.insert(key, line);
    }
    if (line->empty)
        return;

    const Qt::Alignment visual = visualAlignment(key.direction, alignment);
    qreal top = 0;
    if (visual & Qt::AlignBottom)
        top = rect.height() - line->height;
    else if (visual & Qt::AlignVCenter)
        top = (rect.height() - line->height) / 2;
    qreal boundsLeft = 0;
    qreal left = 0;
    if (visual & Qt::AlignRight) {
        boundsLeft = rect.width() - line->naturalWidth;
        left = rect.width() - line->advance;
    } else if (visual & Qt::AlignHCenter) {
        boundsLeft = (rect.width() - line->naturalWidth) / 2;
        left = (rect.width() - line->advance) / 2;
    }
    // A line taller or wider than its rectangle is clipped to it.
    const bool clip = !rect.contains(
        QRectF(rect.x() + boundsLeft, rect.y() + top, line->naturalWidth, line->height));
    if (clip) {
        painter.save();
        painter.setClipRect(rect, Qt::IntersectClip);
    }
    line->layout.lineAt(0).draw(&painter, QPointF(rect.x() + left, rect.y() + top));
    if (clip)
        painter.restore();
}
