/*
 * Drives the end-of-review card: a flag symbol beside a title and a message. setNotice copies the
 * texts and lets the base card show or hide it according to noticeKey, which is the title; when
 * the wait runs out, onDismiss is called with no argument. keepClearOf ties the card's position to
 * a preview's failure message, and placeIn asks ReviewNoticePlacement for a spot in the parent's
 * area given that message's rectangle. Palette changes reshade the message.
 */
#include "review/ReviewNavigationNoticePresenter.h"

#include "common/TessaroTheme.h"
#include "review/LocalPhotoPreview.h"
#include "review/ReviewNoticePlacement.h"
#include "review/ReviewViewStyle.h"
#include "review/SymbolView.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

using ReviewViewStyle::TextStyle;

ReviewNavigationNoticePresenter::ReviewNavigationNoticePresenter(QWidget *parent)
    : ReviewNoticeCard(autoHideDelay, 0.18, parent), m_title(new QLabel), m_message(new QLabel)
{
    setObjectName(QStringLiteral("brinvale.navigation-notice"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(22, 16, 22, 16);
    row->setSpacing(14);
    row->addWidget(new SymbolView(QStringLiteral("flag.checkered.circle.fill"),
                                  ReviewViewStyle::symbolSize(font(), 26),
                                  TessaroTheme::selectionAccent()),
                   0, Qt::AlignVCenter);
    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    m_title->setObjectName(QStringLiteral("brinvale.navigation-notice-title"));
    m_title->setFont(ReviewViewStyle::font(font(), TextStyle::headline));
    m_message->setObjectName(QStringLiteral("brinvale.navigation-notice-message"));
    m_message->setFont(ReviewViewStyle::font(font(), TextStyle::subheadline));
    // Applied here once, so the message has its shade before any palette change arrives.
    applySecondaryText();
    column->addWidget(m_title);
    column->addWidget(m_message);
    row->addLayout(column);
    ReviewViewStyle::addShadow(this, 0.32, 24, 14);
    // The key is not needed, since onDismiss takes no argument.
    timer()->setOnElapsed([this](const QString &) {
        if (m_onDismiss)
            m_onDismiss();
    });
}

void ReviewNavigationNoticePresenter::setNotice(const std::optional<ReviewNavigationNotice> &notice)
{
    m_notice = notice;
    if (notice) {
        m_title->setText(notice->title);
        m_message->setText(notice->message);
        // Assistive tools read the title, then the message, joined by a comma.
        setAccessibleName(notice->title + QStringLiteral(", ") + notice->message);
    }
    showNotice();
}

void ReviewNavigationNoticePresenter::changeEvent(QEvent *event)
{
    // The base card handles the event first; only a palette change reshades the message.
    ReviewNoticeCard::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applySecondaryText();
}

void ReviewNavigationNoticePresenter::applySecondaryText()
{
    // Only the text colour is set on the message, a shade of the card's own text
    // colour in the appearance now in force; the rest comes from the card.
    const QColor secondary = ReviewViewStyle::secondaryText(palette());
    // Skips a setPalette call that would change nothing.
    if (m_message->palette().color(QPalette::WindowText) == secondary)
        return;
    QPalette colours;
    colours.setColor(QPalette::WindowText, secondary);
    m_message->setPalette(colours);
}

std::optional<QString> ReviewNavigationNoticePresenter::noticeKey() const
{
    return m_notice ? std::optional(m_notice->title) : std::nullopt;
}

void ReviewNavigationNoticePresenter::keepClearOf(LocalPhotoPreview *preview)
{
    // The previous preview's signal no longer moves the card. m_clearOf is a QPointer, so it
    // becomes null if the preview is destroyed.
    disconnect(m_clearOfConnection);
    m_clearOf = preview;
    if (preview)
        m_clearOfConnection = connect(preview, &LocalPhotoPreview::failureMessageChanged, this,
                                      &ReviewNavigationNoticePresenter::followMessage);
    // The card is placed at once, so a new preview, or none, takes effect without waiting for its
    // message to change.
    followMessage();
}

void ReviewNavigationNoticePresenter::followMessage()
{
    // A hidden card is not placed; showNotice and showEvent place it when it appears.
    if (!isHidden())
        place();
}

void ReviewNavigationNoticePresenter::placeIn(const QRect &area)
{
    // Where the words are now, in the parent's coordinates: the preview may
    // have moved since they last changed.
    QRect message = m_clearOf ? m_clearOf->failureMessageRect() : QRect();
    // Without a preview the rectangle is empty, so the mapping, which needs m_clearOf, is skipped.
    if (!message.isEmpty() && parentWidget())
        message.moveTopLeft(m_clearOf->mapTo(parentWidget(), message.topLeft()));
    setGeometry(ReviewNoticePlacement::placed(area, sizeHint(), message));
}
