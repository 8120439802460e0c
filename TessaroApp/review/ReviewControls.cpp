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

QToolButton *plainButton(const QString &objectName)
{
    auto *button = new QToolButton;
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::ArrowCursor);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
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
    using namespace PreviewStagePresentation;
    setObjectName(QStringLiteral("brinvale.review-controls"));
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
        const bool filled = isStarFilled(decision, star);
        setIcon(button, filled ? QStringLiteral("star.fill") : QStringLiteral("star"),
                filled ? starYellow : ReviewViewStyle::withOpacity(Qt::white, 0.58),
                ReviewViewStyle::symbolSize(font(), 15));
        button->setAccessibleName(TessaroLocalization::plural(QStringLiteral("star.count"), star));
        connect(button, &QToolButton::clicked, this, [this, star] {
            if (m_onSetRating)
                m_onSetRating(star);
        });
        rating->addWidget(button);
    }
    QToolButton *clear = plainButton(QStringLiteral("brinvale.clear-rating"));
    clear->setFixedSize(24, 24);
    setIcon(clear, QStringLiteral("xmark.circle"), ReviewViewStyle::withOpacity(Qt::white, 0.56),
            ReviewViewStyle::symbolSize(font(), 14));
    clear->setAccessibleName(text("Clear Rating"));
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

    const bool picked = isPicked(decision);
    QToolButton *pick = plainButton(QStringLiteral("brinvale.pick-control"));
    pick->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    pick->setText(text("Pick"));
    pick->setAccessibleName(text("Pick"));
    const QColor pickColour =
        picked ? TessaroTheme::pickAccent() : ReviewViewStyle::withOpacity(Qt::white, 0.86);
    setIcon(pick,
            picked ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("checkmark.circle"),
            pickColour, ReviewViewStyle::symbolSize(font(), 13));
    pick->setStyleSheet(
        pick->styleSheet() +
        QStringLiteral(" QToolButton { color: %1; }").arg(pickColour.name(QColor::HexArgb)));
    connect(pick, &QToolButton::clicked, this, [this] {
        if (m_onTogglePick)
            m_onTogglePick();
    });
    row->addWidget(pick);

    // Disabled as a whole: nothing reacts, and the bar with its fill and border fades.
    setEnabled(isEnabled);
    if (!isEnabled) {
        auto *fade = new QGraphicsOpacityEffect(this);
        fade->setOpacity(disabledOpacity);
        setGraphicsEffect(fade);
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ReviewControls::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    ReviewViewStyle::paintMaterial(painter, QRectF(rect()), 8, ReviewViewStyle::Material::ultraThin,
                                   true, 0.14);
}
