#pragma once

#include <QListView>

class FilmstripItemDelegate;
class FilmstripModel;
class QVariantAnimation;

// The horizontal row of thumbnails of the current group: markers for the
// recommended photo, picks and ratings, an outline around the selected photo,
// which it keeps centred, and a click that selects. Draws what its model holds
// and forwards clicks to it; only the rows near the visible part are drawn, so
// only their thumbnails are loaded. Its parent frames it to
// FilmstripLayout::stripHeight and leaves it the width it has.
class FilmstripView : public QListView
{
    Q_OBJECT
public:
    // The model stays the caller's.
    explicit FilmstripView(FilmstripModel *model, QWidget *parent = nullptr);

    FilmstripModel *filmstripModel() const { return m_model; }

    // Scrolls so that `row` is centred horizontally, in an ease-in-out animation
    // of the centring duration or at once.
    void centre(int row, bool animated);
    // The scroll offset the running or last centring goes to.
    int centringTarget() const { return m_centringTarget; }
    bool isCentringAnimated() const;
    // 180 ms unless a test says otherwise.
    void setCentringDuration(int milliseconds) { m_centringDuration = milliseconds; }

    // Does nothing: the window's single keys are review commands, and a letter
    // typed at the strip must not also select the photo whose name starts with it.
    void keyboardSearch(const QString &) override {}

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles = QList<int>()) override;

private:
    void refreshColours();

    FilmstripModel *m_model;
    FilmstripItemDelegate *m_delegate;
    QVariantAnimation *m_centring;
    int m_centringDuration = 180;
    int m_centringTarget = 0;
};
