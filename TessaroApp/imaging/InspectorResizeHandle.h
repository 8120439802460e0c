#pragma once

#include <QWidget>

#include <functional>
#include <optional>

// The strip at the inspector's left edge that resizes it: dragging left
// widens the inspector, within 260...380 points. The width is measured from
// where the drag began, so it follows the pointer without drifting.
class InspectorResizeHandle : public QWidget
{
    Q_OBJECT
public:
    // `width` reads the stored width, `setWidth` writes it on every move.
    InspectorResizeHandle(std::function<double()> width, std::function<void(double)> setWidth,
                          QWidget *parent = nullptr);

    bool isHovering() const { return m_hovering; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    std::function<double()> m_width;
    std::function<void(double)> m_setWidth;
    std::optional<double> m_pressX;
    std::optional<double> m_startingWidth;
    bool m_hovering = false;
};
