/*
 * Builds the small parts the sheets share: a plain horizontal rule in the palette's Mid role, and
 * a named symbol from SystemSymbols, either as an icon or as a fixed-size, top-centred label.
 */
#include "shell/SheetParts.h"

#include "platform/SystemSymbols.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>

namespace SheetParts {

QFrame *divider()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

QLabel *symbol(const QString &name, int size, QSize frame, const QColor &colour)
{
    auto *label = new QLabel;
    label->setPixmap(icon(name, colour, size).pixmap(size, size));
    label->setFixedSize(frame);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return label;
}

QIcon icon(const QString &name, const QColor &colour, int size)
{
    // With no application object the symbol is drawn at a pixel ratio of 1.
    return SystemSymbols::icon(name, colour, size, qApp ? qApp->devicePixelRatio() : 1.0);
}

} // namespace SheetParts
