#pragma once

#include "review/ReviewNoticeTimer.h"

#include <QWidget>

#include <optional>

// What the two notice cards share: the rounded material with its border, the
// auto-hide wait, which runs only while the card is on screen and starts
// afresh for every new key of the notice it shows, and its place in the
// widget it floats over: taken again whenever the card is given a notice or
// shown, and whenever that widget changes size, so a card given its notice
// before the view is on screen or laid out still lands where it belongs.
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
    // Takes the card's place within `area`, the rectangle of the widget it floats over.
    virtual void placeIn(const QRect &area) = 0;
    // Places the card in its parent's rectangle.
    void place();

    bool eventFilter(QObject *watched, QEvent *event) override;

    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    ReviewNoticeTimer *m_timer;
    double m_borderOpacity;
};
