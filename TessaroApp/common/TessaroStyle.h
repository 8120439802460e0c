#pragma once

#include <QProxyStyle>

// The Fusion style with check boxes and radio buttons that read in both
// appearances: Fusion outlines them in a shade of the window colour, which all
// but vanishes on a dark window. Here the outline keeps 3:1 against the
// window, the sheet and the field colours, and a chosen box or button is
// filled with the accent and carries a white mark. Push buttons keep room on
// both sides of their text, which Fusion leaves nearly none of. A progress bar
// whose amount is unknown shows a short stretch that slides along its groove:
// Fusion fills the whole groove, which reads as finished.
class TessaroStyle : public QProxyStyle
{
public:
    TessaroStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &contents,
                           const QWidget *widget = nullptr) const override;
};
