/*
 * Builds the placeholder for an empty Picked or Rated collection: a centred column with the
 * collection's symbol over its empty message, both in one faint white. The symbol comes from the
 * removal notice's per-kind table and the text from the kind's own message, so both match what the
 * other views show for that collection.
 */
#include "review/ReviewCollectionEmptyView.h"

#include "review/ReviewCollectionRemovalNoticePresenter.h"
#include "review/ReviewViewStyle.h"
#include "review/SymbolView.h"

#include <QLabel>
#include <QVBoxLayout>

ReviewCollectionEmptyView::ReviewCollectionEmptyView(ReviewCollectionKind collection,
                                                     QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("brinvale.collection-empty"));
    // Drawn on the dark photo mat whatever the appearance.
    const QColor secondary = ReviewViewStyle::withOpacity(Qt::white, 0.55);
    auto *column = new QVBoxLayout(this);
    column->setSpacing(12);
    // Equal stretches above and below keep the pair vertically centred at any height.
    column->addStretch(1);
    auto *symbol = new SymbolView(ReviewCollectionRemovalNoticePresenter::symbol(collection),
                                  ReviewViewStyle::symbolSize(font(), 46), secondary);
    symbol->setObjectName(QStringLiteral("brinvale.collection-empty-symbol"));
    column->addWidget(symbol, 0, Qt::AlignHCenter);
    auto *message = new QLabel(ReviewCollectionKinds::emptyMessage(collection));
    message->setObjectName(QStringLiteral("brinvale.collection-empty-message"));
    message->setFont(ReviewViewStyle::font(font(), ReviewViewStyle::TextStyle::headline));
    message->setAlignment(Qt::AlignCenter);
    QPalette colours = message->palette();
    colours.setColor(QPalette::WindowText, secondary);
    message->setPalette(colours);
    column->addWidget(message);
    column->addStretch(1);
    // Assistive tools read the whole view as its message.
    setAccessibleName(message->text());
}
