#pragma once

#include "analysis/AnalysisModels.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class QToolButton;

// The bar below the photo: five stars, a clear-rating button and Pick. It draws
// the decision it is handed and reports clicks; whether a change is allowed is
// decided behind the closures. Disabled, it is drawn at 0.46 opacity and no
// button in it reacts. The bar stays from photo to photo: new values restyle
// its buttons where they changed.
class ReviewControls : public QWidget
{
    Q_OBJECT
public:
    ReviewControls(const std::optional<ReviewDecision> &decision, bool isEnabled,
                   std::function<void(std::optional<int>)> onSetRating,
                   std::function<void()> onTogglePick, QWidget *parent = nullptr);

    // Shows another decision or enabled state.
    void setValues(const std::optional<ReviewDecision> &decision, bool isEnabled);

    static constexpr double disabledOpacity = 0.46;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::function<void(std::optional<int>)> m_onSetRating;
    std::function<void()> m_onTogglePick;
    QList<QToolButton *> m_stars;
    QToolButton *m_pick;
    // What the buttons draw now; unset until the first values.
    QList<std::optional<bool>> m_starFilled;
    std::optional<bool> m_picked;
    QFont m_symbolBase;
};
