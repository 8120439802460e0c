#include "shell/ElidedLabel.h"

#include "shell/BannerTextLayout.h"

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

void ElidedLabel::setKeptPrefixLength(qsizetype length)
{
    m_keptPrefix = std::max<qsizetype>(0, length);
    fit();
}

void ElidedLabel::setPathStart(qsizetype start)
{
    m_pathStart = start;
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
    const QString kept = m_fullText.left(m_maxLines == 1 ? m_keptPrefix : 0);
    if (!kept.isEmpty()) {
        // Behind kept counts, a path's last name (the folder the photos went to) stays whole
        // too: the label is never narrower than both with "…" between them.
        QString narrowest = kept + QStringLiteral("…");
        // A long name (a folder called after the whole wedding) asks for no more room than a
        // short one: where the column is narrower, the name gives way in its middle rather
        // than the label reaching past the column's edge, where it would be cut off.
        if (m_maxLines == 1 && m_pathStart >= 0 && m_pathStart <= m_fullText.size())
            narrowest += fontMetrics().elidedText(
                BannerTextLayout::lastName(m_fullText.mid(m_pathStart)), Qt::ElideMiddle,
                longestKeptNameChars * fontMetrics().averageCharWidth());
        const QMargins margins = contentsMargins();
        setMinimumWidth(fontMetrics().horizontalAdvance(narrowest) + margins.left() +
                        margins.right());
    }
    const int width = contentsRect().width();
    if (width <= 0) {
        setText(m_fullText);
        return;
    }
    if (m_maxLines == 1 && m_pathStart >= 0 && m_pathStart <= m_fullText.size()) {
        QString lead = m_fullText.left(m_pathStart);
        lead.replace(u'\n', u' ');
        setText(BannerTextLayout::fit(lead, m_fullText.mid(m_pathStart), fontMetrics(), width));
        return;
    }
    if (m_maxLines == 1) {
        QString line = m_fullText.mid(kept.size());
        line.replace(u'\n', u' ');
        const int room = width - fontMetrics().horizontalAdvance(kept);
        // Shortened right after what is kept, so the line as a whole is still
        // shortened in its middle and keeps its end.
        const Qt::TextElideMode mode = kept.isEmpty() ? m_mode : Qt::ElideLeft;
        setText(kept + fontMetrics().elidedText(line, mode, std::max(0, room)));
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
