#pragma once

#include "review/ReviewNoticeCard.h"
#include "workspace/ReviewCollectionRemoval.h"

#include <functional>
#include <optional>

class QLabel;
class QToolButton;
class SymbolView;

// The "Removed from Picked" / "Removed from Rated" card with Undo, for a photo
// that has just left the smart collection on screen. It asks for the notice
// with its id to be hidden 2.4 s after it appeared; a newer removal replaces
// the card's content and starts a full wait of its own. Undo does not hide the
// card: the store clears or replaces the notice.
class ReviewCollectionRemovalNoticePresenter : public ReviewNoticeCard
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds autoHideDelay{2400};

    explicit ReviewCollectionRemovalNoticePresenter(double bottomPadding,
                                                    QWidget *parent = nullptr);

    static QString message(ReviewCollectionKind kind);
    static QString symbol(ReviewCollectionKind kind);

    void setOnUndo(std::function<void(const ReviewCollectionRemoval &)> onUndo)
    {
        m_onUndo = std::move(onUndo);
    }
    void setOnDismiss(std::function<void(const QUuid &)> onDismiss)
    {
        m_onDismiss = std::move(onDismiss);
    }
    void setNotice(const std::optional<ReviewCollectionRemoval> &notice);
    double bottomPadding() const { return m_bottomPadding; }

protected:
    // The bottom centre of `area`, `bottomPadding` above its edge.
    void placeIn(const QRect &area) override;
    std::optional<QString> noticeKey() const override;

private:
    double m_bottomPadding;
    std::optional<ReviewCollectionRemoval> m_notice;
    std::function<void(const ReviewCollectionRemoval &)> m_onUndo;
    std::function<void(const QUuid &)> m_onDismiss;
    SymbolView *m_symbol;
    QLabel *m_message;
    QToolButton *m_undo;
};
