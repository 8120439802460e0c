#pragma once

#include "review/ReviewNoticeTimer.h"

#include <QWidget>

#include <optional>

// What the two notice cards share: the rounded material with its border, and
// the auto-hide wait, which runs only while the card is on screen and starts
// afresh for every new key of the notice it shows.
class ReviewNoticeCard : public QWidget
{
    Q_OBJECT
public:
    ReviewNoticeTimer *timer() const { return m_timer; }

protected:
    ReviewNoticeCard(std::chrono::milliseconds autoHideDelay, double borderOpacity,
                     QWidget *parent);

    // The key of the notice shown; none without a notice.
    virtual std::optional<QString> noticeKey() const = 0;
    // Shows or hides the card for the notice now held, and keys its wait.
    void showNotice();

    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    ReviewNoticeTimer *m_timer;
    double m_borderOpacity;
};
