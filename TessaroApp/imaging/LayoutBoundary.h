#pragma once

#include <QPointer>
#include <QSize>
#include <QSizePolicy>
#include <QWidget>

// Holds one widget in a layout and passes its size wishes on to the layouts
// above only when they change. A widget in a layout asks every layout up to the
// window to lay out again whenever anything inside it changes (a new text, a
// restyled button, a child shown or hidden) even when its own size stays the
// same; on a key press that repeats the layout of the whole window. The content
// fills the boundary and shows or hides it with itself.
class LayoutBoundary : public QWidget
{
    Q_OBJECT
public:
    explicit LayoutBoundary(QWidget *content, QWidget *parent = nullptr);

    QWidget *content() const { return m_content; }

    QSize sizeHint() const override { return m_hint; }
    QSize minimumSizeHint() const override { return m_minimumHint; }
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Takes the content's wishes; true when they differ from those taken before.
    bool takeWishes();

    // Usually deleted with the boundary; one deleted on its own leaves it empty.
    QPointer<QWidget> m_content;
    QSize m_hint;
    QSize m_minimumHint;
};
