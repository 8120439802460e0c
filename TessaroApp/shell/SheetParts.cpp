#include "shell/SheetParts.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>

namespace SheetParts {

QFrame *divider()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

QLabel *symbol(const QIcon &icon, int size, QSize frame, const std::optional<QColor> &tint)
{
    auto *label = new QLabel;
    QPixmap pixmap = icon.pixmap(size, size);
    if (tint && !pixmap.isNull()) {
        QPainter painter(&pixmap);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(pixmap.rect(), *tint);
    }
    label->setPixmap(pixmap);
    label->setFixedSize(frame);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return label;
}

} // namespace SheetParts
