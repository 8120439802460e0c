/*
 * Draws the status line over the preview: the group title, the photo's position, a one-pixel
 * divider and the file name on the left, and up to two pills and the loupe and immersive buttons
 * on the right. Children are placed by hand in layOut, which runs after each setValues and each
 * resize, not by a layout. StatusBarText caches its measured size and its elided string, and
 * clears both when the text or font changes. StatusPill paints its own fill, symbol and title.
 * Text colours are read from the palette when the bar is made.
 */
#include "review/PreviewStatusBar.h"

#include "common/TessaroLocalization.h"
#include "common/TessaroTheme.h"
#include "imaging/MonospacedDigits.h"
#include "platform/SystemSymbols.h"
#include "review/PreviewStagePresentation.h"
#include "review/ReviewViewStyle.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include <cmath>

namespace {

QString text(const char *english)
{
    return TessaroLocalization::string(QString::fromUtf8(english));
}

using ReviewViewStyle::TextStyle;

constexpr int spacing = 8;

void setSymbol(QToolButton *button, const QString &symbol, const QColor &colour)
{
    // The side comes from the button's font, and the icon is rendered for the button's device
    // pixel ratio at the time of the call.
    const int side = int(ReviewViewStyle::symbolSize(button->font(), 14));
    button->setIconSize(QSize(side, side));
    button->setIcon(SystemSymbols::icon(symbol, colour, side, button->devicePixelRatioF()));
}

QToolButton *iconButton(const QString &objectName, std::function<void()> action, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedSize(24, 22);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    // The button is the connection's context, so the lambda and its action go with the button. An
    // empty action is ignored.
    QObject::connect(button, &QToolButton::clicked, button, [action = std::move(action)] {
        if (action)
            action();
    });
    return button;
}

} // namespace

// Every child is made once with empty text. The final setValues fills the texts, pills and loupe
// state and places everything.
PreviewStatusBar::PreviewStatusBar(const std::optional<AnalysisGroup> &group,
                                   const std::optional<AnalysisPhoto> &photo, bool isLoupeEnabled,
                                   std::function<void()> onToggleLoupe,
                                   std::function<void()> onToggleImmersiveMode, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("brinvale.preview-status-bar"));
    // Both colours are read once. secondary is kept in a member for pills and loupe symbols made
    // later.
    const QColor primary = palette().color(QPalette::WindowText);
    m_secondary = ReviewViewStyle::secondaryText(palette());
    const QColor &secondary = m_secondary;

    m_title = new StatusBarText(
        QString(), Qt::ElideRight,
        ReviewViewStyle::font(font(), TextStyle::subheadline, QFont::DemiBold), primary, this);
    m_title->setObjectName(QStringLiteral("brinvale.current-group-title"));
    QFont digits = ReviewViewStyle::font(font(), TextStyle::caption);
    m_position = new StatusBarText(QString(), Qt::ElideNone, digits, secondary, this);
    m_position->setObjectName(QStringLiteral("brinvale.photo-position"));
    m_position->setMonospacedDigits(true);
    m_divider = new QWidget(this);
    m_divider->setAutoFillBackground(true);
    QPalette line = m_divider->palette();
    // The divider is a filled one-pixel widget in the palette's Mid colour.
    line.setColor(QPalette::Window, palette().color(QPalette::Mid));
    m_divider->setPalette(line);
    m_photoName =
        new StatusBarText(QString(), Qt::ElideMiddle,
                          ReviewViewStyle::font(font(), TextStyle::caption), secondary, this);
    m_photoName->setObjectName(QStringLiteral("brinvale.current-photo"));

    m_loupe = iconButton(QStringLiteral("brinvale.loupe-button"), std::move(onToggleLoupe), this);
    m_immersive = iconButton(QStringLiteral("brinvale.immersive-button"),
                             std::move(onToggleImmersiveMode), this);
    setSymbol(m_immersive, QStringLiteral("arrow.up.left.and.arrow.down.right"), secondary);
    m_immersive->setToolTip(text("Enter immersive review"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setValues(group, photo, isLoupeEnabled);
}

void PreviewStatusBar::setValues(const std::optional<AnalysisGroup> &group,
                                 const std::optional<AnalysisPhoto> &photo, bool isLoupeEnabled)
{
    using namespace PreviewStagePresentation;
    m_title->setText(groupTitle(group));
    m_position->setText(photoPositionText(group, photo));
    m_photoName->setText(photoName(photo));
    setPills(showsRecommendedPill(group, photo), showsPreviewOnlyPill(group));
    setLoupeEnabled(isLoupeEnabled);
    layOut();
}

void PreviewStatusBar::setPills(bool recommended, bool previewOnly)
{
    // Unchanged pills are kept. Otherwise all are deleted and remade in the order recommended then
    // preview-only.
    if (m_shownPills == std::pair(recommended, previewOnly))
        return;
    m_shownPills = std::pair(recommended, previewOnly);
    qDeleteAll(m_pills);
    m_pills.clear();
    if (recommended) {
        auto *pill = new StatusPill(text("Recommended"), QStringLiteral("sparkles"),
                                    TessaroTheme::selectionAccent(), this);
        pill->setObjectName(QStringLiteral("brinvale.recommended-pill"));
        m_pills << pill;
    }
    if (previewOnly) {
        auto *pill = new StatusPill(text("Preview only"), QStringLiteral("eye"), m_secondary, this);
        pill->setObjectName(QStringLiteral("brinvale.preview-only-pill"));
        m_pills << pill;
    }
    // Children added to a bar already on screen show only when told to.
    for (StatusPill *pill : std::as_const(m_pills))
        pill->show();
}

void PreviewStatusBar::setLoupeEnabled(bool enabled)
{
    // The symbol and texts are reset only when the state changes.
    if (m_isLoupeEnabled == enabled)
        return;
    m_isLoupeEnabled = enabled;
    setSymbol(m_loupe,
              enabled ? QStringLiteral("magnifyingglass.circle.fill")
                      : QStringLiteral("magnifyingglass"),
              enabled ? TessaroTheme::selectionAccent() : m_secondary);
    m_loupe->setToolTip(enabled ? text("Exit photo loupe") : text("Inspect photo detail"));
    m_loupe->setAccessibleName(enabled ? text("Exit photo loupe") : text("Enter photo loupe"));
}

QSize PreviewStatusBar::sizeHint() const
{
    // The height is the taller of title and file name, at least the buttons' 22, plus 6 above and
    // below. The width of 600 is only a preference, as the policy is horizontally Expanding.
    int height = 22;
    for (const QWidget *item :
         {static_cast<const QWidget *>(m_title), static_cast<const QWidget *>(m_photoName)})
        height = std::max(height, item->sizeHint().height());
    return {600, height + 12};
}

QSize PreviewStatusBar::minimumSizeHint() const
{
    return {200, sizeHint().height()};
}

void PreviewStatusBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layOut();
}

void PreviewStatusBar::layOut()
{
    // The usable area is inset 14 left and right and 6 top and bottom.
    const QRect area = rect().adjusted(14, 6, -14, -6);
    const int middle = area.center().y();
    const auto place = [&](QWidget *item, int x, int width, int height) {
        // This centres each child on the middle line. With middle 17, height 22 gives y = 17 - 11
        // + 1 - 1 = 6, and height 13 gives 17 - 6 + 0 - 1 = 10.
        item->setGeometry(x, middle - height / 2 + (height % 2 ? 0 : 1) - 1, width, height);
    };

    // From the trailing edge: buttons, then the pills.
    int right = area.right() + 1;
    // The immersive button goes at the edge, with the loupe to its left.
    for (QWidget *button : {static_cast<QWidget *>(m_immersive), static_cast<QWidget *>(m_loupe)}) {
        right -= button->width();
        place(button, right, button->width(), button->height());
        right -= spacing;
    }
    // Walking the pills in reverse leaves the first pill leftmost.
    for (auto pill = m_pills.crbegin(); pill != m_pills.crend(); ++pill) {
        const QSize hint = (*pill)->sizeHint();
        right -= hint.width();
        place(*pill, right, hint.width(), hint.height());
        right -= spacing;
    }
    // The flexible space of at least 8 before the pills (its spacing is counted above).
    right -= spacing;

    // The position and divider keep their width, the file name comes next, the title last.
    const int positionWidth = m_position->sizeHint().width();
    // fixed is the position width plus the spacing after the title, after the position and after
    // the divider, and the divider's one pixel.
    const int fixed = positionWidth + spacing + 1 + spacing + spacing;
    // The file name takes up to its natural width first, and the title gets what is left. For
    // example, room 300, name 220 and title 150 give a name of 220 and a title of 80 that elides.
    const int room = std::max(0, right - area.left() - fixed);
    const int nameWidth = std::min(m_photoName->sizeHint().width(), room);
    const int titleWidth = std::min(m_title->sizeHint().width(), room - nameWidth);
    int x = area.left();
    place(m_title, x, titleWidth, m_title->sizeHint().height());
    x += titleWidth + spacing;
    place(m_position, x, positionWidth, m_position->sizeHint().height());
    x += positionWidth + spacing;
    place(m_divider, x, 1, 14);
    x += 1 + spacing;
    place(m_photoName, x, nameWidth, m_photoName->sizeHint().height());
}

// The pill sits in no layout, so it starts at its own size hint, and layOut later places it by the
// same hint.
StatusPill::StatusPill(const QString &title, const QString &systemImage, const QColor &tint,
                       QWidget *parent)
    : QWidget(parent), m_title(title), m_systemImage(systemImage), m_tint(tint)
{
    setFont(ReviewViewStyle::font(font(), TextStyle::caption2));
    setAccessibleName(title);
    resize(sizeHint());
}

QSize StatusPill::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int symbol = metrics.height();
    // Width is 7 of padding, a square symbol one line tall, a 4 gap, the title's advance and 7 of
    // padding. Height is one line plus 3 above and below.
    return {7 + symbol + 4 + metrics.horizontalAdvance(m_title) + 7, metrics.height() + 6};
}

void StatusPill::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 6, 6);
    // The quaternary fill of the text colour, at 0.7.
    painter.fillPath(
        shape, ReviewViewStyle::withOpacity(palette().color(QPalette::WindowText), 0.1 * 0.7));
    const QFontMetrics metrics(font());
    const int symbol = metrics.height();
    SystemSymbols::paint(painter, m_systemImage, QRectF(7, 3, symbol, symbol), m_tint);
    painter.setPen(m_tint);
    // The title starts after the symbol and the 4 gap, on the symbol's 3-point top line.
    painter.drawText(QRect(7 + symbol + 4, 3, width(), metrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, m_title);
}

StatusBarText::StatusBarText(const QString &text, Qt::TextElideMode mode, const QFont &font,
                             const QColor &colour, QWidget *parent)
    : QWidget(parent), m_text(text), m_mode(mode), m_colour(colour)
{
    setFont(font);
    setAccessibleName(text);
}

void StatusBarText::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    // A new text drops the measured size and the elided string; a width of -1 never equals a real
    // width.
    m_size.reset();
    m_shownWidth = -1;
    setAccessibleName(text);
    updateGeometry();
    update();
}

QString StatusBarText::shownText() const
{
    // The elided string is remade only when the width differs from the one it was made for.
    if (m_shownWidth != width()) {
        m_shown = fontMetrics().elidedText(m_text, m_mode, width());
        m_shownWidth = width();
    }
    return m_shown;
}

void StatusBarText::setMonospacedDigits(bool monospaced)
{
    m_monospacedDigits = monospaced;
    m_size.reset();
    updateGeometry();
    update();
}

QSize StatusBarText::sizeHint() const
{
    if (!m_size) {
        // Monospaced digits are measured with MonospacedDigits and rounded up, and other text by
        // its plain advance.
        const int width =
            m_monospacedDigits
                ? int(std::ceil(MonospacedDigits::width(QFontMetricsF(font()), m_text)))
                : fontMetrics().horizontalAdvance(m_text);
        m_size = QSize(width + 1, fontMetrics().height());
    }
    return *m_size;
}

void StatusBarText::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A new font changes both the measure and the elision, so both caches go.
    if (event->type() == QEvent::FontChange) {
        m_size.reset();
        m_shownWidth = -1;
    }
}

void StatusBarText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(m_colour);
    painter.setFont(font());
    if (m_monospacedDigits && m_mode == Qt::ElideNone) {
        const QFontMetricsF metrics(font());
        MonospacedDigits::draw(
            painter, QPointF(0, (height() - metrics.height()) / 2 + metrics.ascent()), m_text);
        return;
    }
    // Other text is drawn elided to the current width, left-aligned and vertically centred,
    // through m_lines.
    m_lines.draw(painter, rect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}
