#pragma once

#include "analysis/WorkspaceState.h"
#include "review/ReviewNoticeCard.h"

#include <QPointer>

#include <functional>
#include <optional>

class LocalPhotoPreview;
class QLabel;

// The end-of-review card. It shows whatever notice it is handed and asks for
// it to be hidden 1.8 s after it appeared; the wait is keyed by the notice's
// title, so a new message under the same title keeps the running wait. The card
// itself never hides the notice: the store does, through `onDismiss`.
class ReviewNavigationNoticePresenter : public ReviewNoticeCard
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds autoHideDelay{1800};

    explicit ReviewNavigationNoticePresenter(QWidget *parent = nullptr);

    void setOnDismiss(std::function<void()> onDismiss) { m_onDismiss = std::move(onDismiss); }
    void setNotice(const std::optional<ReviewNavigationNotice> &notice);
    // Keeps the card clear of the words `preview` shows for a photo it cannot
    // draw, wherever they come or move; null for none. The preview lies within
    // the widget the card floats over.
    void keepClearOf(LocalPhotoPreview *preview);

protected:
    std::optional<QString> noticeKey() const override;
    // The centre of `area`, or beside the message to clear.
    void placeIn(const QRect &area) override;
    // A new appearance shades the message anew.
    void changeEvent(QEvent *event) override;

private:
    void applySecondaryText();
    std::optional<ReviewNavigationNotice> m_notice;
    void followMessage();

    std::function<void()> m_onDismiss;
    QPointer<LocalPhotoPreview> m_clearOf;
    QMetaObject::Connection m_clearOfConnection;
    QLabel *m_title;
    QLabel *m_message;
};
