#include "shell/ElidedLabel.h"

#include <QEvent>
#include <QResizeEvent>
#include <QTextLayout>

ElidedLabel::ElidedLabel(Qt::TextElideMode mode, int maxLines, QWidget *parent)
    : QLabel(parent), m_mode(mode), m_maxLines(std::max(1, maxLines))
{
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setMinimumWidth(0);
}

void ElidedLabel::setFullText(const QString &text)
{
    m_fullText = text;
    fit();
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    fit();
}

void ElidedLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        fit();
}

void ElidedLabel::fit()
{
    const int width = contentsRect().width();
    if (width <= 0) {
        setText(m_fullText);
        return;
    }
    if (m_maxLines == 1) {
        QString line = m_fullText;
        line.replace(u'\n', u' ');
        setText(fontMetrics().elidedText(line, m_mode, width));
        return;
    }
    QString text = m_fullText;
    text.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    while (lines.size() < m_maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        QString part = text.mid(line.textStart(), line.textLength());
        const bool last = lines.size() == m_maxLines - 1;
        if (last && line.textStart() + line.textLength() < text.size()) {
            part = text.mid(line.textStart()).replace(QChar::LineSeparator, u' ');
            part = fontMetrics().elidedText(part, m_mode, width);
        }
        while (part.endsWith(u' ') || part.endsWith(QChar::LineSeparator))
            part.chop(1);
        lines << part;
    }
    layout.endLayout();
    setText(lines.join(u'\n'));
}
