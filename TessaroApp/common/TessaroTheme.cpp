/*
 * Defines the fixed colours as function-local statics and the scheme-dependent backgrounds as
 * light and dark pairs chosen by adaptive. From these it builds the Fusion palette and the
 * segmented-control style sheet. The style sheet reads its colours back from the palette it is
 * given, so it follows whatever palette the caller holds.
 */
#include "common/TessaroTheme.h"

namespace TessaroTheme {

namespace {

// Channels are fractions from 0 to 1; for example 0.956 is about 244 of 255.
QColor fromFractions(double red, double green, double blue)
{
    return QColor::fromRgbF(float(red), float(green), float(blue), 1.0f);
}

// Returns a reference to one of its arguments, so each caller passes its own statics and copies
// the result into the QColor it returns.
const QColor &adaptive(ColorScheme scheme, const QColor &light, const QColor &dark)
{
    return scheme == ColorScheme::dark ? dark : light;
}

} // namespace

QColor canvasBackground()
{
    static const QColor color(8, 9, 10);
    return color;
}

QColor photoMatBackground()
{
    static const QColor color(20, 21, 24);
    return color;
}

QColor selectionAccent()
{
    static const QColor color(62, 123, 219);
    return color;
}

QColor pickAccent()
{
    static const QColor color(107, 227, 155);
    return color;
}

QColor warningAccent()
{
    static const QColor color(242, 184, 75);
    return color;
}

QColor chromeBackground(ColorScheme scheme)
{
    static const QColor light = fromFractions(0.956, 0.956, 0.961);
    static const QColor dark = fromFractions(0.110, 0.114, 0.122);
    return adaptive(scheme, light, dark);
}

QColor panelBackground(ColorScheme scheme)
{
    static const QColor light = fromFractions(0.941, 0.941, 0.949);
    static const QColor dark = fromFractions(0.133, 0.137, 0.149);
    return adaptive(scheme, light, dark);
}

QColor raisedBackground(ColorScheme scheme)
{
    static const QColor light = fromFractions(1.0, 1.0, 1.0);
    static const QColor dark = fromFractions(0.169, 0.173, 0.184);
    return adaptive(scheme, light, dark);
}

QColor controlOutline(ColorScheme scheme)
{
    return scheme == ColorScheme::dark ? QColor(128, 128, 134) : QColor(126, 126, 132);
}

QPalette palette(ColorScheme scheme)
{
    const bool dark = scheme == ColorScheme::dark;
    const QColor text = dark ? QColor(232, 232, 235) : QColor(29, 29, 31);
    const QColor secondaryText = dark ? QColor(152, 152, 158) : QColor(102, 102, 107);
    const QColor disabledText = dark ? QColor(118, 118, 124) : QColor(160, 160, 166);
    const QColor window = chromeBackground(scheme);
    // Dark fields use the panel colour, with the raised colour for buttons and alternate rows;
    // light swaps them, so light fields are white.
    const QColor base = dark ? panelBackground(scheme) : raisedBackground(scheme);
    const QColor alternate = dark ? raisedBackground(scheme) : panelBackground(scheme);
    const QColor button = dark ? raisedBackground(scheme) : panelBackground(scheme);

    // The constructor derives every role from the button and window colours; the calls below then
    // replace most of those roles in all colour groups.
    QPalette palette(button, window);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, alternate);
    palette.setColor(QPalette::ToolTipBase, raisedBackground(scheme));
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, secondaryText);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, button);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, QColor(255, 90, 90));
    palette.setColor(QPalette::Link, selectionAccent());
    palette.setColor(QPalette::LinkVisited, selectionAccent().darker(120));
    palette.setColor(QPalette::Highlight, selectionAccent());
    palette.setColor(QPalette::HighlightedText, Qt::white);
    // The factors are percentages: lighter(140) raises brightness to 140%, so the dark scheme
    // spreads its bevel shades further.
    palette.setColor(QPalette::Light, button.lighter(dark ? 140 : 110));
    palette.setColor(QPalette::Midlight, button.lighter(dark ? 120 : 105));
    palette.setColor(QPalette::Mid, button.darker(dark ? 120 : 115));
    palette.setColor(QPalette::Dark, button.darker(dark ? 150 : 130));
    palette.setColor(QPalette::Shadow, QColor(0, 0, 0));
    // Only the three text roles and Highlight get a disabled colour; every other role keeps its
    // active colour when disabled.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabledText);
    palette.setColor(QPalette::Disabled, QPalette::Highlight, disabledText);
    return palette;
}

QString segmentedControlStyleSheet(const QPalette &palette)
{
    const ColorScheme scheme =
        palette.color(QPalette::Window).lightness() < 128 ? ColorScheme::dark : ColorScheme::light;
    const QColor text = palette.color(QPalette::WindowText);
    QColor outline = text;
    // The outline is the text colour at 22% alpha. HexArgb keeps that alpha as "#AARRGGBB", which
    // plain name() would drop.
    outline.setAlphaF(0.22f);
    const QColor accent = palette.color(QPalette::Highlight);
    QColor dimmedAccent = accent;
    dimmedAccent.setAlphaF(0.45f);
    // Each segment omits its right border except the one marked "last", so neighbours share a
    // single line; %4 fills both the background and the border of the chosen segment.
    return QStringLiteral(
               "QAbstractButton { border: 1px solid %1; border-right-width: 0px; background: %2;"
               " color: %3; padding: 3px 8px; }"
               "QAbstractButton:checked { background: %4; border-color: %4; color: %5; }"
               "QAbstractButton:disabled { color: %6; }"
               "QAbstractButton:checked:disabled { background: %7; border-color: %7; }"
               "QAbstractButton[segment=\"first\"] { border-top-left-radius: 6px;"
               " border-bottom-left-radius: 6px; }"
               "QAbstractButton[segment=\"last\"] { border-right-width: 1px;"
               " border-top-right-radius: 6px; border-bottom-right-radius: 6px; }")
        .arg(outline.name(QColor::HexArgb), raisedBackground(scheme).name(), text.name(),
             accent.name(), palette.color(QPalette::HighlightedText).name(),
             palette.color(QPalette::Disabled, QPalette::WindowText).name(),
             dimmedAccent.name(QColor::HexArgb));
}

} // namespace TessaroTheme
