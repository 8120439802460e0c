#pragma once

#include "review/ElidedTextCache.h"

#include <QStyledItemDelegate>

class SidebarThumbnailSource;
class QPainter;

// Draws the rows of the sidebar list. Heights depend on the row kind only, so
// laying out a thousand groups measures no text; thumbnails are asked for as a
// group row is drawn, that is, only for the rows on screen.
class SidebarItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    // `thumbnails` may be null: every group then shows its placeholder.
    explicit SidebarItemDelegate(SidebarThumbnailSource *thumbnails, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Draws one of the sidebar's symbols ("folder", "star.fill", ...) inside `box`.
    static void paintSymbol(QPainter *painter, const QString &name, const QRectF &box,
                            const QColor &color);

private:
    SidebarThumbnailSource *m_thumbnails;
    // Titles, subtitles and counts, shaped once: scrolling or a new selection
    // redraws rows whose text has not changed.
    mutable ElidedTextCache m_texts;
};
