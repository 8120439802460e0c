#pragma once

#include <QEvent>
#include <QObject>

// Counts the layout requests that reach the objects it is installed on.
class LayoutRequestCounter : public QObject
{
public:
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        count += event->type() == QEvent::LayoutRequest ? 1 : 0;
        return false;
    }
};
