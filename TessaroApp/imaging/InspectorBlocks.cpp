#include "imaging/InspectorBlocks.h"

#include "imaging/MonospacedDigits.h"
#include "platform/SystemSymbols.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>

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

    // How far the chevron has turned down, 0 to 1.
    double openness = 0;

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
        painter.rotate(90 * openness);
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
      m_layout(new QVBoxLayout(this)), m_buildContent(std::move(buildContent)),
      m_animation(new QVariantAnimation(this)), m_expanded(expanded)
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_header->setCheckable(true);
    m_header->setChecked(expanded);
    static_cast<SectionHeader *>(m_header)->openness = expanded ? 1 : 0;
    m_layout->addWidget(m_header);
    m_animation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { step(value.toDouble()); });
    connect(m_animation, &QVariantAnimation::finished, this, [this] { step(m_expanded ? 1 : 0); });
    connect(m_header, &QAbstractButton::clicked, this, [this] {
        m_expanded = !m_expanded;
        m_header->setChecked(m_expanded);
        rebuild(m_duration > 0);
        Q_EMIT expandedChanged(m_expanded);
    });
    rebuild(false);
}

void InspectorSection::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    m_header->setChecked(expanded);
    rebuild(false);
}

void InspectorSection::rebuild(bool animated)
{
    // A closed section holds no content at all: nothing to lay out or keep up
    // to date. What it showed stays only while it fades out.
    const double from = static_cast<SectionHeader *>(m_header)->openness;
    m_animation->stop();
    if (m_leaving) {
        m_leaving->deleteLater();
        m_leaving = nullptr;
    }
    if (m_content) {
        if (animated) {
            m_leaving = m_content;
        } else {
            m_content->hide();
            m_content->deleteLater();
        }
        m_content = nullptr;
    }
    if (m_expanded && m_buildContent) {
        auto *frame = new QWidget;
        auto *padding = new QVBoxLayout(frame);
        padding->setContentsMargins(14, 0, 14, 14);
        padding->addWidget(m_buildContent());
        m_content = frame;
        m_layout->addWidget(frame);
    }
    if (!animated) {
        step(m_expanded ? 1 : 0);
        return;
    }
    m_animation->setDuration(m_duration);
    m_animation->setStartValue(from);
    m_animation->setEndValue(m_expanded ? 1.0 : 0.0);
    m_animation->start();
}

void InspectorSection::step(double openness)
{
    static_cast<SectionHeader *>(m_header)->openness = openness;
    m_header->update();
    const bool done = openness <= 0 || openness >= 1;
    // The content grows from nothing to its height while it fades in, and the
    // reverse while it leaves; at rest it has neither a limit nor an effect.
    const auto shape = [&](QWidget *content, double shown) {
        if (done && shown >= 1) {
            content->setMaximumHeight(QWIDGETSIZE_MAX);
            content->setGraphicsEffect(nullptr);
            return;
        }
        auto *fade = qobject_cast<QGraphicsOpacityEffect *>(content->graphicsEffect());
        if (!fade) {
            fade = new QGraphicsOpacityEffect(content);
            content->setGraphicsEffect(fade);
        }
        fade->setOpacity(shown);
        content->setMaximumHeight(int(std::lround(content->sizeHint().height() * shown)));
    };
    if (m_content)
        shape(m_content, openness);
    if (m_leaving) {
        if (done) {
            m_leaving->hide();
            m_leaving->deleteLater();
            m_leaving = nullptr;
        } else {
            shape(m_leaving, openness);
        }
    }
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

void ShrinkingLabel::setMonospacedDigits(bool monospaced)
{
    m_monospacedDigits = monospaced;
    updateGeometry();
    update();
}

QSize ShrinkingLabel::sizeHint() const
{
    const QFontMetricsF metrics(font());
    const qreal width = m_monospacedDigits ? MonospacedDigits::width(metrics, m_text)
                                           : metrics.horizontalAdvance(m_text);
    return {int(std::ceil(width)), QFontMetrics(font()).height()};
}

QSize ShrinkingLabel::minimumSizeHint() const
{
    return {10, QFontMetrics(font()).height()};
}

void ShrinkingLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QFont shown = font();
    const auto advance = [this](const QFont &font) {
        const QFontMetricsF metrics(font);
        return m_monospacedDigits ? MonospacedDigits::width(metrics, m_text)
                                  : metrics.horizontalAdvance(m_text);
    };
    const double natural = advance(shown);
    if (natural > width() && natural > 0) {
        const double factor = std::max(m_minimumScale, double(width()) / natural);
        shown.setPointSizeF(shown.pointSizeF() * factor);
    }
    painter.setFont(shown);
    painter.setPen(palette().color(foregroundRole()));
    if (m_monospacedDigits && advance(shown) <= width()) {
        const QFontMetricsF metrics(shown);
        MonospacedDigits::draw(
            painter, QPointF(0, (height() - metrics.height()) / 2 + metrics.ascent()), m_text);
        return;
    }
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
    m_value->setMonospacedDigits(true);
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

void SelectableTextLabel::setFittedText(const FittedText &text)
{
    m_fitted = text;
    setText(text.shown);
}

QString SelectableTextLabel::selectedOriginalText() const
{
    if (!hasSelectedText())
        return {};
    const QString selected = selectedText();
    if (m_fitted.shown != text())
        return selected;
    return m_fitted.originalOf(selectionStart(), selected.size());
}

void SelectableTextLabel::keyPressEvent(QKeyEvent *event)
{
    // The lines were broken for the column: a copy takes the text as it is.
    if (event->matches(QKeySequence::Copy) && hasSelectedText()) {
        QGuiApplication::clipboard()->setText(selectedOriginalText());
        event->accept();
        return;
    }
    QLabel::keyPressEvent(event);
}

void SelectableTextLabel::mouseReleaseEvent(QMouseEvent *event)
{
    QLabel::mouseReleaseEvent(event);
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (hasSelectedText() && clipboard->supportsSelection())
        clipboard->setText(selectedOriginalText(), QClipboard::Selection);
}

void SelectableTextLabel::contextMenuEvent(QContextMenuEvent *event)
{
    // The usual two entries, in the toolkit's own words, copying the text as it is.
    QMenu menu(this);
    QAction *copy =
        menu.addAction(QCoreApplication::translate("QWidgetTextControl", "&Copy"), this,
                       [this] { QGuiApplication::clipboard()->setText(selectedOriginalText()); });
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(hasSelectedText());
    menu.addSeparator();
    QAction *all = menu.addAction(QCoreApplication::translate("QWidgetTextControl", "Select All"),
                                  this, [this] { setSelection(0, int(text().size())); });
    all->setShortcut(QKeySequence::SelectAll);
    all->setEnabled(!text().isEmpty());
    menu.exec(event->globalPos());
    event->accept();
}

QSize SelectableTextLabel::minimumSizeHint() const
{
    return text().isEmpty() || textFormat() != Qt::PlainText || wordWrap()
               ? QLabel::minimumSizeHint()
               : sizeHint();
}

InspectorValueRow::InspectorValueRow(const QString &label, const QString &value, QWidget *parent)
    : QWidget(parent), m_label(new QLabel(label)), m_value(new SelectableTextLabel)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    const QFont caption = scaledFont(font(), 0.88, QFont::Normal);
    m_label->setObjectName(QStringLiteral("brinvale.inspector-row-label"));
    m_label->setFont(caption);
    m_label->setFixedWidth(68);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_label->setForegroundRole(QPalette::PlaceholderText);
    row->addWidget(m_label, 0, Qt::AlignTop);
    m_value->setObjectName(QStringLiteral("brinvale.inspector-row-value"));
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
    const FittedText fitted = fit(m_fullValue, m_value->fontMetrics(), width, 2);
    m_value->setFittedText(fitted);
    // The tip shows what the row had to leave out, as much as a tip can hold.
    m_value->setToolTip(
        fitted.isCut()
            ? fit(m_fullValue, m_value->fontMetrics(), longestTipWidth, longestTipLines).shown
            : QString());
    alignBaselines();
}

qreal InspectorValueRow::firstBaseline(const QString &text, const QFont &font)
{
    QTextLayout layout(text.section(u'\n', 0, 0), font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1e6);
    layout.endLayout();
    return line.ascent();
}

void InspectorValueRow::alignBaselines()
{
    // Each text sits at the top of its own line, whose height follows the
    // fonts it draws with: a label in Chinese rises higher above its baseline
    // than a value in Latin digits. The higher baseline moves down to meet the other.
    const qreal label = firstBaseline(m_label->text(), m_label->font());
    const qreal value = firstBaseline(m_value->text(), m_value->font());
    const int labelShift = int(std::lround(std::max(0.0, value - label)));
    const int valueShift = int(std::lround(std::max(0.0, label - value)));
    if (m_label->contentsMargins().top() != labelShift)
        m_label->setContentsMargins(0, labelShift, 0, 0);
    if (m_value->contentsMargins().top() != valueShift)
        m_value->setContentsMargins(0, valueShift, 0, 0);
}

namespace {

bool isBreakAfter(QChar character)
{
    return character == u' ' || character == u'/';
}

// Lines of `text` no wider than `width` (start and length each), each ending
// after a space or a path separator where the line holds one, else cut where
// the line is full: a word is broken only when it alone is wider than `width`.
// Stops after `limit` lines and one more, which tells that the text needs more.
// No character is narrower than a pixel, so a line never holds more than
// `width` of them and each line costs the same however long the text is.
QList<QPair<qsizetype, qsizetype>> wrappedLines(const QString &text, const QFontMetrics &metrics,
                                                int width, int limit)
{
    QList<QPair<qsizetype, qsizetype>> lines;
    qsizetype start = 0;
    while (start < text.size() && lines.size() <= limit) {
        const qsizetype reach = std::min<qsizetype>(text.size() - start, qsizetype(width) + 1);
        // The longest run that fits (at least one character), found with a
        // few measurements instead of one per prefix.
        qsizetype fits = reach;
        if (metrics.horizontalAdvance(text.mid(start, reach)) > width) {
            fits = 1;
            qsizetype tooLong = reach;
            while (tooLong - fits > 1) {
                const qsizetype middle = fits + (tooLong - fits) / 2;
                if (metrics.horizontalAdvance(text.mid(start, middle)) <= width)
                    fits = middle;
                else
                    tooLong = middle;
            }
        }
        qsizetype length = fits;
        if (start + fits < text.size()) {
            // Spaces right after a full line stay on it, where they show as nothing.
            qsizetype end = start + fits;
            while (end < text.size() && text.at(end) == u' ')
                ++end;
            if (end > start + fits) {
                length = end - start;
            } else {
                for (qsizetype i = start + fits - 1; i > start; --i) {
                    if (isBreakAfter(text.at(i - 1)) && !isBreakAfter(text.at(i))) {
                        length = i - start;
                        break;
                    }
                }
            }
        }
        lines.append({start, length});
        start += length;
    }
    return lines;
}

// `count` characters from the start (or the end) of `text`, never half of a surrogate pair.
QStringView headOf(const QString &text, qsizetype count)
{
    if (count < text.size() && count > 0 && text.at(count - 1).isHighSurrogate())
        --count;
    return QStringView(text).first(count);
}

QStringView tailOf(const QString &text, qsizetype count)
{
    const qsizetype from = text.size() - count;
    if (from > 0 && from < text.size() && text.at(from).isLowSurrogate())
        --count;
    return QStringView(text).last(count);
}

} // namespace

FittedText InspectorValueRow::fit(const QString &text, const QFontMetrics &metrics, int width,
                                  int maxLines)
{
    if (width <= 0 || maxLines < 1 || text.isEmpty())
        return FittedText::whole(text);
    // What can be shown is at most `maxLines` lines of `width` characters: of a
    // longer text only that much of its start and of its end can ever be seen,
    // so the rest is never measured and a value of any length costs the same.
    const qsizetype reach = qsizetype(maxLines) * width + 1;
    const bool trimmed = text.size() > 2 * reach;
    const QStringView head = trimmed ? headOf(text, reach) : QStringView(text);
    const QStringView end = trimmed ? tailOf(text, reach) : QStringView();
    const QString candidate = trimmed ? head + end : text;
    // The text itself, or cut in the middle to less and less until its lines fit.
    QString working = candidate;
    QList<QPair<qsizetype, qsizetype>> lines = wrappedLines(working, metrics, width, maxLines);
    int budget = width * maxLines - metrics.averageCharWidth() * 2;
    while (lines.size() > maxLines && budget > 0) {
        working = metrics.elidedText(candidate, Qt::ElideMiddle, budget);
        lines = wrappedLines(working, metrics, width, maxLines);
        budget -= std::max(metrics.averageCharWidth(), width / 8);
    }
    // A trimmed text always shows where its middle was left out.
    if (trimmed && working == candidate) {
        working = head + QStringLiteral("…") + end;
        lines = wrappedLines(working, metrics, width, maxLines);
    }
    if (lines.size() > maxLines)
        lines.resize(maxLines);
    qsizetype kept = 0; // characters of the original before the ellipsis
    while (kept < working.size() && kept < text.size() && working.at(kept) == text.at(kept))
        ++kept;
    const bool cut = trimmed || working != text;
    // Characters after the ellipsis are the original's last ones.
    const qsizetype tail = cut ? std::max<qsizetype>(0, working.size() - kept - 1) : 0;
    const auto source = [&](qsizetype i) -> QPair<qsizetype, qsizetype> {
        if (!cut || i < kept)
            return {i, i + 1};
        if (i == kept)
            return {kept, text.size() - tail};
        const qsizetype from = text.size() - (working.size() - i);
        return {from, from + 1};
    };
    FittedText fitted{text, {}, {}};
    for (const auto &[start, length] : lines) {
        if (!fitted.shown.isEmpty()) {
            const qsizetype at = fitted.sources.last().second;
            fitted.shown.append(u'\n');
            fitted.sources.append({at, at});
        }
        for (qsizetype i = start; i < start + length; ++i) {
            fitted.shown.append(working.at(i));
            fitted.sources.append(source(i));
        }
    }
    return fitted;
}

QString InspectorValueRow::fittedText(const QString &text, const QFontMetrics &metrics, int width,
                                      int maxLines)
{
    return fit(text, metrics, width, maxLines).shown;
}

FittedText FittedText::whole(const QString &text)
{
    FittedText fitted{text, text, {}};
    fitted.sources.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i)
        fitted.sources.append({i, i + 1});
    return fitted;
}

bool FittedText::isCut() const
{
    // What is shown, less the inserted line breaks, differs from the original.
    QString kept;
    for (qsizetype i = 0; i < shown.size() && i < sources.size(); ++i) {
        if (sources.at(i).first != sources.at(i).second)
            kept.append(shown.at(i));
    }
    return kept != original;
}

QString FittedText::originalOf(qsizetype start, qsizetype length) const
{
    if (length <= 0 || start < 0 || start + length > sources.size())
        return {};
    const qsizetype from = sources.at(start).first;
    const qsizetype to = sources.at(start + length - 1).second;
    return original.mid(from, to - from);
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
