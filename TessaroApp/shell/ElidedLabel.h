#pragma once

#include <QLabel>

// Plain text on at most `maxLines` lines that gives way to its neighbours: the
// text wraps at the label's width, and what does not fit is shortened with "…"
// (at the end, or in the middle of a single line). Never shown as markup.
class ElidedLabel : public QLabel
{
public:
    explicit ElidedLabel(Qt::TextElideMode mode = Qt::ElideRight, int maxLines = 1,
                         QWidget *parent = nullptr);

    void setFullText(const QString &text);
    QString fullText() const { return m_fullText; }
    // On a single line, the first `length` characters are never shortened (say, the counts
    // before a path): only what follows gives way, from its start, so the line keeps both
    // ends; the label is never narrower than they are with "…".
    void setKeptPrefixLength(qsizetype length);
    // On a single line, the text from `start` on is a path: what comes before it leads, and the
    // path gives way in its middle, keeping its last name (see BannerTextLayout) while there is
    // room for it; the label asks for room for at most longestKeptNameChars of that name, and
    // shortens a longer one in its middle where it has less. -1: none.
    void setPathStart(qsizetype start);
    static constexpr int longestKeptNameChars = 24;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void fit();

    QString m_fullText;
    Qt::TextElideMode m_mode;
    int m_maxLines;
    qsizetype m_keptPrefix = 0;
    qsizetype m_pathStart = -1;
};
