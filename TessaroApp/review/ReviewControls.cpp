/*
 * Builds and updates the rating-and-pick bar under the photo. The constructor lays out five star
 * buttons, a clear button, a thin separator and Pick, wires each to the rating or pick closure,
 * and ends with setValues, which draws the icons. setValues records in m_starFilled and m_picked
 * what each button shows and redraws a symbol only where that changes; it also switches the
 * enabled state and a shared opacity fade. paintEvent draws the rounded material behind
 * everything.
 */
#include "review/ReviewControls.h"

#include "common/TessaroLocalization.h"
#include "common/TessaroTheme.h"
#include "platform/SystemSymbols.h"
#include "review/PreviewStagePresentation.h"
#include "review/ReviewViewStyle.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>

namespace {

QString text(const char *english)
{
    return TessaroLocalization::string(QString::fromUtf8(english));
}

// The platform's standard yellow.
const QColor starYellow(255, 204, 0);

// Every button starts from this sheet. Restyling Pick must repeat it, because a new sheet replaces
// the old one whole.
const QString plainButtonStyle =
    QStringLiteral("QToolButton { border: none; background: transparent; }");

QToolButton *plainButton(const QString &objectName)
{
    auto *button = new QToolButton;
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    // Clicks leave keyboard focus where it was.
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::ArrowCursor);
    button->setStyleSheet(plainButtonStyle);
    return button;
}

void setIcon(QToolButton *button, const QString &symbol, const QColor &colour, double size)
{
    const int side = int(size);
    button->setIconSize(QSize(side, side));
    // The whole bar fades when disabled, so the icons keep their colour.
    button->setIcon(SystemSymbols::icon(symbol, colour, side, button->devicePixelRatioF(), 1));
}

} // namespace

ReviewControls::ReviewControls(const std::optional<ReviewDecision> &decision, bool isEnabled,
                               std::function<void(std::optional<int>)> onSetRating,
                               std::function<void()> onTogglePick, QWidget *parent)
    : QWidget(parent), m_onSetRating(std::move(onSetRating)),
      m_onTogglePick(std::move(onTogglePick))
{
    setObjectName(QStringLiteral("brinvale.review-controls"));
    // The stars and the clear symbol are sized against the body text, as
    // symbols of a fixed point size are; only the Pick label takes the row's font.
    m_symbolBase = font();
    const QFont callout = ReviewViewStyle::font(font(), ReviewViewStyle::TextStyle::callout);
    setFont(callout);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 8, 14, 8);
    row->setSpacing(12);
    auto *rating = new QHBoxLayout;
    rating->setSpacing(5);
    for (int star = 1; star <= 5; ++star) {
        QToolButton *button = plainButton(QStringLiteral("brinvale.rating-star-%1").arg(star));
        button->setFixedSize(24, 24);
        button->setAccessibleName(TessaroLocalization::plural(QStringLiteral("star.count"), star));
        // star is captured by value, so each button reports its own rating from 1 to 5.
        connect(button, &QToolButton::clicked, this, [this, star] {
            if (m_onSetRating)
                m_onSetRating(star);
        });
        rating->addWidget(button);
        m_stars << button;
    }
    // Five unset entries: none of them equals true or false, so the first setValues draws every
    // star.
    m_starFilled.resize(m_stars.size());
    QToolButton *clear = plainButton(QStringLiteral("brinvale.clear-rating"));
    clear->setFixedSize(24, 24);
    setIcon(clear, QStringLiteral("xmark.circle"), ReviewViewStyle::withOpacity(Qt::white, 0.56),
            ReviewViewStyle::symbolSize(m_symbolBase, 14));
    clear->setAccessibleName(text("Clear Rating"));
    // Clears the rating by reporting no value at all.
    connect(clear, &QToolButton::clicked, this, [this] {
        if (m_onSetRating)
            m_onSetRating(std::nullopt);
    });
    rating->addWidget(clear);
    row->addLayout(rating);

    auto *separator = new QWidget;
    separator->setObjectName(QStringLiteral("brinvale.review-controls-separator"));
    separator->setFixedSize(1, 20);
    separator->setAutoFillBackground(true);
    QPalette line = separator->palette();
    line.setColor(QPalette::Window, ReviewViewStyle::withOpacity(Qt::white, 0.24));
    separator->setPalette(line);
    row->addWidget(separator);

    m_pick = plainButton(QStringLiteral("brinvale.pick-control"));
    m_pick->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_pick->setText(text("Pick"));
    m_pick->setAccessibleName(text("Pick"));
    connect(m_pick, &QToolButton::clicked, this, [this] {
        if (m_onTogglePick)
            m_onTogglePick();
    });
    row->addWidget(m_pick);
    // Fixed, so the bar keeps its hint size instead of stretching.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // This call must come last, because setValues indexes m_starFilled and restyles m_pick.
    setValues(decision, isEnabled);
}

void ReviewControls::setValues(const std::optional<ReviewDecision> &decision, bool isEnabled)
{
    using namespace PreviewStagePresentation;
    // Drawing a symbol is the costly part of a change: only the buttons whose
    // look changed draw theirs again.
    for (int star = 1; star <= int(m_stars.size()); ++star) {
        const bool filled = isStarFilled(decision, star);
        // For example, if only star 4 changes from empty to filled, stars 1–3 and 5 are skipped
        // here and only one symbol is drawn.
        if (m_starFilled[star - 1] == filled)
            continue;
        m_starFilled[star - 1] = filled;
        setIcon(m_stars[star - 1], filled ? QStringLiteral("star.fill") : QStringLiteral("star"),
                filled ? starYellow : ReviewViewStyle::withOpacity(Qt::white, 0.58),
                ReviewViewStyle::symbolSize(m_symbolBase, 15));
    }

    // Pick is restyled only when its state flips, as with the stars. Its icon is sized from the
    // callout font rather than from m_symbolBase.
    const bool picked = isPicked(decision);
    if (m_picked != picked) {
        m_picked = picked;
        const QColor pickColour =
            picked ? TessaroTheme::pickAccent() : ReviewViewStyle::withOpacity(Qt::white, 0.86);
        setIcon(m_pick,
                picked ? QStringLiteral("checkmark.circle.fill")
                       : QStringLiteral("checkmark.circle"),
                pickColour, ReviewViewStyle::symbolSize(font(), 13));
        // The plain sheet is repeated because setStyleSheet drops the old one. HexArgb keeps the
        // 0.86 alpha of the unpicked white in the label colour.
        m_pick->setStyleSheet(
            plainButtonStyle +
            QStringLiteral(" QToolButton { color: %1; }").arg(pickColour.name(QColor::HexArgb)));
    }

    // Disabled as a whole: nothing reacts, and the bar with its fill and border fades.
    setEnabled(isEnabled);
    // An effect is added only when none is set, so repeated disabled values never stack a second
    // fade. Enabling removes it, and Qt deletes the removed effect.
    if (!isEnabled && !graphicsEffect()) {
        auto *fade = new QGraphicsOpacityEffect(this);
        fade->setOpacity(disabledOpacity);
        setGraphicsEffect(fade);
    } else if (isEnabled && graphicsEffect()) {
        setGraphicsEffect(nullptr);
    }
}

void ReviewControls::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Radius 8, and true where the notice cards pass isDark(palette()), so the bar's material does
    // not follow the appearance.
    ReviewViewStyle::paintMaterial(painter, QRectF(rect()), 8, ReviewViewStyle::Material::ultraThin,
                                   true, 0.14);
}
