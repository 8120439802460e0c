#pragma once

#include <QCache>
#include <QFont>
#include <QString>

class QPainter;
class QRectF;
class QTextLayout;

// Single lines of text, cut to a width with an ellipsis where they are longer,
// laid out once and then drawn from memory. Shaping a line of text is most of
// what drawing it costs, and the views repaint the same few names again and
// again as the selection moves.
//
// draw() puts the pixels where QPainter::drawText(rect, alignment,
// QFontMetrics(font).elidedText(text, mode, width)) puts them, in the
// painter's font and pen. A line is kept per text, font (with the resolution
// of the device it is drawn on), width, elide mode and layout direction (which
// the language sets); the pen's colour, and so the appearance, is applied as
// it is drawn.
class ElidedTextCache
{
public:
    explicit ElidedTextCache(int capacity = 256);
    ~ElidedTextCache();

    // `elideWidth` < 0 draws the whole text. Text that is not a single plain
    // line (line breaks, tabs, length variants) is drawn without the cache.
    void draw(QPainter &painter, const QRectF &rect, Qt::Alignment alignment, const QString &text,
              int elideWidth = -1, Qt::TextElideMode mode = Qt::ElideRight);

    // How many lines are kept.
    int size() const { return int(m_lines.size()); }

private:
    struct Key
    {
        QString text;
        QFont font;
        int dpi;
        int elideWidth;
        Qt::TextElideMode mode;
        Qt::LayoutDirection direction;

        bool operator==(const Key &) const = default;
        friend size_t qHash(const Key &key, size_t seed = 0)
        {
            return qHashMulti(seed, key.text, key.font, key.dpi, key.elideWidth, int(key.mode),
                              int(key.direction));
        }
    };
    struct Line;

    static Line *layOut(const Key &key);

    QCache<Key, Line> m_lines;
};
