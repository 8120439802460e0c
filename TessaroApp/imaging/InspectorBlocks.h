#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QIcon>
#include <QLabel>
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
    void setExpanded(bool expanded);
    QWidget *content() const { return m_content; }
    QAbstractButton *header() const { return m_header; }

Q_SIGNALS:
    // The header was clicked: the section opened or closed.
    void expandedChanged(bool expanded);

private:
    void rebuild();

    QAbstractButton *m_header;
    QVBoxLayout *m_layout;
    QWidget *m_content = nullptr;
    std::function<QWidget *()> m_buildContent;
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
    QString text() const { return m_text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    double m_minimumScale;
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

// A label beside its value. Long values take two lines at most and are cut in
// the middle, so both ends of a path or a name stay visible.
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

protected:
    void paintEvent(QPaintEvent *event) override;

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
};

class InspectorValueRow : public QWidget
{
    Q_OBJECT
public:
    InspectorValueRow(const QString &label, const QString &value, QWidget *parent = nullptr);
    void setValue(const QString &value);
    QString value() const { return m_fullValue; }

    // `text` broken into at most `maxLines` lines of `width`, cut in the middle when longer.
    static QString fittedText(const QString &text, const QFontMetrics &metrics, int width,
                              int maxLines);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refit();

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
