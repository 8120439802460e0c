/*
 * Paints each sidebar row according to the kind the model reports under KindRole, and sizes the
 * row by the same kind. paint first draws the style's selection or hover panel, then the row's
 * content: text goes through the shared m_texts cache, and symbols are drawn from named paths in
 * paintSymbol. Group rows ask the thumbnail source for an image, looked up by group ID and an
 * optional path, and fall back to a symbol when no image comes back. drawValue always runs before
 * the title, so the count takes its width first and the title is drawn in whatever room is left.
 */
#include "shell/SidebarItemDelegate.h"

#include "common/TessaroTheme.h"
#include "review/ElidedTextCache.h"
#include "shell/SidebarModel.h"
#include "shell/SidebarThumbnailSource.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace {

// These are pixel sizes: the inset on both sides of every row, the extra left offset for summary
// children, the thumbnail frame shared by smart collection and group rows, and that frame's corner
// radius.
constexpr int horizontalPadding = 10;
constexpr int childIndent = 24;
constexpr QSize thumbnailFrame(34, 28);
constexpr qreal cornerRadius = 4;

// Takes the row's text colour for its state at 60% opacity. Headers, counts, captions and most
// symbols use it.
QColor secondary(const QStyleOptionViewItem &option, bool selected)
{
    QColor color = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    color.setAlphaF(0.6f);
    return color;
}

QFont scaledFont(const QFont &base, qreal factor, bool bold = false)
{
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * factor);
    font.setBold(bold);
    return font;
}

// Draws left-aligned and vertically centred, passing the rect's own width to the cache as the
// width limit.
void drawText(ElidedTextCache &texts, QPainter *painter, const QRect &rect, const QString &text,
              const QFont &font, const QColor &color)
{
    painter->setFont(font);
    painter->setPen(color);
    texts.draw(*painter, rect, Qt::AlignLeft | Qt::AlignVCenter, text, rect.width());
}

// The count at the row's right end; returns the room left for the title.
QRect drawValue(ElidedTextCache &texts, QPainter *painter, QRect content, const QString &value,
                const QFont &font, const QColor &color)
{
    // Counts are never shortened: the title gives way instead.
    const int width = QFontMetrics(font).horizontalAdvance(value) + 2;
    // For example, with content.right() = 189 and an advance of 28 (width 30), valueRect spans x
    // 159–188, and the title then ends at 151, which leaves an 8 px gap.
    const QRect valueRect(content.right() - width, content.top(), width, content.height());
    painter->setFont(font);
    painter->setPen(color);
    texts.draw(*painter, valueRect, Qt::AlignRight | Qt::AlignVCenter, value);
    content.setRight(valueRect.left() - 8);
    return content;
}

// Builds a five-pointed star from ten vertices that alternate between the outer radius and 0.45 of
// it, starting at the top (−π/2) and stepping 36° each time. A 16×16 box gives radii of 8 and 3.6.
QPainterPath starPath(const QRectF &box)
{
    QPainterPath path;
    const QPointF center = box.center();
    const qreal outer = std::min(box.width(), box.height()) / 2;
    const qreal inner = outer * 0.45;
    for (int i = 0; i < 10; ++i) {
        const qreal radius = i % 2 ? inner : outer;
        const qreal angle = -M_PI / 2 + i * M_PI / 5;
        const QPointF point(center.x() + radius * std::cos(angle),
                            center.y() + radius * std::sin(angle));
        if (i == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    path.closeSubpath();
    return path;
}

} // namespace

SidebarItemDelegate::SidebarItemDelegate(SidebarThumbnailSource *thumbnails, QObject *parent)
    : QStyledItemDelegate(parent), m_thumbnails(thumbnails)
{}

// A value of KindRole that matches no case leaves the height at 24.
QSize SidebarItemDelegate::sizeHint(const QStyleOptionViewItem &option,
                                    const QModelIndex &index) const
{
    int height = 24;
    switch (SidebarRow::Kind(index.data(SidebarModel::KindRole).toInt())) {
    case SidebarRow::Kind::sectionHeader:
        height = 28;
        break;
    case SidebarRow::Kind::folder:
        height = 28;
        break;
    case SidebarRow::Kind::summary:
        height = 24;
        break;
    case SidebarRow::Kind::summaryChild:
        height = 22;
        break;
    case SidebarRow::Kind::smartCollection:
        height = 36;
        break;
    case SidebarRow::Kind::group:
        height = 40;
        break;
    }
    // Falls back to a width of 200 when the option has no width yet.
    return {option.rect.width() > 0 ? option.rect.width() : 200, height};
}

void SidebarItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                const QModelIndex &index) const
{
    const auto kind = SidebarRow::Kind(index.data(SidebarModel::KindRole).toInt());
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    // The whole row is drawn between save and restore, so no font, pen or render hint carries over
    // to the next row.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    // The style draws the panel only; text and icon are cleared so that the delegate's own content
    // is not drawn twice.
    if (selected || option.state.testFlag(QStyle::State_MouseOver)) {
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        background.text.clear();
        background.icon = QIcon();
        const QWidget *widget = option.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, painter, widget);
    }

    const QColor primary =
        option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    const QColor muted = secondary(option, selected);
    const QFont body = option.font;
    const QString title = index.data(Qt::DisplayRole).toString();
    const QString value = index.data(SidebarModel::ValueRole).toString();
    const QString symbol = index.data(SidebarModel::SymbolRole).toString();
    // All kinds lay out inside this rect, which is the row minus the padding on each side.
    QRect content = option.rect.adjusted(horizontalPadding, 0, -horizontalPadding, 0);

    switch (kind) {
    case SidebarRow::Kind::sectionHeader:
        // Section headers sit 6 px lower than centre, in bold at 0.85 size and in the muted
        // colour.
        drawText(m_texts, painter, content.adjusted(0, 6, 0, 0), title,
                 scaledFont(body, 0.85, true), muted);
        break;
    case SidebarRow::Kind::folder: {
        // The 18×16 symbol box is centred on the row, and the title starts 26 px in: 18 for the
        // symbol plus an 8 px gap.
        paintSymbol(painter, symbol, QRectF(content.left(), content.center().y() - 8, 18, 16),
                    option.palette.color(QPalette::Highlight));
        drawText(m_texts, painter, content.adjusted(26, 0, 0, 0), title, body, primary);
        break;
    }
    case SidebarRow::Kind::summary: {
        // A summary without a symbol keeps its title at the padding edge.
        if (!symbol.isEmpty()) {
            paintSymbol(painter, symbol, QRectF(content.left(), content.center().y() - 7, 18, 14),
                        muted);
            content.setLeft(content.left() + 26);
        }
        content = drawValue(m_texts, painter, content, value, body, muted);
        drawText(m_texts, painter, content, title, body, primary);
        break;
    }
    case SidebarRow::Kind::summaryChild: {
        const QFont callout = scaledFont(body, 0.92);
        // Children are indented and drawn entirely at 0.92 size in the muted colour, title
        // included.
        content.setLeft(content.left() + childIndent);
        content = drawValue(m_texts, painter, content, value, callout, muted);
        drawText(m_texts, painter, content, title, callout, muted);
        break;
    }
    case SidebarRow::Kind::smartCollection: {
        // The 34×28 frame is centred vertically; its inset (8, 5) leaves an 18×18 box for the
        // symbol.
        const QRectF frame(content.left(), content.center().y() - thumbnailFrame.height() / 2.0,
                           thumbnailFrame.width(), thumbnailFrame.height());
        QColor color = muted;
        // Only these two symbols get their own colour: the pick accent and a fixed yellow. Every
        // other symbol is muted.
        if (symbol == QLatin1String("checkmark.circle.fill"))
            color = TessaroTheme::pickAccent();
        else if (symbol == QLatin1String("star.fill"))
            color = QColor(255, 204, 0);
        paintSymbol(painter, symbol, frame.adjusted(8, 5, -8, -5), color);
        content.setLeft(int(frame.right()) + 10);
        QFont digits = body;
        // The monospace hint keeps counts of the same length the same width.
        digits.setStyleHint(QFont::Monospace);
        content = drawValue(m_texts, painter, content, value, digits, muted);
        drawText(m_texts, painter, content, title, body, primary);
        break;
    }
    case SidebarRow::Kind::group: {
        const QRectF frame(content.left(), content.center().y() - thumbnailFrame.height() / 2.0,
                           thumbnailFrame.width(), thumbnailFrame.height());
        // The faint fill shows through wherever no thumbnail covers the frame.
        QPainterPath rounded;
        rounded.addRoundedRect(frame, cornerRadius, cornerRadius);
        QColor fill = muted;
        fill.setAlphaF(0.12f);
        painter->fillPath(rounded, fill);
        QImage image;
        const QString path = index.data(SidebarModel::ThumbnailPathRole).toString();
        // A null path string is passed as no path at all; an empty but non-null string is passed
        // as a value.
        if (m_thumbnails) {
            image = m_thumbnails->thumbnail(index.data(SidebarModel::GroupIDRole).toString(),
                                            path.isNull() ? std::nullopt
                                                          : std::optional<QString>(path));
        }
        if (!image.isNull()) {
            // Scaled to fill the frame, centred, clipped to the rounded corners.
            const QSizeF scaled =
                QSizeF(image.size()).scaled(frame.size(), Qt::KeepAspectRatioByExpanding);
            const QRectF target(frame.center().x() - scaled.width() / 2,
                                frame.center().y() - scaled.height() / 2, scaled.width(),
                                scaled.height());
            // The inner save/restore keeps the clip and the smoothing hint from reaching the
            // outline and the texts.
            painter->save();
            painter->setClipPath(rounded);
            painter->setRenderHint(QPainter::SmoothPixmapTransform);
            painter->drawImage(target, image);
            painter->restore();
        } else {
            // With no image, the symbol goes in a 14×14 box inset (10, 7) in the frame.
            paintSymbol(painter, symbol, frame.adjusted(10, 7, -10, -7), muted);
        }
        // The outline is drawn after the image so that it lies over the image's clipped edge.
        QColor stroke = muted;
        stroke.setAlphaF(0.25f);
        painter->setPen(QPen(stroke, 1));
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(rounded);

        content.setLeft(int(frame.right()) + 10);
        const QFont caption = scaledFont(body, 0.85);
        const int titleHeight = QFontMetrics(body).height();
        const int captionHeight = QFontMetrics(caption).height();
        // The title, a 2 px gap and the caption are centred as one block. With a title of 16, a
        // caption of 14 and a centre of 20, top is 4.
        const int top = content.center().y() - (titleHeight + 2 + captionHeight) / 2;
        drawText(m_texts, painter, QRect(content.left(), top, content.width(), titleHeight), title,
                 body, primary);
        drawText(m_texts, painter,
                 QRect(content.left(), top + titleHeight + 2, content.width(), captionHeight),
                 index.data(SidebarModel::SubtitleRole).toString(), caption, muted);
        break;
    }
    }
    painter->restore();
}

// Names it does not recognise, including "photo", "photo.stack" and "photo.on.rectangle", fall
// through to the picture. The stroke is side/12 wide but never under 1.2, so an 18 px box gets
// 1.5.
void SidebarItemDelegate::paintSymbol(QPainter *painter, const QString &name, const QRectF &box,
                                      const QColor &color)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(box.width(), box.height());
    // This is the largest square centred in the box; round symbols use it so they are not
    // stretched.
    const QRectF square(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    QPen pen(color, std::max<qreal>(1.2, side / 12));
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);

    // A filled circle with a white tick that is side/8 wide.
    if (name == QLatin1String("checkmark.circle.fill")) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(color);
        painter->drawEllipse(square);
        QPen check(Qt::white, side / 8);
        check.setCapStyle(Qt::RoundCap);
        check.setJoinStyle(Qt::RoundJoin);
        painter->setPen(check);
        const QPointF points[] = {
            {square.left() + side * 0.28, square.top() + side * 0.52},
            {square.left() + side * 0.44, square.top() + side * 0.68},
            {square.left() + side * 0.72, square.top() + side * 0.34},
        };
        painter->drawPolyline(points, 3);
    } else if (name == QLatin1String("star.fill")) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(color);
        painter->drawPath(starPath(square));
    } else if (name == QLatin1String("folder")) {
        QPainterPath path;
        // The folder uses the whole box rather than the square, so it takes the box's proportions.
        const QRectF r = box.adjusted(1, 2, -1, -1);
        path.moveTo(r.left(), r.top() + 2);
        path.lineTo(r.left() + r.width() * 0.4, r.top() + 2);
        path.lineTo(r.left() + r.width() * 0.5, r.top() + r.height() * 0.25);
        path.lineTo(r.right(), r.top() + r.height() * 0.25);
        path.lineTo(r.right(), r.bottom());
        path.lineTo(r.left(), r.bottom());
        path.closeSubpath();
        painter->drawPath(path);
    } else if (name == QLatin1String("tray")) {
        // The tray is an open rounded box with a notched line across its middle.
        const QRectF r = square.adjusted(1, side * 0.2, -1, -side * 0.15);
        QPainterPath path;
        path.moveTo(r.left(), r.top() + r.height() * 0.5);
        path.lineTo(r.left() + r.width() * 0.3, r.top() + r.height() * 0.5);
        path.lineTo(r.left() + r.width() * 0.38, r.top() + r.height() * 0.7);
        path.lineTo(r.left() + r.width() * 0.62, r.top() + r.height() * 0.7);
        path.lineTo(r.left() + r.width() * 0.7, r.top() + r.height() * 0.5);
        path.lineTo(r.right(), r.top() + r.height() * 0.5);
        painter->drawPath(path);
        painter->drawRoundedRect(r, 2, 2);
    } else if (name == QLatin1String("camera.aperture")) {
        // Two concentric circles, the inner one inset by 32% of the side.
        painter->drawEllipse(square.adjusted(1, 1, -1, -1));
        painter->drawEllipse(square.adjusted(side * 0.32, side * 0.32, -side * 0.32, -side * 0.32));
    } else {
        // "photo", "photo.stack", "photo.on.rectangle": a picture with a hill.
        QRectF r = box.adjusted(1, 1, -1, -1);
        // Variants other than "photo" add a line above the frame and drop the frame by 3 px, which
        // reads as a stack.
        if (name != QLatin1String("photo")) {
            painter->drawLine(QPointF(r.left() + 3, r.top()), QPointF(r.right() - 3, r.top()));
            r.setTop(r.top() + 3);
        }
        painter->drawRoundedRect(r, 2, 2);
        QPainterPath hill;
        // The hill runs from the bottom left up to a peak, dips, and ends at the bottom right.
        hill.moveTo(r.left() + 1, r.bottom() - 1);
        hill.lineTo(r.left() + r.width() * 0.4, r.top() + r.height() * 0.45);
        hill.lineTo(r.left() + r.width() * 0.6, r.top() + r.height() * 0.65);
        hill.lineTo(r.right() - 1, r.bottom() - 1);
        painter->drawPath(hill);
    }
    painter->restore();
}
