/*
 * Drives the floating card that reports a photo's removal from the Picked or Rated collection.
 * setNotice stores the removal, retitles the card for its collection and lets the base card show
 * or hide it depending on whether noticeKey gives a key. That key is the removal's id, and when
 * its wait runs out the same id goes back through onDismiss. Undo hands the stored removal to
 * onUndo, and placeIn pins the card to the bottom centre.
 */
#include "review/ReviewCollectionRemovalNoticePresenter.h"

#include "common/TessaroLocalization.h"
#include "platform/SystemSymbols.h"
#include "review/ReviewViewStyle.h"
#include "review/SymbolView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

using ReviewViewStyle::TextStyle;

ReviewCollectionRemovalNoticePresenter::ReviewCollectionRemovalNoticePresenter(double bottomPadding,
                                                                               QWidget *parent)
    : ReviewNoticeCard(autoHideDelay, 0.16, parent), m_bottomPadding(bottomPadding),
      m_symbol(new SymbolView(QStringLiteral("checkmark.circle"),
                              ReviewViewStyle::symbolSize(font(), 18),
                              ReviewViewStyle::secondaryText(palette()))),
      m_message(new QLabel), m_undo(new QToolButton)
{
    setObjectName(QStringLiteral("brinvale.collection-removal-notice"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 11, 16, 11);
    row->setSpacing(12);
    row->addWidget(m_symbol, 0, Qt::AlignVCenter);
    m_message->setObjectName(QStringLiteral("brinvale.collection-removal-message"));
    m_message->setFont(ReviewViewStyle::font(font(), TextStyle::subheadline, QFont::Medium));
    row->addWidget(m_message);
    m_undo->setObjectName(QStringLiteral("brinvale.collection-removal-undo"));
    m_undo->setAutoRaise(true);
    m_undo->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_undo->setText(TessaroLocalization::string(QStringLiteral("Undo")));
    const int side = int(ReviewViewStyle::symbolSize(font(), 12));
    m_undo->setIconSize(QSize(side, side));
    m_undo->setIcon(SystemSymbols::icon(QStringLiteral("arrow.uturn.backward"),
                                        palette().color(QPalette::ButtonText), side,
                                        devicePixelRatioF()));
    connect(m_undo, &QToolButton::clicked, this, [this] {
        // Without a notice or a handler a click does nothing, and the card stays up either way
        // until the notice is cleared or replaced.
        if (m_notice && m_onUndo)
            m_onUndo(*m_notice);
    });
    row->addWidget(m_undo);
    ReviewViewStyle::addShadow(this, 0.3, 18, 10);
    timer()->setOnElapsed([this](const QString &key) {
        // The id the wait was started for, so a late call never hides a newer removal.
        if (m_onDismiss)
            m_onDismiss(QUuid::fromString(key));
    });
}

QString ReviewCollectionRemovalNoticePresenter::message(ReviewCollectionKind kind)
{
    return TessaroLocalization::string(kind == ReviewCollectionKind::rated
                                           ? QStringLiteral("Removed from Rated")
                                           : QStringLiteral("Removed from Picked"));
}

QString ReviewCollectionRemovalNoticePresenter::symbol(ReviewCollectionKind kind)
{
    // As in message, every kind other than rated takes the Picked look.
    return kind == ReviewCollectionKind::rated ? QStringLiteral("star")
                                               : QStringLiteral("checkmark.circle");
}

void ReviewCollectionRemovalNoticePresenter::setNotice(
    const std::optional<ReviewCollectionRemoval> &notice)
{
    // An empty notice leaves the old texts in place; showNotice then hides the card, because
    // noticeKey has no key to give.
    m_notice = notice;
    if (notice) {
        m_symbol->setSymbol(symbol(notice->key.collection),
                            ReviewViewStyle::secondaryText(palette()));
        m_message->setText(message(notice->key.collection));
    }
    showNotice();
}

std::optional<QString> ReviewCollectionRemovalNoticePresenter::noticeKey() const
{
    // The id keys the wait, not the collection, so two removals in a row from the same collection
    // still restart it.
    return m_notice ? std::optional(m_notice->id.toString()) : std::nullopt;
}

void ReviewCollectionRemovalNoticePresenter::placeIn(const QRect &area)
{
    const QSize card = sizeHint();
    // For an 800×600 area at the origin, a 300×48 card and a padding of 24: x is 399 − 150 = 249
    // and y is 599 + 1 − 24 − 48 = 528. The card's last row is then 575, leaving 24 rows clear.
    // The +1 turns QRect's last-pixel bottom into its edge.
    setGeometry(area.center().x() - card.width() / 2,
                area.bottom() + 1 - int(m_bottomPadding) - card.height(), card.width(),
                card.height());
}
