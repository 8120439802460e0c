#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QWidget>

class QTextLayout;

#include <functional>
#include <memory>
#include <vector>

class QVBoxLayout;

// A bundled symbol of the inspector in `colour`, at the screen's pixel ratio.
QIcon inspectorSymbol(const QString &name, const QColor &colour, int size = 16);

// A collapsible part of the inspector: a header row that opens and closes it
// anywhere it is clicked, and its content, which exists only while open.
class InspectorSection : public QWidget
{
    Q_OBJECT
public:
    // `buildContent` makes the content each time the section opens.
    InspectorSection(const QString &title, const QString &systemImage, bool expanded,
                     std::function<QWidget *()> buildContent, QWidget *parent = nullptr);

    bool isExpanded() const { return m_expanded; }
    // Opens or closes the section; a click on the header does it with the
    // section's animation, the content fading in or out as the chevron turns.
    void setExpanded(bool expanded);
    QWidget *content() const { return m_content; }
    QAbstractButton *header() const { return m_header; }
    // 140 ms unless a test or benchmark says otherwise; 0 switches at once.
    void setAnimationDuration(int milliseconds) { m_duration = milliseconds; }

Q_SIGNALS:
    // The header was clicked: the section opened or closed.
    void expandedChanged(bool expanded);

private:
    void rebuild(bool animated);
    void step(double openness);

    QAbstractButton *m_header;
    QVBoxLayout *m_layout;
    QWidget *m_content = nullptr;
    // The content of a section being closed, while it fades out.
    QPointer<QWidget> m_leaving;
    std::function<QWidget *()> m_buildContent;
    class QVariantAnimation *m_animation;
    int m_duration = 140;
    bool m_expanded;
};

// One line of text that shrinks down to `minimumScale` of its font before it
// is cut off with an ellipsis; it never wraps.
class ShrinkingLabel : public QWidget
{
    Q_OBJECT
public:
    explicit ShrinkingLabel(double minimumScale = 0.72, QWidget *parent = nullptr);
    void setText(const QString &text);
    // Every digit as wide as the widest, so a number keeps its width from value to value.
    void setMonospacedDigits(bool monospaced);
    QString text() const { return m_text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    double m_minimumScale;
    bool m_monospacedDigits = false;
};

// A value above its label: the tiles of the shooting information.
class InspectorMetric : public QWidget
{
    Q_OBJECT
public:
    InspectorMetric(const QString &value, const QString &label, QWidget *parent = nullptr);
    void setValue(const QString &value);
    QString value() const;

private:
    ShrinkingLabel *m_value;
};

// A value broken into the lines of a column: what is shown, and for each shown
// character the part of the original text it stands for (nothing for an
// inserted line break, the whole cut-out middle for the ellipsis), so that a
// selection copies the original text.
struct FittedText
{
    QString original;
    QString shown;
    QList<QPair<qsizetype, qsizetype>> sources; // [from, to) in `original`, per shown character

    // `original` unchanged, as one piece.
    static FittedText whole(const QString &text);
    bool isCut() const;
    // The original text behind the shown characters [start, start + length).
    QString originalOf(qsizetype start, qsizetype length) const;
};

// Plain text the user can select and copy. A selectable QLabel measures its text by laying out
// a whole text document, twice, each time the text changes, which is most of the inspector's
// cost on every photo; the same size comes from laying out each line on its own.
class SelectableTextLabel : public QLabel
{
    Q_OBJECT
public:
    explicit SelectableTextLabel(QWidget *parent = nullptr);
    ~SelectableTextLabel() override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Shows the fitted lines; copying a selection of them gives the original text.
    void setFittedText(const FittedText &text);
    // The original text behind the selection; empty without one.
    QString selectedOriginalText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    // The text's lines laid out for one text, font, alignment and width.
    struct Lines
    {
        QString text;
        QFont font;
        Qt::Alignment alignment;
        QRect area;
        std::vector<std::unique_ptr<QTextLayout>> layouts;
    };

    bool drawsItself() const;
    const Lines &laidOutLines() const;

    mutable QString m_measuredText;
    mutable QFont m_measuredFont;
    mutable QSize m_measured;
    mutable Lines m_lines;
    FittedText m_fitted;
};

// A label beside its value, the two on one first baseline. Long values take
// two lines at most and are cut in the middle, so both ends of a path or a
// name stay visible.
class InspectorValueRow : public QWidget
{
    Q_OBJECT
public:
    InspectorValueRow(const QString &label, const QString &value, QWidget *parent = nullptr);
    void setValue(const QString &value);
    QString value() const { return m_fullValue; }

    // `text` broken into at most `maxLines` lines of `width`: at a space or
    // after a path separator, inside a word only when the word alone is wider
    // than `width`; cut in the middle when it needs more lines. Its cost
    // follows `width` and `maxLines`, not the length of `text`.
    static FittedText fit(const QString &text, const QFontMetrics &metrics, int width,
                          int maxLines);
    // The shown text of fit().
    static QString fittedText(const QString &text, const QFontMetrics &metrics, int width,
                              int maxLines);
    // A cut value's tip: the value in lines this wide, this many at most.
    static constexpr int longestTipWidth = 480;
    static constexpr int longestTipLines = 12;

    // Where the first line of `text` in `font` has its baseline, below the top of its line.
    static qreal firstBaseline(const QString &text, const QFont &font);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refit();
    void alignBaselines();

    QLabel *m_label;
    SelectableTextLabel *m_value;
    QString m_fullValue;
};

// A symbol over a caption, in place of content that is missing.
class InspectorUnavailableContent : public QWidget
{
    Q_OBJECT
public:
    InspectorUnavailableContent(const QString &systemImage, const QString &title,
                                QWidget *parent = nullptr);

protected:
    // The symbol is drawn in a shade of the palette's text: again when that changes.
    void changeEvent(QEvent *event) override;

private:
    void drawSymbol();

    QString m_systemImage;
    QLabel *m_symbol;
};
