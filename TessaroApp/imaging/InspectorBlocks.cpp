#include "imaging/InspectorBlocks.h"

#include "platform/SystemSymbols.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

QColor secondary(const QPalette &palette)
{
    QColor colour = palette.color(QPalette::WindowText);
    colour.setAlphaF(0.55f);
    return colour;
}

QColor tertiary(const QPalette &palette)
{
    QColor colour = palette.color(QPalette::WindowText);
    colour.setAlphaF(0.3f);
    return colour;
}

QFont scaledFont(QFont font, double factor, QFont::Weight weight)
{
    font.setPointSizeF(font.pointSizeF() * factor);
    font.setWeight(weight);
    return font;
}

// The header row of a section: symbol, title, and the chevron that points
// down while the section is open.
class SectionHeader : public QAbstractButton
{
public:
    SectionHeader(const QString &title, const QString &systemImage) : m_systemImage(systemImage)
    {
        setText(title);
        setCursor(Qt::ArrowCursor);
        setFocusPolicy(Qt::TabFocus);
        setAccessibleName(title);
    }
    QSize sizeHint() const override { return {200, QFontMetrics(titleFont()).height() + 22}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRect row = rect().adjusted(14, 11, -14, -11);
        const int middle = row.center().y();
        inspectorSymbol(m_systemImage, secondary(palette()), 14)
            .paint(&painter, QRect(row.left() + 1, middle - 7, 14, 14));
        painter.setFont(titleFont());
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(QRect(row.left() + 24, row.top(), row.width() - 44, row.height()),
                         Qt::AlignVCenter | Qt::AlignLeft, text());
        painter.save();
        painter.translate(row.right() - 5, middle);
        if (isChecked())
            painter.rotate(90);
        inspectorSymbol(QStringLiteral("chevron.right"), tertiary(palette()), 10)
            .paint(&painter, QRect(-5, -5, 10, 10));
        painter.restore();
    }

private:
    QFont titleFont() const { return scaledFont(font(), 0.95, QFont::DemiBold); }

    QString m_systemImage;
};

} // namespace

QIcon inspectorSymbol(const QString &name, const QColor &colour, int size)
{
    return SystemSymbols::icon(name, colour, size, qApp ? qApp->devicePixelRatio() : 1.0);
}

InspectorSection::InspectorSection(const QString &title, const QString &systemImage, bool expanded,
                                   std::function<QWidget *()> buildContent, QWidget *parent)
    : QWidget(parent), m_header(new SectionHeader(title, systemImage)),
      m_layout(new QVBoxLayout(this)), m_buildContent(std::move(buildContent)), m_expanded(expanded)
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_header->setCheckable(true);
    m_header->setChecked(expanded);
    m_layout->addWidget(m_header);
    connect(m_header, &QAbstractButton::clicked, this, [this] {
        setExpanded(!m_expanded);
        Q_EMIT expandedChanged(m_expanded);
    });
    rebuild();
}

void InspectorSection::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    m_header->setChecked(expanded);
    rebuild();
}

void InspectorSection::rebuild()
{
    // A closed section holds no content at all: nothing to lay out or keep up to date.
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
        m_content = nullptr;
    }
    if (!m_expanded || !m_buildContent)
        return;
    auto *frame = new QWidget;
    auto *padding = new QVBoxLayout(frame);
    padding->setContentsMargins(14, 0, 14, 14);
    padding->addWidget(m_buildContent());
    m_content = frame;
    m_layout->addWidget(frame);
}

ShrinkingLabel::ShrinkingLabel(double minimumScale, QWidget *parent)
    : QWidget(parent), m_minimumScale(minimumScale)
{
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void ShrinkingLabel::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    update();
}

QSize ShrinkingLabel::sizeHint() const
{
    return {QFontMetrics(font()).horizontalAdvance(m_text), QFontMetrics(font()).height()};
}

QSize ShrinkingLabel::minimumSizeHint() const
{
    return {10, QFontMetrics(font()).height()};
}

void ShrinkingLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QFont shown = font();
    const double natural = QFontMetricsF(shown).horizontalAdvance(m_text);
    if (natural > width() && natural > 0) {
        const double factor = std::max(m_minimumScale, double(width()) / natural);
        shown.setPointSizeF(shown.pointSizeF() * factor);
    }
    painter.setFont(shown);
    painter.setPen(palette().color(foregroundRole()));
    const QString text = QFontMetrics(shown).elidedText(m_text, Qt::ElideRight, width());
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text);
}

InspectorMetric::InspectorMetric(const QString &value, const QString &label, QWidget *parent)
    : QWidget(parent), m_value(new ShrinkingLabel)
{
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(3);
    m_value->setFont(scaledFont(font(), 1.05, QFont::Medium));
    m_value->setText(value);
    stack->addWidget(m_value);
    auto *caption = new ShrinkingLabel;
    caption->setFont(scaledFont(font(), 0.8, QFont::Normal));
    // A role, not a colour: the caption follows a change of appearance by itself.
    caption->setForegroundRole(QPalette::PlaceholderText);
    caption->setText(label);
    stack->addWidget(caption);
    stack->addStretch(1);
    setMinimumHeight(38);
    setAccessibleName(label);
}

void InspectorMetric::setValue(const QString &value)
{
    m_value->setText(value);
}

QString InspectorMetric::value() const
{
    return m_value->text();
}

SelectableTextLabel::SelectableTextLabel(QWidget *parent) : QLabel(parent)
{
    // File names and paths are shown as they are, never read as markup.
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
}

SelectableTextLabel::~SelectableTextLabel() = default;

QSize SelectableTextLabel::sizeHint() const
{
    // Empty text, markup, word wrap and frames are measured by QLabel's own rules.
    if (text().isEmpty() || textFormat() != Qt::PlainText || wordWrap() || frameWidth() > 0 ||
        indent() > 0)
        return QLabel::sizeHint();
    if (text() == m_measuredText && font() == m_measuredFont && m_measured.isValid())
        return m_measured;
    qreal width = 0;
    qreal height = 0;
    for (const QString &line : text().split(u'\n')) {
        QTextLayout layout(line, font());
        QTextOption option(alignment());
        option.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine laidOut = layout.createLine();
        laidOut.setLineWidth(1e6);
        layout.endLayout();
        width = std::max(width, laidOut.naturalTextWidth());
        height += laidOut.height();
    }
    const QMargins margins = contentsMargins();
    m_measuredText = text();
    m_measuredFont = font();
    m_measured = QSize(int(std::ceil(width)) + margins.left() + margins.right() + 2 * margin(),
                       int(std::ceil(height)) + margins.top() + margins.bottom() + 2 * margin());
    return m_measured;
}

bool SelectableTextLabel::drawsItself() const
{
    // A selection, markup, word wrap, frames and the disabled look are drawn by QLabel itself.
    return !text().isEmpty() && isEnabled() && !hasSelectedText() &&
           textFormat() == Qt::PlainText && !wordWrap() && frameWidth() == 0 && indent() <= 0 &&
           margin() == 0;
}

const SelectableTextLabel::Lines &SelectableTextLabel::laidOutLines() const
{
    const QRect area = contentsRect();
    if (m_lines.text == text() && m_lines.font == font() && m_lines.alignment == alignment() &&
        m_lines.area == area && !m_lines.layouts.empty())
        return m_lines;
    // A selectable label draws through a text document: every line is a paragraph of its
    // own, placed below the one before. Its alignment reads as the paragraph's direction
    // does, so a right-to-left line set to the right lies on the left, and a line wider
    // than the label starts at its left edge.
    m_lines = {text(), font(), alignment(), area, {}};
    qreal y = 0;
    for (const QString &line : text().split(u'\n')) {
        auto layout = std::make_unique<QTextLayout>(line, font());
        const bool rightToLeft = line.isRightToLeft();
        Qt::Alignment horizontal = alignment() & Qt::AlignHorizontal_Mask;
        if (rightToLeft && !(horizontal & Qt::AlignAbsolute) &&
            (horizontal & (Qt::AlignLeft | Qt::AlignRight)))
            horizontal ^= Qt::AlignLeft | Qt::AlignRight;
        QTextOption option(horizontal);
        option.setWrapMode(QTextOption::NoWrap);
        option.setTextDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        layout->setTextOption(option);
        layout->setCacheEnabled(true);
        layout->beginLayout();
        QTextLine laidOut = layout->createLine();
        laidOut.setLineWidth(area.width());
        if (laidOut.naturalTextWidth() > area.width())
            laidOut.setLineWidth(laidOut.naturalTextWidth());
        laidOut.setPosition(QPointF(0, y));
        layout->endLayout();
        y += laidOut.height();
        m_lines.layouts.push_back(std::move(layout));
    }
    return m_lines;
}

void SelectableTextLabel::paintEvent(QPaintEvent *event)
{
    if (!drawsItself()) {
        QLabel::paintEvent(event);
        return;
    }
    // Laying the text out as a document again on every new value costs several times what
    // drawing it does; the lines are kept until the text, font, alignment or size changes.
    const Lines &lines = laidOutLines();
    qreal height = 0;
    for (const auto &layout : lines.layouts)
        height += layout->lineAt(0).height();
    QPointF origin = lines.area.topLeft();
    if (alignment() & Qt::AlignBottom)
        origin.ry() += lines.area.height() - height;
    else if (alignment() & Qt::AlignVCenter)
        origin.ry() += (lines.area.height() - height) / 2;
    QPainter painter(this);
    painter.setClipRect(lines.area);
    painter.setPen(palette().color(foregroundRole()));
    for (const auto &layout : lines.layouts)
        layout->draw(&painter, origin);
}

QSize SelectableTextLabel::minimumSizeHint() const
{
    return text().isEmpty() || textFormat() != Qt::PlainText || wordWrap()
               ? QLabel::minimumSizeHint()
               : sizeHint();
}

InspectorValueRow::InspectorValueRow(const QString &label, const QString &value, QWidget *parent)
    : QWidget(parent), m_value(new SelectableTextLabel)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    const QFont caption = scaledFont(font(), 0.88, QFont::Normal);
    auto *name = new QLabel(label);
    name->setFont(caption);
    name->setFixedWidth(68);
    name->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    name->setForegroundRole(QPalette::PlaceholderText);
    row->addWidget(name, 0, Qt::AlignTop);
    m_value->setFont(caption);
    m_value->setAlignment(Qt::AlignRight | Qt::AlignTop);
    m_value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_value->setAccessibleDescription(label);
    row->addWidget(m_value, 1);
    setValue(value);
}

void InspectorValueRow::setValue(const QString &value)
{
    if (value == m_fullValue && !m_value->text().isEmpty())
        return;
    m_fullValue = value;
    refit();
}

void InspectorValueRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    refit();
}

void InspectorValueRow::refit()
{
    const int width = m_value->width() > 20 ? m_value->width() : 180;
    m_value->setText(fittedText(m_fullValue, m_value->fontMetrics(), width, 2));
    m_value->setToolTip(m_value->text() == m_fullValue ? QString() : m_fullValue);
}

QString InspectorValueRow::fittedText(const QString &text, const QFontMetrics &metrics, int width,
                                      int maxLines)
{
    if (width <= 0 || maxLines < 1)
        return text;
    // Cut in the middle to what two lines hold (less a little for the break), then break it.
    QString shown = text;
    if (metrics.horizontalAdvance(text) > width * maxLines)
        shown = metrics.elidedText(text, Qt::ElideMiddle,
                                   width * maxLines - metrics.averageCharWidth() * 2);
    // Each line is the longest run that fits (at least one character). Measuring every
    // prefix character by character shapes a long value hundreds of times on each photo; a
    // search over the run's length finds the same break with a few measurements.
    QStringList lines;
    qsizetype start = 0;
    while (start < shown.size()) {
        const qsizetype remaining = shown.size() - start;
        qsizetype fits = remaining;
        if (metrics.horizontalAdvance(shown.mid(start)) > width) {
            fits = 1;
            qsizetype tooLong = remaining;
            while (tooLong - fits > 1) {
                const qsizetype middle = fits + (tooLong - fits) / 2;
                if (metrics.horizontalAdvance(shown.mid(start, middle)) <= width)
                    fits = middle;
                else
                    tooLong = middle;
            }
        }
        lines.append(shown.mid(start, fits));
        start += fits;
    }
    return lines.join(u'\n');
}

InspectorUnavailableContent::InspectorUnavailableContent(const QString &systemImage,
                                                         const QString &title, QWidget *parent)
    : QWidget(parent), m_systemImage(systemImage)
{
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(7);
    stack->addStretch(1);
    m_symbol = new QLabel;
    m_symbol->setAlignment(Qt::AlignCenter);
    stack->addWidget(m_symbol);
    auto *caption = new QLabel(title);
    caption->setAlignment(Qt::AlignCenter);
    caption->setFont(scaledFont(font(), 0.88, QFont::Normal));
    caption->setForegroundRole(QPalette::PlaceholderText);
    stack->addWidget(caption);
    stack->addStretch(1);
    setAccessibleName(title);
    drawSymbol();
}

void InspectorUnavailableContent::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        drawSymbol();
}

void InspectorUnavailableContent::drawSymbol()
{
    m_symbol->setPixmap(inspectorSymbol(m_systemImage, tertiary(palette()), 22).pixmap(22, 22));
}
